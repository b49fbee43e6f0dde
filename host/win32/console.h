#pragma once

namespace ondrel::host::win32 {

// Attaches to the console of the parent process. When there is none and a
// debugger is present, allocates a console and points standard output and
// standard error at it. Started from the desktop without a debugger, nothing
// happens and no console window appears.
void attachConsole();

} // namespace ondrel::host::win32
