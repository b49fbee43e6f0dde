#pragma once

#include "host/title_bar.h"

#include <memory>

class QWindow;
struct xcb_connection_t;

namespace ondrel::host {

// On X11 a window can ask for a dark or light decoration through the
// _GTK_THEME_VARIANT property; window managers that honour it draw the title
// bar to match. The colours have no X11 counterpart and are not used.
class X11TitleBarLayer final : public TitleBarLayer
{
public:
    // Null when the program does not run on an X11 connection.
    static std::unique_ptr<X11TitleBarLayer> create(QWindow &window);

    void apply(const TitleBarChrome &chrome) override;

private:
    X11TitleBarLayer(xcb_connection_t *connection, std::uint32_t window, std::uint32_t variantAtom,
        std::uint32_t utf8Atom);

    xcb_connection_t *m_connection;
    std::uint32_t m_window;
    std::uint32_t m_variantAtom;
    std::uint32_t m_utf8Atom;
};

} // namespace ondrel::host
