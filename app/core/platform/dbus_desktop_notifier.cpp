/*
 * Shows mail notifications through the desktop's D-Bus notification service and publishes the
 * unread count as a launcher signal. Calls are asynchronous: the first notification waits for
 * GetCapabilities, which decides whether bodies are escaped, and the id that Notify returns is
 * stored with the message id. Signals from the service are matched against that table, and an
 * activation token is held until the action that uses it arrives. The last id is passed to the
 * next Notify so that it replaces the notification before. Without a bus connection nothing is
 * sent.
 */
#include "core/platform/dbus_desktop_notifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

// How many of our notifications are remembered for their actions; the
// service closes older ones long before (each replaces the one before).
constexpr qsizetype rememberedNotifications = 16;

} // namespace

std::unique_ptr<DesktopNotifier> DesktopNotifier::createForPlatform(QObject *parent)
{
    return std::make_unique<DbusDesktopNotifier>(QDBusConnection::sessionBus(), desktopEntryName(), parent);
}

DbusDesktopNotifier::DbusDesktopNotifier(
    const QDBusConnection &bus, const QString &desktopEntry, QObject *parent)
    : DesktopNotifier(parent)
    , _bus(bus)
    , _desktopEntry(desktopEntry)
{
    if (!_bus.isConnected())
        return;
    // The interface has the same name as the service, so this string is passed for both.
    const QString service = serviceName.toString();
    const QString path = servicePath.toString();
    // These connections are made by signature text: the slots' argument types must stay those of
    // the D-Bus signals, or no call arrives.
    _bus.connect(service, path, service, u"ActionInvoked"_s, this, SLOT(_onActionInvoked(uint, QString)));
    _bus.connect(service, path, service, u"ActivationToken"_s, this, SLOT(_onActivationToken(uint, QString)));
    _bus.connect(service, path, service, u"NotificationClosed"_s, this, SLOT(_onClosed(uint, uint)));
}

DbusDesktopNotifier::~DbusDesktopNotifier()
{
    if (!_bus.isConnected())
        return;
    const QString service = serviceName.toString();
    const QString path = servicePath.toString();
    // The arguments must repeat those of the constructor's connect calls for the connections to be
    // found.
    _bus.disconnect(service, path, service, u"ActionInvoked"_s, this, SLOT(_onActionInvoked(uint, QString)));
    _bus.disconnect(
        service, path, service, u"ActivationToken"_s, this, SLOT(_onActivationToken(uint, QString)));
    _bus.disconnect(service, path, service, u"NotificationClosed"_s, this, SLOT(_onClosed(uint, uint)));
}

// For a service that reads markup "<b>" becomes "&lt;b&gt;"; one that does not would show those
// entities literally.
QString DbusDesktopNotifier::bodyFor(const QString &body, bool serviceReadsMarkup)
{
    return serviceReadsMarkup ? body.toHtmlEscaped() : body;
}

void DbusDesktopNotifier::notify(
    const QString &summary, const QString &body, const QString &openLabel, const QString &messageId)
{
    if (!_bus.isConnected())
        return;
    Pending notification { summary, body, openLabel, messageId };
    // This asks whether the answer is known, not what it is: a stored false also sends at once.
    if (_readsMarkup) {
        _send(notification);
        return;
    }
    // The first notification waits for the service to say whether it reads
    // markup; a later one takes its place.
    _waiting = std::move(notification);
    _askCapabilities();
}

void DbusDesktopNotifier::_askCapabilities()
{
    // One question at a time: notifications arriving meanwhile only replace _waiting.
    if (_askingCapabilities)
        return;
    _askingCapabilities = true;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName.toString(), servicePath.toString(), serviceName.toString(), u"GetCapabilities"_s);
    // The watcher is a child of this object, so the callback cannot run after the notifier is
    // gone.
    auto *watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        _askingCapabilities = false;
        const QDBusPendingReply<QStringList> reply = *finished;
        // Without an answer, the body is escaped: shown as markup or not,
        // it never changes what the service draws.
        _readsMarkup = reply.isError() || reply.value().contains(u"body-markup"_s);
        // _readsMarkup now has a value even after an error, so the question is not asked again.
        // _waiting is emptied before the send.
        if (std::optional<Pending> waiting = std::exchange(_waiting, std::nullopt))
            _send(*waiting);
    });
}

