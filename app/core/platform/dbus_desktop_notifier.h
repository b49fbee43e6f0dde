#pragma once

#include "core/platform/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The freedesktop notification service (org.freedesktop.Notifications) and
// the launcher-entry count (com.canonical.Unity.LauncherEntry) on a session
// bus. Only signals from the service's current owner, about notifications
// this client created, are acted on. Nothing of a notification's text is
// ever logged.
class DbusDesktopNotifier : public DesktopNotifier, protected QDBusContext
{
    Q_OBJECT

public:
    static constexpr QStringView serviceName = u"org.freedesktop.Notifications";
    static constexpr QStringView servicePath = u"/org/freedesktop/Notifications";
    static constexpr QStringView launcherInterface = u"com.canonical.Unity.LauncherEntry";

    DbusDesktopNotifier(const QDBusConnection &bus, const QString &desktopEntry, QObject *parent = nullptr);
    ~DbusDesktopNotifier() override;

    void notify(const QString &summary, const QString &body, const QString &openLabel,
        const QString &messageId) override;
    void setUnreadCount(int count) override;

    // The body as the service shows it: escaped when it reads markup.
    static QString bodyFor(const QString &body, bool serviceReadsMarkup);

private slots:
    void _onActionInvoked(uint id, const QString &actionKey);
    void _onActivationToken(uint id, const QString &token);
    void _onClosed(uint id, uint reason);

private:
    struct Pending
    {
        QString summary;
        QString body;
        QString openLabel;
        QString messageId;
    };
    void _askCapabilities();
    void _send(const Pending &notification);
    // Whether the signal being handled comes from the service's current owner.
    bool _fromServiceOwner() const;

    QDBusConnection _bus;
    QString _desktopEntry;
    std::optional<bool> _readsMarkup; // known once the service answered
    bool _askingCapabilities = false;
    std::optional<Pending> _waiting; // the notification waiting for that answer
    QHash<uint, QString> _shown; // our notifications still open → their message
    QHash<uint, QString> _tokens; // activation tokens the service sent, by notification
    uint _lastId = 0;
    int _unreadCount = -1;
};
