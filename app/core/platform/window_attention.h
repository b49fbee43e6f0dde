#pragma once

#include "core/platform/desktop_notifier.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>

// What draws the user's eye to the window: the unread count in its title
// and on the launcher or taskbar button, the desktop notification of new
// mail, and raising the window when the user activates that notification.
// The root owns it; the workspace feeds it.
class WindowAttention : public QObject
{
    Q_OBJECT

public:
    static constexpr QStringView plainTitle = u"Ondrel";

    // `notifier` outlives this object.
    explicit WindowAttention(DesktopNotifier &notifier, QObject *parent = nullptr);

    void setWindow(QWindow *window);
    QWindow *window() const { return _window; }
    DesktopNotifier &notifier() const { return _notifier; }

    // Whether the user is looking at the window (it has the focus).
    bool windowActive() const;

    int unreadCount() const { return _unreadCount; }
    void setUnreadCount(int count);
    // "Ondrel (3)" with unread mail, "Ondrel" without.
    static QString titleFor(int unreadCount);

    void announce(
        const QString &summary, const QString &body, const QString &openLabel, const QString &messageId);

signals:
    // The user activated the notification of this message; the window was
    // asked to come to the front.
    void messageActivated(const QString &messageId);

private:
    void _activated(const QString &messageId, const QString &activationToken);

    DesktopNotifier &_notifier;
    QPointer<QWindow> _window;
    int _unreadCount = 0;
};
