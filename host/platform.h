#pragma once

// What the host needs from the operating system. Each platform has its own
// implementation file; the build picks one.

#include "host/title_bar.h"
#include "host/window_geometry.h"

#include <QByteArrayList>

#include <memory>

class QWindow;

namespace ondrel::host {

// Lives for the whole run, around the application object. On Windows it
// attaches the console and initialises COM for the main thread (and
// uninitialises it at the end); elsewhere it does nothing.
class PlatformSession
{
public:
    PlatformSession();
    ~PlatformSession();

    PlatformSession(const PlatformSession &) = delete;
    PlatformSession &operator=(const PlatformSession &) = delete;

private:
    bool m_comInitialised = false;
};

// The command-line arguments as UTF-8, program path dropped. Read before the
// application object is created, so toolkit options are passed on as well.
QByteArrayList commandLineArguments(int argc, char **argv);

// The primary monitor's work area in physical pixels and the DPI to scale it
// by. Needs the application object.
struct Display
{
    WorkArea workArea;
    unsigned dpi = baseDpi;
};
Display primaryDisplay();

// Native touches on the main window before it is first shown (no icon in
// the title bar on Windows).
void prepareMainWindow(QWindow &window);

// Places the main window, still hidden, so that its outer rectangle, frame
// and title bar included, has the logical origin and size; on window systems
// that frame it later, the size is corrected once the frame is known.
void placeMainWindow(QWindow &window, const WindowGeometry &outer);

// The title-bar layer of the window system the program runs on.
std::unique_ptr<TitleBarLayer> createTitleBarLayer(QWindow &window);

} // namespace ondrel::host
