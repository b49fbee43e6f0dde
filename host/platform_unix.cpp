#include "host/platform.h"

#include "host/frame_placement.h"
#include "host/x11_frame_extents.h"
#include "host/x11_title_bar_layer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <optional>

namespace ondrel::host {

PlatformSession::PlatformSession() = default;
PlatformSession::~PlatformSession() = default;

QByteArrayList commandLineArguments(int argc, char **argv)
{
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    return arguments;
}

Display primaryDisplay()
{
    Display display;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return display;
    // Qt reports logical pixels; go back to physical ones so the geometry rule
    // sees what it sees on every platform.
    const qreal ratio = screen->devicePixelRatio();
    const QRect area = screen->availableGeometry();
    display.workArea = WorkArea {
        static_cast<std::int32_t>(std::lround(area.left() * ratio)),
        static_cast<std::int32_t>(std::lround(area.top() * ratio)),
        static_cast<std::int32_t>(std::lround((area.left() + area.width()) * ratio)),
        static_cast<std::int32_t>(std::lround((area.top() + area.height()) * ratio)),
    };
    display.dpi = static_cast<unsigned>(std::lround(baseDpi * ratio));
    return display;
}

void prepareMainWindow(QWindow &) { }

void placeMainWindow(QWindow &window, const WindowGeometry &outer)
{
    // Asking the window manager for the frame it will draw lets the window
    // open at its final size instead of being shrunk right after it appears.
    std::optional<QMargins> frame;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        frame = requestFrameExtents(window);
    FramePlacement::place(
        window, QRect(outer.x, outer.y, outer.width, outer.height), frame.value_or(QMargins()));
}

std::unique_ptr<TitleBarLayer> createTitleBarLayer(QWindow &window)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto layer = X11TitleBarLayer::create(window))
            return layer;
    }
    return std::make_unique<NoTitleBarLayer>();
}

} // namespace ondrel::host
