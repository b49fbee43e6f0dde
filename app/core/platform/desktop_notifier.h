#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QWindow;

// The desktop's own notifications and the unread count on the client's
// launcher or taskbar button. Linux: the freedesktop notification service
// and the launcher-entry signal on the session bus; Windows: a balloon from
// the notification area and an overlay icon on the taskbar button. This
// base class is a desktop without either: it shows nothing (what tests and
// the screenshot harness use, so they never reach the real desktop).
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    // The name of the client's desktop entry, without ".desktop"; the same
    // name is given to QGuiApplication::setDesktopFileName.
    static QString desktopEntryName();

    // The platform's own service.
    static std::unique_ptr<DesktopNotifier> createForPlatform(QObject *parent = nullptr);

    explicit DesktopNotifier(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    // Shows a notification that opens `messageId` when the user activates
    // it (its action is labelled `openLabel`), in place of the one shown
    // before. The texts come from outside and are shown as plain text.
    virtual void notify(
        const QString &summary, const QString &body, const QString &openLabel, const QString &messageId)
    {
        Q_UNUSED(summary)
        Q_UNUSED(body)
        Q_UNUSED(openLabel)
        Q_UNUSED(messageId)
    }
    // The unread count on the launcher or taskbar button; 0 hides it.
    virtual void setUnreadCount(int count) { Q_UNUSED(count) }
    // The window the taskbar button belongs to.
    virtual void setWindow(QWindow *window) { Q_UNUSED(window) }

signals:
    // The user activated the notification of this message. `activationToken`
    // is the desktop's token for raising the window ("" when it sent none).
    void activated(const QString &messageId, const QString &activationToken);
};
