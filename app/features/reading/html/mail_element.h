#pragma once

#include <litehtml/box.h>
#include <litehtml/html_tag.h>

#include <algorithm>
#include <cmath>

// An element laid out as a browser lays it out where the layout library
// differs, mended once the library has done its own work:
//
// - Lines are whole pixels tall, but a line height in proportion to the font
//   size is often not ("line-height: 1.55" at 16 px is 24.8). The library
//   cuts it to 24, so a long text creeps up against a browser's; the lost
//   fraction is given back, a pixel at a time, as the lines add up to it.
// - Where it places a block child, it reads the child's top margin before the
//   child is laid out, so a margin the child takes over from its own first
//   child ("<p>a</p><div><p>b</p></div>") is not collapsed with the margin
//   above and shows twice.
// - A first or last child with a border or padding of its own keeps its margin
//   to itself: inside a block without border or padding, "<div><hr></div>"
//   loses the rule's top margin, and a bordered last child's bottom margin is
//   added to the block's instead of collapsing with it.
template <class Base> class MailElement : public Base
{
public:
    using Base::Base;

    void parse_styles(bool is_reparse = false) override
    {
        Base::parse_styles(is_reparse);
        _lineFraction = 0;
        litehtml::css_length height;
        height.fromString(this->get_style_property("line-height", true, "normal"), "normal");
        if (height.is_predefined())
            return;
        const float size = float(this->m_font_size);
        float exact = 0;
        switch (height.units()) {
        case litehtml::css_units_none:
        case litehtml::css_units_em:
            exact = height.val() * size;
            break;
        case litehtml::css_units_percentage:
            exact = height.val() * size / 100;
            break;
        case litehtml::css_units_px:
            exact = height.val();
            break;
        default:
            return;
        }
        const float fraction = exact - float(this->m_line_height);
        if (fraction > 0 && fraction < 1)
            _lineFraction = fraction;
    }

    int place_element(const litehtml::element::ptr &el, int max_width) override
    {
        const bool block = inFlowBlock(*el);
        const int topBefore = el->margin_top();
        const int width = Base::place_element(el, max_width);
        if (!block || this->m_boxes.empty())
            return width;
        litehtml::box &box = *this->m_boxes.back();
        if (elementOf(box) != el)
            return width;
        // The shift the library applied, from the margin it read before the
        // layout, against the one the margins ask for now they are known.
        const auto &boxes = this->m_boxes;
        const bool first = boxes.size() == 1;
        litehtml::box *previous = first ? nullptr : boxes[boxes.size() - 2].get();
        const int applied = shiftFor(topBefore, previous ? previous->bottom_margin() : 0, first);
        const int wanted = shiftFor(el->margin_top(), previous ? bottomMarginOf(*previous) : 0, first);
        if (applied != wanted)
            box.y_shift(applied - wanted);
        return width;
    }

    int render(int x, int y, int max_width, bool second_pass = false) override
    {
        // The library may lay the element out again at its final width from
        // within its own pass; what follows is done once, on the outer pass.
        ++_rendering;
        const int width = Base::render(x, y, max_width, second_pass);
        if (--_rendering > 0)
            return width;
        giveBackLineFractions();
        const auto display = this->get_display();
        if (this->m_boxes.empty()
            || (display != litehtml::display_block && display != litehtml::display_list_item
                && display != litehtml::display_table_cell))
            return width;
        // The first child was moved up onto this block's top edge; its margin
        // becomes this block's.
        if (this->collapse_top_margin()) {
            const auto firstChild = elementOf(*this->m_boxes.front());
            if (firstChild && !firstChild->collapse_top_margin()
                && firstChild->margin_top() > this->m_margins.top) {
                const int grown = firstChild->margin_top() - this->m_margins.top;
                this->m_margins.top += grown;
                this->m_pos.y += grown;
            }
        }
        // The last child's bottom margin leaves this block's height and
        // joins its margin, unless the height is the page's own.
        int givenHeight = 0;
        if (this->collapse_bottom_margin() && !this->get_predefined_height(givenHeight)
            && this->m_css_min_height.val() == 0 && !this->is_floats_holder()) {
            litehtml::box &last = *this->m_boxes.back();
            const auto lastChild = elementOf(last);
            if (lastChild && !lastChild->collapse_bottom_margin() && lastChild->margin_bottom() > 0) {
                this->m_pos.height = std::max(0, last.bottom() - lastChild->margin_bottom());
                this->m_margins.bottom = std::max(this->m_margins.bottom, lastChild->margin_bottom());
            }
        }
        return width;
    }

private:
    // Each line of this block's own height moves down by the fractions the
    // lines above it (and half its own) have lost, so its text sits where a
    // browser's does; what follows the lines moves by all they lost.
    void giveBackLineFractions()
    {
        if (_lineFraction == 0 || this->m_boxes.empty())
            return;
        int lines = 0;
        int moved = 0;
        for (const auto &box : this->m_boxes) {
            const bool ownLine = box->get_type() == litehtml::box_line && box->height() == this->m_line_height
                && !box->is_empty();
            const int shift = ownLine ? wholePixels((float(lines) + 0.5f) * _lineFraction) : moved;
            if (shift)
                box->y_shift(shift);
            if (ownLine)
                moved = wholePixels(float(++lines) * _lineFraction);
        }
        int givenHeight = 0;
        if (moved && !this->get_predefined_height(givenHeight))
            this->m_pos.height = std::max(0, this->m_pos.height + moved);
    }

    // The whole pixels in a run of fractions; 1.55 is a hair under itself as
    // a float, and five lines of it still make four pixels.
    static int wholePixels(float pixels) { return int(std::floor(pixels + 0.01f)); }

    static bool inFlowBlock(const litehtml::element &el)
    {
        const auto display = el.get_display();
        const auto position = el.get_element_position();
        return display != litehtml::display_none && display != litehtml::display_inline && !el.is_inline_box()
            && position != litehtml::element_position_absolute && position != litehtml::element_position_fixed
            && el.get_float() == litehtml::float_none;
    }

    // The in-flow block a block box holds; none for a line of text.
    static litehtml::element::ptr elementOf(litehtml::box &box)
    {
        if (box.get_type() != litehtml::box_block)
            return nullptr;
        litehtml::elements_vector held;
        box.get_elements(held);
        return held.empty() || !held.front() || !inFlowBlock(*held.front()) ? nullptr : held.front();
    }

    // The margin a box leaves below it for the next block to collapse with:
    // a block's own, whatever its border, and none after a line of text.
    static int bottomMarginOf(litehtml::box &box)
    {
        const auto element = elementOf(box);
        return element ? element->margin_bottom() : box.bottom_margin();
    }

    // How far a block child moves up from the line below what precedes it:
    // the first child onto this block's top edge when the two margins
    // collapse, a later one by the part of its margin the margin above
    // already covers. Negative margins are left as the library places them.
    int shiftFor(int childTop, int previousBottom, bool first) const
    {
        if (first)
            return this->collapse_top_margin() && childTop >= 0 ? childTop : 0;
        return std::max(0, std::min(previousBottom, childTop));
    }

    float _lineFraction = 0;
    int _rendering = 0;
};
