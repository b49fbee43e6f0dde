/*
 * Keeps the unread count in step between the window title and the notifier, and brings the window
 * forward when a notification is activated. The count is held here, so it may arrive before a
 * window does; setWindow then applies it to the title. Activations come back through the
 * notifier's signal and leave as messageActivated.
 */
#include "core/platform/window_attention.h"

#include <algorithm>

WindowAttention::WindowAttention(DesktopNotifier &notifier, QObject *parent)
    : QObject(parent)
    , _notifier(notifier)
{
    connect(&_notifier, &DesktopNotifier::activated, this, &WindowAttention::_activated);
}

void WindowAttention::setWindow(QWindow *window)
{
    // Held in a QPointer, which turns null when the window is destroyed; hence the checks before
    // each use.
    _window = window;
    _notifier.setWindow(window);
    if (_window)
        _window->setTitle(titleFor(_unreadCount));
}

bool WindowAttention::windowActive() const
{
    return _window && _window->isActive();
}

QString WindowAttention::titleFor(int unreadCount)
{
    if (unreadCount <= 0)
        return plainTitle.toString();
    // The number is not capped: 150 gives "Ondrel (150)".
    return plainTitle + QStringLiteral(" (") + QString::number(unreadCount) + u')';
}

void WindowAttention::setUnreadCount(int count)
{
    // Clamping comes before the comparison, so -1 after 0 counts as no change.
    count = std::max(count, 0);
    if (count == _unreadCount)
        return;
    _unreadCount = count;
    if (_window)
        _window->setTitle(titleFor(count));
    _notifier.setUnreadCount(count);
}

void WindowAttention::announce(
    const QString &summary, const QString &body, const QString &openLabel, const QString &messageId)
{
    _notifier.notify(summary, body, openLabel, messageId);
}

void WindowAttention::_activated(const QString &messageId, const QString &activationToken)
{
    if (_window) {
        // The desktop hands its permission to take the focus (Wayland's
        // activation) through the environment the platform reads.
        if (!activationToken.isEmpty())
            qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
        // Only the minimised bit is cleared, so a maximised window comes back maximised.
        if (_window->windowState() & Qt::WindowMinimized)
            _window->setWindowStates(_window->windowStates() & ~Qt::WindowMinimized);
        _window->show();
        _window->raise();
        _window->requestActivate();
    }
    // Sent even without a window, so the message can still be opened.
    emit messageActivated(messageId);
}
