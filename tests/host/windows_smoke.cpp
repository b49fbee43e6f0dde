// A small Windows program built by scripts/check-windows-build from the plain
// Win32 pieces of the host. It links them for real and, when a Windows
// environment can run it, checks argument conversion, the window geometry
// against what the system reports, where a real (hidden) top-level window
// with the main window's styles ends up once placed, and the taskbar side of
// the new-mail announcement. Exit code 0 when every check passes.
//
// The script starts it with exactly the arguments in expectedArguments below,
// passed as UTF-8 bytes, so the process command line goes through
// GetCommandLineW and CommandLineToArgvW like the host's does.

#include "app/core/platform/win32/taskbar_attention.h"
#include "host/win32/command_line.h"
#include "host/win32/dwm_title_bar.h"
#include "host/win32/library_search.h"
#include "host/win32/window_placement.h"
#include "host/win32/work_area.h"
#include "host/window_geometry.h"

#include <windows.h>

#include <shellapi.h>
#include <shellscalingapi.h>

#include <cmath>
#include <cstdint>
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

// "café ✓" and "Привет", spelled as UTF-8 bytes so the check does not depend
// on the compiler's source character set.
const std::vector<std::string> expectedArguments = {
    "plain",
    "caf\xc3\xa9 \xe2\x9c\x93",
    "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",
};

// The documented rule, worked out here on its own: the work area in logical
// pixels less 24, truncated toward zero, capped with an unsigned comparison.
std::int32_t expectedExtent(long physical, unsigned dpi, std::int32_t cap)
{
    const double scale = static_cast<double>(dpi == 0 ? 96 : dpi) / 96.0;
    const auto value = static_cast<std::int32_t>(std::trunc(static_cast<double>(physical) / scale - 24.0));
    return static_cast<std::uint32_t>(value) > static_cast<std::uint32_t>(cap) ? cap : value;
}

// A hidden top-level window with the main window's styles, icon removed and
// frame recomputed the way the host does it, then placed by the host's own
// code. What is checked is the outer rectangle the system reports
// (GetWindowRect, frame and title bar included) against the rule scaled to
// the DPI of the monitor at the origin, and that the client area is smaller,
// so the rectangle checked really is the frame's and not the client area's.
void checkWindowPlacement(const ondrel::host::WindowGeometry &logical)
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = L"OndrelSmokeWindow";
    check(::RegisterClassW(&windowClass) != 0, "the window class registers");
    const HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPEDWINDOW,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    check(window != nullptr, "a top-level window can be created");
    if (!window)
        return;
    ondrel::host::win32::removeTitleBarIcon(window);

    const unsigned dpi = ondrel::host::win32::monitorDpiAt(logical.x, logical.y);
    UINT reportedX = 0;
    UINT reportedY = 0;
    const HMONITOR monitor = ::MonitorFromPoint(POINT { logical.x, logical.y }, MONITOR_DEFAULTTONEAREST);
    if (monitor && SUCCEEDED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &reportedX, &reportedY)))
        check(dpi == reportedX, "monitorDpiAt matches GetDpiForMonitor");
    else
        check(dpi == 96, "monitorDpiAt falls back to 96 dpi");

    const ondrel::host::WindowGeometry placed = ondrel::host::win32::placeOuterRectangle(window, logical);
    const double scale = dpi / 96.0;
    const ondrel::host::WindowGeometry expected { static_cast<std::int32_t>(logical.x * scale),
        static_cast<std::int32_t>(logical.y * scale), static_cast<std::int32_t>(logical.width * scale),
        static_cast<std::int32_t>(logical.height * scale) };
    check(placed == expected, "the placed rectangle is the rule scaled to the monitor's DPI");

    RECT outer {};
    RECT client {};
    check(::GetWindowRect(window, &outer) != FALSE, "the window reports its outer rectangle");
    check(::GetClientRect(window, &client) != FALSE, "the window reports its client area");
    check(outer.left == expected.x && outer.top == expected.y, "the frame's corner is at the rule's origin");
    check(outer.right - outer.left == expected.width && outer.bottom - outer.top == expected.height,
        "the outer size, frame included, is the rule's size");
    check(client.right - client.left < expected.width && client.bottom - client.top < expected.height,
        "the client area lies inside the frame");
    std::printf("window placed at (%ld,%ld) outer %ldx%ld client %ldx%ld at %u dpi\n",
        static_cast<long>(outer.left), static_cast<long>(outer.top),
        static_cast<long>(outer.right - outer.left), static_cast<long>(outer.bottom - outer.top),
        static_cast<long>(client.right), static_cast<long>(client.bottom), dpi);

    ::DestroyWindow(window);
    ::UnregisterClassW(windowClass.lpszClassName, instance);
}

