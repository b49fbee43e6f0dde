#include "host/win32/console.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace ondrel::host::win32 {

namespace {

    void openConsoleStreams()
    {
        if (!::AllocConsole())
            return;

        FILE *stream = nullptr;
        if (freopen_s(&stream, "CONOUT$", "w", stdout) != 0)
            _dup2(_fileno(stdout), 1);
        if (freopen_s(&stream, "CONOUT$", "w", stderr) != 0)
            _dup2(_fileno(stdout), 2);

        // Keep the C++ streams in step with the redirected C streams.
        std::ios::sync_with_stdio();
    }

} // namespace

void attachConsole()
{
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent())
        openConsoleStreams();
}

} // namespace ondrel::host::win32
