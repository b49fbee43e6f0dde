/*
 * Asks the window manager for a dark or light title bar by writing a text property on the window.
 * create() does the steps that can come up empty and returns null without a connection or an atom,
 * so apply() can send the property unchecked. Qt owns the connection, so a layer must not be used
 * after the application object is gone.
 */
#include "host/x11_title_bar_layer.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace ondrel::host {

namespace {

    xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
    {
        const xcb_intern_atom_cookie_t cookie
            = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        if (!reply)
            return XCB_ATOM_NONE;
        const xcb_atom_t atom = reply->atom;
        // XCB replies are malloc'ed and belong to the caller.
        std::free(reply);
        return atom;
    }

} // namespace

std::unique_ptr<X11TitleBarLayer> X11TitleBarLayer::create(QWindow &window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return nullptr;

    const xcb_atom_t variant = internAtom(connection, "_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return nullptr;

    // winId() creates the native window if it does not exist yet.
    const auto id = static_cast<std::uint32_t>(window.winId());
    return std::unique_ptr<X11TitleBarLayer>(new X11TitleBarLayer(connection, id, variant, utf8));
}

X11TitleBarLayer::X11TitleBarLayer(
    xcb_connection_t *connection, std::uint32_t window, std::uint32_t variantAtom, std::uint32_t utf8Atom)
    : m_connection(connection)
    , m_window(window)
    , m_variantAtom(variantAtom)
    , m_utf8Atom(utf8Atom)
{
}

void X11TitleBarLayer::apply(const TitleBarChrome &chrome)
{
    const char *value = chrome.dark ? "dark" : "light";
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, m_variantAtom, m_utf8Atom, 8,
        static_cast<std::uint32_t>(std::strlen(value)), value);
    // XCB only queues the request; the flush sends it now.
    xcb_flush(m_connection);
}

} // namespace ondrel::host