void DbusDesktopNotifier::_send(const Pending &notification)
{
    QVariantMap hints;
    hints.insert(u"desktop-entry"_s, _desktopEntry);
    hints.insert(u"category"_s, u"email.arrived"_s);
    QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName.toString(), servicePath.toString(), serviceName.toString(), u"Notify"_s);
    // Order and integer types must match the Notify signature. A replaces_id of 0 asks for a new
    // notification. Actions are a flat list of key and label pairs, and "default" is the key
    // reported when the notification itself is clicked.
    call << u"Ondrel Mail"_s // app_name
         << _lastId // replaces_id
         << u"mail-unread"_s // app_icon
         << notification.summary << bodyFor(notification.body, _readsMarkup.value_or(true))
         << QStringList { u"default"_s, notification.openLabel } << hints
         << qint32(-1); // the service's own timeout
    // Copied because the reference may be to a local that is gone when the answer arrives.
    const QString messageId = notification.messageId;
    auto *watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, messageId](QDBusPendingCallWatcher *finished) {
            finished->deleteLater();
            const QDBusPendingReply<uint> reply = *finished;
            if (reply.isError() || reply.value() == 0)
                return;
            const uint id = reply.value();
            _lastId = id;
            // Room is made only for a new id; a replaced notification that keeps its id just gets
            // the new message below.
            if (_shown.size() >= rememberedNotifications && !_shown.contains(id))
                _shown.erase(_shown.begin());
            _shown.insert(id, messageId);
        });
}

bool DbusDesktopNotifier::_fromServiceOwner() const
{
    // message() has meaning only while a D-Bus call is being handled.
    if (!calledFromDBus())
        return false;
    const QString sender = message().service();
    QDBusConnectionInterface *bus = _bus.interface();
    if (sender.isEmpty() || !bus)
        return false;
    // The sender is a unique connection name such as ":1.42", so it is compared with the present
    // owner of the well-known name. This asks the bus and waits, which is why the slots check the
    // id first.
    const QDBusReply<QString> owner = bus->serviceOwner(serviceName.toString());
    return owner.isValid() && owner.value() == sender;
}

void DbusDesktopNotifier::_onActivationToken(uint id, const QString &token)
{
    if (!_shown.contains(id) || !_fromServiceOwner())
        return;
    _tokens.insert(id, token);
}

void DbusDesktopNotifier::_onActionInvoked(uint id, const QString &actionKey)
{
    if (actionKey != u"default" || !_shown.contains(id) || !_fromServiceOwner())
        return;
    // take() also drops the token, so it is used once, and gives an empty string when none came.
    // The _shown entry stays until the service reports the closing.
    emit activated(_shown.value(id), _tokens.take(id));
}

void DbusDesktopNotifier::_onClosed(uint id, uint reason)
{
    Q_UNUSED(reason)
    if (!_shown.contains(id) || !_fromServiceOwner())
        return;
    _shown.remove(id);
    _tokens.remove(id);
    // A closed notification cannot be replaced, so the next one starts afresh.
    if (_lastId == id)
        _lastId = 0;
}

void DbusDesktopNotifier::setUnreadCount(int count)
{
    // _unreadCount starts at -1, so a first count of 0 is still published and clears a number left
    // on the launcher.
    if (count == _unreadCount || !_bus.isConnected())
        return;
    _unreadCount = count;
    QDBusMessage update = QDBusMessage::createSignal(
        u"/com/ondrel/Mail/LauncherEntry"_s, launcherInterface.toString(), u"Update"_s);
    QVariantMap properties;
    properties.insert(u"count"_s, qint64(count));
    properties.insert(u"count-visible"_s, count > 0);
    // The QString(...) turns the concatenation into a real string, which the message stream needs.
    update << QString(u"application://"_s + _desktopEntry + u".desktop"_s) << properties;
    _bus.send(update);
}