// The taskbar side of the new-mail announcement on a real (hidden) window:
// the overlay's text, which notification-area messages are a click on our
// balloon, and a balloon shown and the overlay set and cleared through the
// shell. The shell may refuse the last two where no taskbar runs (Wine
// without a desktop); they must not fail the program, and clearing must work
// wherever setting does.
void checkTaskbarAttention()
{
    check(TaskbarAttention::overlayText(0).empty() && TaskbarAttention::overlayText(-4).empty(),
        "no overlay text without unread mail");
    check(TaskbarAttention::overlayText(7) == L"7" && TaskbarAttention::overlayText(99) == L"99",
        "the overlay shows the count");
    check(TaskbarAttention::overlayText(100) == L"99+", "past 99 the overlay says 99+");

    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"OndrelSmokeAttention";
    check(::RegisterClassW(&windowClass) != 0, "the attention window class registers");
    const HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPEDWINDOW,
        CW_USEDEFAULT, CW_USEDEFAULT, 400, 300, nullptr, nullptr, instance, nullptr);
    check(window != nullptr, "a window for the attention checks can be created");
    if (!window)
        return;
    const bool com = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    {
        constexpr UINT callback = WM_APP + 7;
        TaskbarAttention attention(window, callback);
        check(attention.isBalloonClick(callback, MAKELPARAM(NIN_BALLOONUSERCLICK, 1)),
            "a click on the balloon is recognised");
        check(!attention.isBalloonClick(callback, MAKELPARAM(NIN_BALLOONSHOW, 1)),
            "the balloon appearing is not a click");
        check(!attention.isBalloonClick(WM_APP + 8, MAKELPARAM(NIN_BALLOONUSERCLICK, 1)),
            "another window message is not a click");
        const bool balloon = attention.showBalloon(L"2 new messages", L"Anna, <b>Bob</b>");
        const bool overlay = attention.setOverlayCount(120, L"120 unread");
        const bool cleared = attention.setOverlayCount(0, L"");
        check(overlay == cleared, "the overlay clears wherever it can be set");
        std::printf("balloon %s, overlay %s, overlay cleared %s\n", balloon ? "shown" : "refused",
            overlay ? "set" : "refused", cleared ? "yes" : "refused");
    } // the balloon's icon leaves the notification area here
    if (com)
        ::CoUninitialize();
    ::DestroyWindow(window);
    ::UnregisterClassW(windowClass.lpszClassName, instance);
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

    using ondrel::host::win32::dataFolderBeside;
    check(dataFolderBeside(L"C:\\Apps\\Ondrel\\ondrel_mail_desktop.exe") == L"C:\\Apps\\Ondrel\\data",
        "data folder beside the program");
    check(dataFolderBeside(L"ondrel_mail_desktop.exe") == L"data", "data folder of a bare program name");
    ondrel::host::win32::addDataFolderToLibrarySearch();
    wchar_t searched[MAX_PATH] = {};
    check(GetDllDirectoryW(MAX_PATH, searched) > 0 && std::wstring(searched).ends_with(L"\\data"),
        "the data folder is in the library search order");

    const std::vector<std::string> arguments = ondrel::host::win32::processArguments();
    check(arguments == expectedArguments, "process arguments arrive as UTF-8");
    for (const std::string &argument : arguments)
        std::printf("argument \"%s\"\n", argument.c_str());

    RECT reported {};
    check(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &reported, 0) != FALSE, "the system reports a work area");
    const UINT reportedDpi = ::GetDpiForSystem();
    check(reportedDpi > 0, "the system reports a DPI");
    check(reported.right > reported.left && reported.bottom > reported.top, "the work area is not empty");

    const ondrel::host::WorkArea area = ondrel::host::win32::primaryWorkArea();
    const unsigned dpi = ondrel::host::win32::systemDpi();
    check(area.left == reported.left && area.top == reported.top && area.right == reported.right
            && area.bottom == reported.bottom,
        "primaryWorkArea matches SPI_GETWORKAREA");
    check(dpi == reportedDpi, "systemDpi matches GetDpiForSystem");

    const ondrel::host::WindowGeometry geometry = ondrel::host::windowGeometry(area, dpi);
    const ondrel::host::WindowGeometry expected { 10, 10,
        expectedExtent(reported.right - reported.left, reportedDpi, 1440),
        expectedExtent(reported.bottom - reported.top, reportedDpi, 1000) };
    check(geometry == expected, "window geometry follows the rule for the reported work area and DPI");
    std::printf("work area (%ld,%ld)-(%ld,%ld) at %u dpi -> %dx%d at (%d,%d), expected %dx%d\n",
        static_cast<long>(reported.left), static_cast<long>(reported.top), static_cast<long>(reported.right),
        static_cast<long>(reported.bottom), static_cast<unsigned>(reportedDpi), static_cast<int>(geometry.width),
        static_cast<int>(geometry.height), static_cast<int>(geometry.x), static_cast<int>(geometry.y),
        static_cast<int>(expected.width), static_cast<int>(expected.height));

    checkWindowPlacement(geometry);
    checkTaskbarAttention();

    return failures == 0 ? 0 : 1;
}
