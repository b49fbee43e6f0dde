#pragma once

#include "features/reading/html/mail_element.h"
#include "features/reading/html/mail_html_container.h"

#include <litehtml/html_tag.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

// A list item that knows its number in an ordered list (one more than the
// item before it, counting from the list's start attribute), and draws its
// marker on the baseline of its first line of text.
class MailListItem final : public MailElement<litehtml::html_tag>
{
public:
    MailListItem(const std::shared_ptr<litehtml::document> &doc, MailHtmlContainer *container)
        : MailElement(doc)
        , _container(container)
    {
    }

    // The item draws itself and its marker here (its content is drawn
    // apart), the marker on the baseline of the item's first line of text.
    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position *clip) override
    {
        std::optional<int> baseline;
        if (!m_boxes.empty() && m_boxes.front()->get_type() == litehtml::box_line)
            baseline = y + m_pos.y + m_boxes.front()->bottom() - m_boxes.front()->baseline();
        _container->setListMarkerBaseline(baseline);
        MailElement::draw(hdc, x, y, clip);
        _container->setListMarkerBaseline(std::nullopt);
    }

    int render(int x, int y, int max_width, bool second_pass = false) override
    {
        if (!_numbered && m_list_style_type >= litehtml::list_style_type_armenian) {
            _numbered = true;
            if (const auto list = parent()) {
                const char *start = list->get_attr("start");
                int number = start ? std::atoi(start) : 1;
                for (int i = 0, count = int(list->get_children_count()); i < count; ++i) {
                    const auto child = list->get_child(i);
                    if (child.get() == this) {
                        set_attr("list_index", std::to_string(number).c_str());
                        break;
                    }
                    if (std::string_view(child->get_tagName()) == "li")
                        ++number;
                }
            }
        }
        return MailElement::render(x, y, max_width, second_pass);
    }

private:
    MailHtmlContainer *_container;
    bool _numbered = false;
};
