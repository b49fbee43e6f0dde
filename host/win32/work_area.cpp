/*
 * Reads the primary work area and the system DPI from Windows.
 */
#include "host/win32/work_area.h"

#include <windows.h>

namespace ondrel::host::win32 {

WorkArea primaryWorkArea()
{
    // On failure the zero area makes windowGeometry return its caps.
    RECT area {};
    if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0))
        return WorkArea {};
    return WorkArea { area.left, area.top, area.right, area.bottom };
}

unsigned systemDpi()
{
    return ::GetDpiForSystem();
}

} // namespace ondrel::host::win32
