// Windows: new mail as a balloon from the notification area (a click on it
// opens the message) and the unread count as an overlay icon on the
// taskbar button.

#include "core/platform/desktop_notifier.h"

#include "core/platform/win32/taskbar_attention.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QWindow>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The message the notification-area icon sends the window.
constexpr UINT balloonMessage = WM_APP + 0x4d;

// Sends balloons and counts to a TaskbarAttention tied to one window, and gets clicks back through
// Qt's native event filter. Until setWindow provides a window, balloons are dropped, while the
// count is remembered.
class TaskbarNotifier final : public DesktopNotifier, public QAbstractNativeEventFilter
{
public:
    explicit TaskbarNotifier(QObject *parent)
        : DesktopNotifier(parent)
    {
        // The filter sees native messages of the whole application, so nativeEventFilter has to
        // sort out its own.
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~TaskbarNotifier() override
    {
        // The application object may already be gone when the notifier is destroyed.
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    void setWindow(QWindow *window) override
    {
        _window = window;
        // The old helper is destroyed before one for the new window is made; a null window leaves
        // none.
        _taskbar.reset();
        if (window)
            _taskbar
                = std::make_unique<TaskbarAttention>(reinterpret_cast<HWND>(window->winId()), balloonMessage);
        // The new helper has not been told the count yet. Zero needs no overlay.
        if (_unreadCount > 0)
            _applyCount();
    }

    void notify(const QString &summary, const QString &body, const QString &openLabel,
        const QString &messageId) override
    {
        // The id changes only when a balloon was really shown, so a click still belongs to the
        // last visible one.
        Q_UNUSED(openLabel) // a balloon has no buttons: a click opens the message
        if (_taskbar && _taskbar->showBalloon(summary.toStdWString(), body.toStdWString()))
            _messageId = messageId;
    }

    void setUnreadCount(int count) override
    {
        if (count == _unreadCount)
            return;
        _unreadCount = count;
        _applyCount();
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "windows_generic_MSG" || !_taskbar)
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        // _window becomes null by itself when the window is destroyed, which also ends the
        // matching here.
        if (!_window || msg->hwnd != reinterpret_cast<HWND>(_window->winId()))
            return false;
        if (!_taskbar->isBalloonClick(msg->message, msg->lParam) || _messageId.isEmpty())
            return false;
        // Taking the id out makes a balloon open its message once; a second click finds it empty.
        // No activation token exists here.
        emit activated(std::exchange(_messageId, QString()), QString());
        return true;
    }

private:
    void _applyCount()
    {
        if (!_taskbar)
            return;
        // A count of 3 gives "Ondrel (3)", and 0 an empty description.
        const QString description = _unreadCount > 0 ? u"Ondrel (%1)"_s.arg(_unreadCount) : QString();
        _taskbar->setOverlayCount(_unreadCount, description.toStdWString());
    }

    QPointer<QWindow> _window;
    std::unique_ptr<TaskbarAttention> _taskbar;
    QString _messageId;
    int _unreadCount = 0;
};

} // namespace

std::unique_ptr<DesktopNotifier> DesktopNotifier::createForPlatform(QObject *parent)
{
    return std::make_unique<TaskbarNotifier>(parent);
}
