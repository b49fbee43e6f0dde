#pragma once

#include <litehtml/html_tag.h>

#include <algorithm>

// A line break that makes a line of its own, laid out as a block one line
// tall.
class EmptyLine final : public litehtml::html_tag
{
public:
    using html_tag::html_tag;

    int render(int x, int y, int max_width, bool second_pass = false) override
    {
        const int width = html_tag::render(x, y, max_width, second_pass);
        m_pos.height = std::max(m_pos.height, line_height());
        return width;
    }
};
