/*
 * Asks the X11 window manager how thick a frame it will put around a window, before that window is
 * shown. requestFrameExtents looks up the atoms, checks that the request is supported, sends it to
 * the root window and then polls the window's property until the extents appear or the deadline
 * passes. It blocks the calling thread meanwhile. The result is in logical pixels; with no X11
 * connection, support or answer it is empty.
 */
#include "host/x11_frame_extents.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWindow>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ondrel::host {

namespace {

    // The window manager answers within milliseconds; this only bounds the
    // wait for one that announces the request but never answers it.
    constexpr int answerDeadlineMs = 250;
    constexpr unsigned long pollIntervalMs = 2;

    // xcb replies are allocated with malloc and belong to the caller, so they need free rather
    // than delete. A failed request gives a null Reply.
    struct FreeDeleter
    {
        void operator()(void *pointer) const { std::free(pointer); }
    };
    template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

    xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
    {
        // The argument 1 means "only if it exists": a name nobody has registered yields
        // XCB_ATOM_NONE instead of creating a new atom.
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection,
            xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    bool supportedByWindowManager(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t wanted)
    {
        const xcb_atom_t supported = internAtom(connection, "_NET_SUPPORTED");
        if (supported == XCB_ATOM_NONE)
            return false;
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
        if (!reply || reply->format != 32)
            return false;
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        // The length is in bytes and an atom takes 4, so 240 bytes hold 60 atoms.
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        for (int i = 0; i < count; ++i) {
            if (atoms[i] == wanted)
                return true;
        }
        return false;
    }

    // left, right, top, bottom in physical pixels, as the window manager
    // published them.
    std::optional<QMargins> publishedExtents(
        xcb_connection_t *connection, xcb_window_t window, xcb_atom_t atom)
    {
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, atom, XCB_ATOM_CARDINAL, 0, 4), nullptr));
        // Four 32-bit values make 16 bytes. A property that is not set yet has no value and ends
        // here, which the polling loop takes as "not answered".
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
            return std::nullopt;
        const auto *values = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
        // QMargins takes left, top, right, bottom, hence the swapped middle indices: published 1,
        // 1, 30, 2 becomes left 1, top 30, right 1, bottom 2.
        return QMargins(int(values[0]), int(values[2]), int(values[1]), int(values[3]));
    }

} // namespace

std::optional<QMargins> requestFrameExtents(QWindow &window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    // winId creates the native window if there is none yet, so the request has a window to name
    // even while it is hidden.
    const auto id = static_cast<xcb_window_t>(window.winId());
    // Queried for its root field: the support list is read from that root window and the message
    // is sent to it.
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr));
    const xcb_atom_t request = internAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = internAtom(connection, "_NET_FRAME_EXTENTS");
    if (!tree || request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE
        || !supportedByWindowManager(connection, tree->root, request))
        return std::nullopt;

    xcb_client_message_event_t message;
    // Zeroing also clears the data fields, which would otherwise send stray stack bytes.
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    // The message goes to the root with the substructure masks because the window manager listens
    // there; the window it concerns is named inside the message.
    xcb_send_event(connection, 0, tree->root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char *>(&message));
    xcb_flush(connection);

    // Qt's own event reader owns the connection's events, so the answer is
    // read back from the property rather than waited for as an event.
    const QDeadlineTimer deadline(answerDeadlineMs);
    // The property is read before the deadline is checked, so there is at least one attempt, and a
    // value already present returns without sleeping.
    for (;;) {
        if (const std::optional<QMargins> physical = publishedExtents(connection, id, extents)) {
            // Dividing by the ratio turns physical into logical pixels: a top of 60 at ratio 2
            // gives 30. A ratio that is not positive counts as 1.
            const qreal ratio = window.devicePixelRatio() > 0 ? window.devicePixelRatio() : 1.0;
            return QMargins(int(std::lround(physical->left() / ratio)),
                int(std::lround(physical->top() / ratio)), int(std::lround(physical->right() / ratio)),
                int(std::lround(physical->bottom() / ratio)));
        }
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(pollIntervalMs);
    }
}

} // namespace ondrel::host
