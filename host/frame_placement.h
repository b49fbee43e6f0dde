#pragma once

#include <QObject>
#include <QRect>

class QWindow;

namespace ondrel::host {

// Keeps a top-level window's outer rectangle, frame and title bar included,
// at a given origin and size where a separate window manager draws the frame
// (X11). Qt positions a window's frame on request, but it sizes only the
// client area, and for certain how thick the frame is becomes known only once
// the window manager has framed the window. So the hidden window is sized for
// the frame the window manager announced (or for none) and, when it is first
// exposed with its real frame, its client area is corrected if that frame
// differs. After that first exposure the geometry is left to the user.
class FramePlacement final : public QObject
{
public:
    // Places the not yet shown window for the expected frame (the window's
    // own frame margins when none is given) and follows it until it is first
    // exposed. The follower is a child of the window.
    static void place(QWindow &window, const QRect &outer, const QMargins &expectedFrame = QMargins());

    // The client size that, with the frame's margins around it, fills the
    // outer size; never negative.
    static QSize clientSizeFor(const QSize &outer, const QMargins &frame);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FramePlacement(QWindow &window, const QRect &outer);
    void apply(const QMargins &frame);

    QWindow &m_window;
    QRect m_outer;
};

} // namespace ondrel::host
