#pragma once

#include <litehtml/el_table.h>

#include <algorithm>

// A table that keeps to its max-width (which the layout ignores for tables):
// laid out again within it when wider, and centred in the room it had when
// its side margins are auto.
class MailTable final : public litehtml::el_table
{
public:
    using el_table::el_table;

    int render(int x, int y, int max_width, bool second_pass = false) override
    {
        const int widest = el_table::render(x, y, max_width, second_pass);
        if (m_css_max_width.is_predefined() || max_width <= 0)
            return widest;
        const int limit = get_document()->cvt_units(m_css_max_width, m_font_size, max_width);
        const int borderBox
            = m_pos.width + m_borders.left + m_borders.right + m_padding.left + m_padding.right;
        if (limit <= 0 || borderBox <= limit)
            return widest;
        const int fixedMargins = (m_css_margins.left.is_predefined() ? 0 : m_margins.left)
            + (m_css_margins.right.is_predefined() ? 0 : m_margins.right);
        const int capped = el_table::render(x, y, limit + fixedMargins, second_pass);
        calc_auto_margins(max_width);
        m_pos.x = x + content_margins_left();
        return std::min(widest, capped);
    }
};
