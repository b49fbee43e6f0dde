#include "host/platform.h"

#include "host/win32/com_apartment.h"
#include "host/win32/command_line.h"
#include "host/win32/console.h"
#include "host/win32/dwm_title_bar.h"
#include "host/win32/library_search.h"
#include "host/win32/window_placement.h"
#include "host/win32/work_area.h"

#include <QWindow>

#include <windows.h>

namespace ondrel::host {

namespace {

    HWND nativeHandle(QWindow &window)
    {
        return reinterpret_cast<HWND>(window.winId());
    }

} // namespace

PlatformSession::PlatformSession()
{
    win32::attachConsole();
    m_comInitialised = win32::initialiseComApartment();
    win32::addDataFolderToLibrarySearch();
}

PlatformSession::~PlatformSession()
{
    if (m_comInitialised)
        win32::uninitialiseCom();
}

// The arguments Qt's entry point hands to main are not used: the command line
// is read from the process and converted with the rules of command_line.h.
QByteArrayList commandLineArguments(int, char **)
{
    QByteArrayList arguments;
    for (const std::string &argument : win32::processArguments())
        arguments.append(QByteArray(argument.data(), static_cast<qsizetype>(argument.size())));
    return arguments;
}

Display primaryDisplay()
{
    return Display { win32::primaryWorkArea(), win32::systemDpi() };
}

void prepareMainWindow(QWindow &window)
{
    win32::removeTitleBarIcon(nativeHandle(window));
}

// Windows knows the frame of a window from its styles, so the outer rectangle
// is set directly and exactly; Qt learns the resulting client geometry from
// the window's move and size messages.
void placeMainWindow(QWindow &window, const WindowGeometry &outer)
{
    win32::placeOuterRectangle(nativeHandle(window), outer);
}

std::unique_ptr<TitleBarLayer> createTitleBarLayer(QWindow &window)
{
    return std::make_unique<win32::DwmTitleBarLayer>(nativeHandle(window));
}

} // namespace ondrel::host
