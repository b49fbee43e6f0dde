#pragma once

#include "host/window_geometry.h"

#include <windows.h>

namespace ondrel::host::win32 {

// The DPI of the monitor nearest to a point in screen coordinates (96 when
// the system cannot tell).
unsigned monitorDpiAt(std::int32_t x, std::int32_t y);

// Moves and sizes a top-level window so that its outer rectangle, frame and
// title bar included (what GetWindowRect reports), is the logical origin and
// size scaled to the DPI of the monitor nearest to the origin. Returns that
// rectangle in physical pixels; x, y, width and height of zero when there is
// no window.
WindowGeometry placeOuterRectangle(HWND window, const WindowGeometry &logical);

} // namespace ondrel::host::win32
