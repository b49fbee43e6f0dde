#include "host/win32/window_placement.h"

#include <shellscalingapi.h>

namespace ondrel::host::win32 {

unsigned monitorDpiAt(std::int32_t x, std::int32_t y)
{
    const HMONITOR monitor = ::MonitorFromPoint(POINT { x, y }, MONITOR_DEFAULTTONEAREST);
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (!monitor || FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) || dpiX == 0)
        return baseDpi;
    return dpiX;
}

WindowGeometry placeOuterRectangle(HWND window, const WindowGeometry &logical)
{
    if (!window)
        return WindowGeometry {};
    // The logical origin is looked up as it is, in screen coordinates: the
    // monitor it falls on decides the scale of the whole rectangle.
    const WindowGeometry physical = toPhysical(logical, monitorDpiAt(logical.x, logical.y));
    // SetWindowPos takes the outer rectangle; the client area is what the
    // frame of the window's styles leaves inside it.
    ::SetWindowPos(window, nullptr, physical.x, physical.y, physical.width, physical.height,
        SWP_NOZORDER | SWP_NOACTIVATE);
    return physical;
}

} // namespace ondrel::host::win32
