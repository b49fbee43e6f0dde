// A small Windows program built by scripts/check-windows-build from the plain
// Win32 pieces of the host. It links them for real and, when a Windows
// environment can run it, checks argument conversion and the window geometry
// against what the system reports. Exit code 0 when every check passes.

#include "host/win32/command_line.h"
#include "host/win32/work_area.h"
#include "host/window_geometry.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const char *what)
{
    if (!ok) {
        ++failures;
        std::fprintf(stderr, "FAIL: %s\n", what);
    }
}

} // namespace

int wmain()
{
    using ondrel::host::win32::argumentToUtf8;
    using ondrel::host::win32::splitCommandLine;

    const std::vector<std::string> split = splitCommandLine(L"prog.exe plain \"two words\" caf\u00e9 \"\"");
    check(split.size() == 4, "program path dropped, four arguments left");
    if (split.size() == 4) {
        check(split[0] == "plain", "plain argument");
        check(split[1] == "two words", "quoted argument");
        check(split[2] == "caf\xc3\xa9", "non-ASCII argument arrives as UTF-8");
        check(split[3].empty(), "empty argument");
    }

    const wchar_t unpaired[] = { L'a', static_cast<wchar_t>(0xD800), L'b', 0 };
    check(argumentToUtf8(unpaired).empty(), "an unpaired surrogate gives an empty string");
    const wchar_t pair[] = { static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00), 0 };
    check(argumentToUtf8(pair) == "\xf0\x9f\x98\x80", "a surrogate pair converts");

    const ondrel::host::WorkArea area = ondrel::host::win32::primaryWorkArea();
    const unsigned dpi = ondrel::host::win32::systemDpi();
    const ondrel::host::WindowGeometry geometry = ondrel::host::windowGeometry(area, dpi);
    check(dpi > 0, "the system reports a DPI");
    check(geometry.width > 0 && geometry.width <= ondrel::host::maxWindowWidth, "width within the cap");
    check(geometry.height > 0 && geometry.height <= ondrel::host::maxWindowHeight, "height within the cap");
    std::printf("work area %ldx%ld at %u dpi -> %dx%d\n", static_cast<long>(area.right - area.left),
        static_cast<long>(area.bottom - area.top), dpi, static_cast<int>(geometry.width),
        static_cast<int>(geometry.height));

    return failures == 0 ? 0 : 1;
}
