// Linux and other free desktops: the XDG desktop portal's "color-scheme"
// setting (0 no preference, 1 prefer dark, 2 prefer light), read once
// asynchronously and then followed through the portal's change signal.

#include "core/platform/system_color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

using namespace Qt::StringLiterals;

namespace {

constexpr auto portalService = "org.freedesktop.portal.Desktop"_L1;
constexpr auto portalPath = "/org/freedesktop/portal/desktop"_L1;
constexpr auto settingsInterface = "org.freedesktop.portal.Settings"_L1;
constexpr auto appearanceNamespace = "org.freedesktop.appearance"_L1;
constexpr auto colorSchemeKey = "color-scheme"_L1;

// The portal wraps the value in one or two variants depending on its version.
uint unwrap(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value.toUInt();
}

class PortalColorScheme final : public SystemColorScheme
{
    Q_OBJECT

public:
    explicit PortalColorScheme(QObject *parent)
        : SystemColorScheme(parent)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return; // no session bus: light, as without a portal
        bus.connect(QString(portalService), QString(portalPath), QString(settingsInterface), u"SettingChanged"_s,
                    this, SLOT(settingChanged(QString, QString, QDBusVariant)));
        QDBusMessage read = QDBusMessage::createMethodCall(QString(portalService), QString(portalPath),
                                                           QString(settingsInterface), u"Read"_s);
        read << QString(appearanceNamespace) << QString(colorSchemeKey);
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
            const QDBusPendingReply<QVariant> reply = *call;
            if (!reply.isError())
                setPrefersDark(unwrap(reply.value()) == 1);
            call->deleteLater();
        });
    }

private slots:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
    {
        if (group == appearanceNamespace && key == colorSchemeKey)
            setPrefersDark(unwrap(value.variant()) == 1);
    }
};

} // namespace

std::unique_ptr<SystemColorScheme> SystemColorScheme::createForPlatform(QObject *parent)
{
    return std::make_unique<PortalColorScheme>(parent);
}

#include "system_color_scheme_portal.moc"
