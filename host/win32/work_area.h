#pragma once

#include "host/window_geometry.h"

namespace ondrel::host::win32 {

// The work area of the primary monitor in physical pixels (the desktop less
// the task bar).
WorkArea primaryWorkArea();

// The system DPI (96 = 100 %).
unsigned systemDpi();

} // namespace ondrel::host::win32
