#pragma once

#include <QMargins>

#include <optional>

class QWindow;

namespace ondrel::host {

// How thick the window manager's frame around a window that is not mapped
// yet will be, in the window's logical pixels. Window managers that offer it
// (_NET_REQUEST_FRAME_EXTENTS) publish the extents on request, so a window
// can be sized for its frame before it is first shown. Empty without an X11
// connection, without such a window manager, or when none answers within a
// fraction of a second.
std::optional<QMargins> requestFrameExtents(QWindow &window);

} // namespace ondrel::host
