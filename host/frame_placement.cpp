#include "host/frame_placement.h"

#include <QEvent>
#include <QWindow>

#include <algorithm>

namespace ondrel::host {

void FramePlacement::place(QWindow &window, const QRect &outer, const QMargins &expectedFrame)
{
    auto *placement = new FramePlacement(window, outer);
    placement->apply(expectedFrame.isNull() ? window.frameMargins() : expectedFrame);
    window.installEventFilter(placement);
}

QSize FramePlacement::clientSizeFor(const QSize &outer, const QMargins &frame)
{
    return QSize(std::max(0, outer.width() - frame.left() - frame.right()),
        std::max(0, outer.height() - frame.top() - frame.bottom()));
}

FramePlacement::FramePlacement(QWindow &window, const QRect &outer)
    : QObject(&window)
    , m_window(window)
    , m_outer(outer)
{
}

void FramePlacement::apply(const QMargins &frame)
{
    const QSize client = clientSizeFor(m_outer.size(), frame);
    const bool resizing = m_window.size() != client;
    if (resizing)
        m_window.resize(client);
    // After a resize: resizing makes Qt place the client area again, while a
    // frame position asks the window manager to put the frame's corner at the
    // point. A window already in place is left alone.
    if (resizing || !m_window.isVisible() || m_window.framePosition() != m_outer.topLeft())
        m_window.setFramePosition(m_outer.topLeft());
}

bool FramePlacement::eventFilter(QObject *watched, QEvent *event)
{
    // The window manager frames the window before it maps it, so by the first
    // exposure the margins are final; correcting here, before the window
    // draws, keeps a wrong size from being seen for longer than needed.
    if (watched == &m_window && event->type() == QEvent::Expose && m_window.isExposed()) {
        const QMargins frame = m_window.frameMargins();
        if (!frame.isNull())
            apply(frame);
        m_window.removeEventFilter(this);
        deleteLater();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ondrel::host
