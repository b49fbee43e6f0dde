#pragma once

#include "features/reading/html/mail_element.h"

#include <litehtml/el_td.h>

#include <algorithm>
#include <string>
#include <string_view>

// A table cell padded by its table's cellpadding attribute, as in a browser:
// below any padding a style gives it, above the default one pixel.
class MailTableCell final : public MailElement<litehtml::el_td>
{
public:
    using MailElement::MailElement;

    void parse_attributes() override
    {
        auto table = parent();
        while (table && std::string_view(table->get_tagName()) != "table")
            table = table->parent();
        if (const char *padding = table ? table->get_attr("cellpadding") : nullptr) {
            const std::string_view text(padding);
            const auto digits
                = std::find_if_not(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (digits != text.begin() && digits - text.begin() <= 4) {
                const std::string pixels = std::string(text.begin(), digits) + "px";
                m_style.add_property("padding", pixels.c_str(), nullptr, false, this);
            }
        }
        MailElement::parse_attributes();
    }
};
