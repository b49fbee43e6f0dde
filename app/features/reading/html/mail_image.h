#pragma once

#include "features/reading/html/mail_html_container.h"
#include "features/reading/html/mail_html_document.h"

#include <litehtml/el_image.h>

#include <algorithm>
#include <cstdlib>

// An image element that, when its image cannot be shown, takes the room of
// the broken-image icon and its alt text and draws them, as browsers do; with
// an empty alt text (an image that means nothing) it takes no room at all.
class MailImage final : public litehtml::el_image
{
public:
    MailImage(const std::shared_ptr<litehtml::document> &doc, const MailHtmlContainer *container)
        : el_image(doc)
        , _container(container)
    {
    }

    int render(int x, int y, int max_width, bool second_pass = false) override
    {
        if (!broken())
            return el_image::render(x, y, max_width, second_pass);
        calc_outlines(max_width);
        m_pos.move_to(x, y);
        const char *alt = get_attr("alt");
        const int room = std::max(0, max_width - content_margins_left() - content_margins_right());
        m_pos.width = m_pos.height = 0;
        if (!alt) {
            // Without alt text, the box the mail gives the image (a tracking
            // pixel stays a pixel), else the icon's.
            const char *height = get_attr("height");
            const int givenHeight = height ? std::atoi(height) : 0;
            m_pos.width = std::clamp(m_css_width.is_predefined() ? int(MailHtmlContainer::brokenSize)
                                                                 : m_css_width.calc_percent(max_width),
                0, room);
            m_pos.height = givenHeight > 0 ? std::min(givenHeight, 4000) : int(MailHtmlContainer::brokenSize);
        } else if (*alt) {
            // A width the style gives holds, not the width attribute, which
            // is the image's own; the alt text wraps within the width.
            const char *style = get_attr("style");
            const bool styled
                = !m_css_width.is_predefined() && style && MailHtmlDocument::styleDeclares(style, "width");
            const int width = styled
                ? m_css_width.calc_percent(max_width)
                : _container->brokenImageSize(alt, get_font(), 0, textLineHeight()).width;
            m_pos.width = std::clamp(width, 0, room);
            m_pos.height = _container->brokenImageSize(alt, get_font(), m_pos.width, textLineHeight()).height;
        }
        calc_auto_margins(max_width);
        m_pos.x += content_margins_left();
        m_pos.y += content_margins_top();
        return m_pos.width + content_margins_left() + content_margins_right();
    }

    void get_content_size(litehtml::size &sz, int max_width) override
    {
        if (!broken()) {
            el_image::get_content_size(sz, max_width);
            return;
        }
        const char *alt = get_attr("alt");
        sz = alt && !*alt ? litehtml::size()
                          : _container->brokenImageSize(alt, get_font(), 0, textLineHeight());
    }

    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position *clip) override
    {
        if (!broken()) {
            el_image::draw(hdc, x, y, clip);
            return;
        }
        html_tag::draw(hdc, x, y, clip); // background and borders
        litehtml::position box = m_pos;
        box.x += x;
        box.y += y;
        if (box.width > 0 && box.height > 0 && (!clip || box.does_intersect(clip)))
            _container->drawBrokenImage(hdc, box, get_attr("alt"), get_font(),
                get_color("color", true, litehtml::web_color(0, 0, 0)), textLineHeight());
    }

    // An image's bottom sits on the line's baseline; a broken one that shows
    // its alt text sets that text on the baseline instead, as browsers do, so
    // it does not make its line taller than the text around it.
    int get_base_line() override
    {
        const char *alt = broken() ? get_attr("alt") : nullptr;
        if (!alt || !*alt)
            return el_image::get_base_line();
        // Where the layout puts the baseline of the text around it: the
        // font's descent plus half the line's leading.
        litehtml::font_metrics metrics;
        get_font(&metrics);
        return std::clamp(metrics.base_line() + (textLineHeight() - metrics.height) / 2, 0, m_pos.height);
    }

private:
    // The line height of the text the image stands in (the image's own is
    // not inherited by the layout).
    int textLineHeight() const
    {
        const litehtml::element::ptr holder = parent();
        return holder ? holder->line_height() : line_height();
    }

    bool broken() const
    {
        const char *source = get_attr("src");
        return _container->imageState(source ? source : "") == MailHtmlContainer::ImageState::Failed;
    }

    const MailHtmlContainer *_container;
};
