// New mail on the desktop, end to end on a private session bus: the test
// starts its own dbus-daemon, owns org.freedesktop.Notifications there with
// a small fake service, and drives the workspace state with a fake
// repository. Nothing reaches the developer's own desktop.

#include "core/platform/dbus_desktop_notifier.h"
#include "core/platform/window_attention.h"
#include "core/stores/settings_store.h"
#include "support/fake_mail_repository.h"
#include "support/wait.h"
#include "workspace/mail_shell_state.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString notificationsService = u"org.freedesktop.Notifications"_s;
const QString notificationsPath = u"/org/freedesktop/Notifications"_s;

// One Notify call as the fake service received it.
struct NotifyCall
{
    QString appName;
    uint replacesId = 0;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

// The notification service's side that the client speaks to.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList capabilities { u"actions"_s, u"body"_s };
    QList<NotifyCall> calls;
    uint nextId = 41;

public slots:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
        const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        Q_UNUSED(icon)
        Q_UNUSED(timeout)
        calls.append({ appName, replacesId, summary, body, actions, hints });
        return ++nextId;
    }
};

// Every launcher-entry update seen on the bus.
class LauncherListener : public QObject
{
    Q_OBJECT

public:
    QList<QPair<QString, QVariantMap>> updates;

public slots:
    void update(const QString &app, const QVariantMap &properties) { updates.append({ app, properties }); }
};

MessageListItem row(const QString &id, const QString &from, int minute, bool read)
{
    MessageListItem item;
    item.id = id;
    item.fromAddress = from;
    item.subject = u"Subject "_s + id;
    item.isRead = read;
    item.sentAt = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC).addSecs(60 * minute);
    return item;
}

MessagePage page(QList<MessageListItem> items)
{
    MessagePage result;
    result.items = std::move(items);
    return result;
}

} // namespace

class TestNewMailNotifications : public QObject
{
    Q_OBJECT

    QProcess _daemon;
    QString _address;
    std::unique_ptr<QDBusConnection> _client;
    std::unique_ptr<QDBusConnection> _service;
    FakeNotifications _fake;
    LauncherListener _launcher;

    QTemporaryDir _profile;
    std::unique_ptr<QSettings> _preferences;
    std::unique_ptr<SettingsStore> _settings;
    std::unique_ptr<DbusDesktopNotifier> _notifier;
    std::unique_ptr<QWindow> _window;
    std::unique_ptr<WindowAttention> _attention;
    std::unique_ptr<FakeMailRepository> _repo;
    std::unique_ptr<AppContext> _context;
    std::unique_ptr<MailShellState> _state;

    // A signal of the notification service, sent from `from`.
    static void sendSignal(QDBusConnection &from, const QString &name, const QVariantList &arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(notificationsPath, notificationsService, name);
        signal.setArguments(arguments);
        QVERIFY(from.send(signal));
    }

    // The workspace started on the unified inbox with these rows; the
    // service's unread count is `unread`.
    void startWith(const QList<MessageListItem> &rows, qint64 unread)
    {
        _state->begin();
        QCOMPARE(_repo->pageCalls.size(), std::size_t(1));
        _repo->pageCalls.front()->answer(page(rows));
        _repo->pageCalls.pop_front();
        MailAnalytics analytics;
        analytics.unread = unread;
        while (!_repo->analyticsCalls.empty()) {
            _repo->analyticsCalls.front()->answer(analytics);
            _repo->analyticsCalls.pop_front();
        }
    }

    // One tick of the periodic refresh whose inbox page brings `rows`; other
    // pages change nothing. The clock is sped up until the tick has asked,
    // then slowed down again so it does not ask twice.
    void tickWithInbox(const QList<MessageListItem> &rows)
    {
        _state->setPollInterval(1ms);
        QTRY_VERIFY(!_repo->pageCalls.empty());
        _state->setPollInterval(1h);
        bool inboxAsked = false;
        while (!_repo->pageCalls.empty()) {
            auto call = _repo->pageCalls.front();
            _repo->pageCalls.pop_front();
            if (call->argument == u"inbox") {
                inboxAsked = true;
                call->answer(page(rows));
            } else {
                call->answer(page({}));
            }
        }
        QVERIFY(inboxAsked);
    }

private slots:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed (scripts/install-deps installs it)");
        _daemon.setProgram(daemon);
        _daemon.setArguments({ u"--session"_s, u"--nofork"_s, u"--nopidfile"_s, u"--print-address"_s });
        _daemon.start();
        QVERIFY(_daemon.waitForStarted());
        QTRY_VERIFY(_daemon.canReadLine());
        _address = QString::fromUtf8(_daemon.readLine()).trimmed();
        QVERIFY(!_address.isEmpty());

        _client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(_address, u"client"_s));
        _service = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(_address, u"service"_s));
        QVERIFY(_client->isConnected());
        QVERIFY(_service->isConnected());
        QVERIFY(_service->registerObject(notificationsPath, &_fake, QDBusConnection::ExportAllSlots));
        QVERIFY(_service->registerService(notificationsService));
        QVERIFY(_service->connect(QString(), QString(), u"com.canonical.Unity.LauncherEntry"_s, u"Update"_s,
            &_launcher, SLOT(update(QString, QVariantMap))));
    }
    void cleanupTestCase()
    {
        _client.reset();
        _service.reset();
        QDBusConnection::disconnectFromBus(u"client"_s);
        QDBusConnection::disconnectFromBus(u"service"_s);
        if (_daemon.state() != QProcess::NotRunning) {
            _daemon.terminate();
            _daemon.waitForFinished();
        }
    }

    void init()
    {
        _fake.calls.clear();
        _fake.capabilities = { u"actions"_s, u"body"_s };
        _launcher.updates.clear();
        _preferences = std::make_unique<QSettings>(_profile.filePath(u"prefs.ini"_s), QSettings::IniFormat);
        _preferences->clear();
        _settings = std::make_unique<SettingsStore>(*_preferences);
        waitTask(_settings->load());
        _notifier = std::make_unique<DbusDesktopNotifier>(*_client, u"ondrel-mail"_s);
        _window = std::make_unique<QWindow>();
        _window->setTitle(u"Ondrel"_s);
        _attention = std::make_unique<WindowAttention>(*_notifier);
        _attention->setWindow(_window.get());
        _repo = std::make_unique<FakeMailRepository>();
        _context = std::make_unique<AppContext>();
        _context->setRepository(_repo.get());
        _context->setSettings(_settings.get());
        _context->setAttention(_attention.get());
        _state = std::make_unique<MailShellState>();
        _state->setPollInterval(1h);
        _state->fill()->setPace(1h);
        _state->setContext(_context.get());
    }
    void cleanup()
    {
        _state.reset();
        _context.reset();
        _repo.reset();
        _attention.reset();
        _window.reset();
        _notifier.reset();
        _settings.reset();
        _preferences.reset();
        qunsetenv("XDG_ACTIVATION_TOKEN");
    }

    // New unread inbox mail while another folder is open and the window is
    // in the background: one notification; activating it brings the window
    // up and opens the message.
    void newMailIsAnnouncedAndOpensTheMessage()
    {
        startWith({ row(u"a"_s, u"Anna <anna@example.org>"_s, 10, false) }, 1);
        QVERIFY(_fake.calls.isEmpty()); // nothing on the first load

        // A folder of a mailbox is open: the inbox is looked at all the same.
        MailAccount acc;
        acc.id = u"acc"_s;
        acc.emailAddress = u"me@example.org"_s;
        _repo->accountCalls.front()->answer({ acc });
        _repo->accountCalls.pop_front();
        _state->navigation()->_toggleAccountExpanded(acc);
        _repo->folderCalls.front()->answer({ MailFolder { u"f1"_s, u"Work"_s, 0 } });
        _repo->folderCalls.pop_front();
        _state->navigation()->selectFolder(u"acc"_s, u"f1"_s);
        QVERIFY(!_state->navigation()->unified());
        _repo->pageCalls.front()->answer(page({}));
        _repo->pageCalls.pop_front();

        QVERIFY(!_window->isActive()); // not even shown
        tickWithInbox({ row(u"n"_s, u"\"Nina & Co\" <nina@example.org>"_s, 20, false),
            row(u"a"_s, u"Anna <anna@example.org>"_s, 10, false) });
        QTRY_COMPARE(_fake.calls.size(), 1);
        const NotifyCall call = _fake.calls.first();
        QCOMPARE(call.appName, u"Ondrel Mail"_s);
        QCOMPARE(call.summary, u"Nina & Co"_s); // plain text: the service reads no markup
        QCOMPARE(call.body, u"Subject n"_s);
        QCOMPARE(call.actions, (QStringList { u"default"_s, u"Open"_s }));
        QCOMPARE(call.hints.value(u"desktop-entry"_s).toString(), u"ondrel-mail"_s);

        sendSignal(*_service, u"ActivationToken"_s, { 42u, u"token-42"_s });
        sendSignal(*_service, u"ActionInvoked"_s, { 42u, u"default"_s });
        QTRY_COMPARE(_state->reader()->selectedId(), u"n"_s);
        QVERIFY(_state->navigation()->unified()); // back in the inbox, where the message is
        QVERIFY(_window->isVisible());
        QCOMPARE(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray("token-42"));
        QTRY_VERIFY(_window->isActive());
    }

    // Several new messages: their number and senders, in one notification,
    // with the body escaped when the service reads markup.
    void severalMessagesInOneNotification()
    {
        _fake.capabilities.append(u"body-markup"_s);
        startWith({ row(u"a"_s, u"Anna <anna@example.org>"_s, 10, true) }, 0);
        tickWithInbox({ row(u"p"_s, u"Tom & Jerry <tj@example.org>"_s, 21, false),
            row(u"q"_s, u"Carl <carl@example.org>"_s, 22, false),
            row(u"r"_s, u"Carl <carl@example.org>"_s, 23, false),
            row(u"a"_s, u"Anna <anna@example.org>"_s, 10, true) });
        QTRY_COMPARE(_fake.calls.size(), 1);
        QCOMPARE(_fake.calls.first().summary, u"3 new messages"_s);
        QCOMPARE(_fake.calls.first().body, u"Carl, Tom &amp; Jerry"_s);
    }

    // No notification while the window is active, nor when Settings turned them off.
    void quietWhenActiveOrTurnedOff()
    {
        startWith({ row(u"a"_s, u"Anna <anna@example.org>"_s, 10, true) }, 0);
        _window->show();
        _window->requestActivate();
        QTRY_VERIFY(_window->isActive());
        tickWithInbox({ row(u"n"_s, u"Nina <nina@example.org>"_s, 20, false) });
        QWindow other; // the user turns to another window
        other.show();
        other.requestActivate();
        QTRY_VERIFY(!_window->isActive());
        _settings->setNewMailNotifications(false);
        tickWithInbox({ row(u"m"_s, u"Mia <mia@example.org>"_s, 30, false),
            row(u"n"_s, u"Nina <nina@example.org>"_s, 20, false) });
        QTest::qWait(200);
        QVERIFY(_fake.calls.isEmpty());
    }

    // Signals are acted on only from the service's owner and for our own notifications.
    void signalsFromOthersOrForOtherNotificationsAreIgnored()
    {
        startWith({ row(u"a"_s, u"Anna <anna@example.org>"_s, 10, true) }, 0);
        tickWithInbox({ row(u"n"_s, u"Nina <nina@example.org>"_s, 20, false) });
        QTRY_COMPARE(_fake.calls.size(), 1);
        QSignalSpy activated(_notifier.get(), &DesktopNotifier::activated);

        QDBusConnection impostor = QDBusConnection::connectToBus(_address, u"impostor"_s);
        QVERIFY(impostor.isConnected());
        sendSignal(impostor, u"ActionInvoked"_s, { 42u, u"default"_s });
        sendSignal(*_service, u"ActionInvoked"_s, { 7u, u"default"_s }); // not ours
        sendSignal(*_service, u"ActionInvoked"_s, { 42u, u"other"_s }); // an action we never offered
        QTest::qWait(300);
        QCOMPARE(activated.count(), 0);
        QVERIFY(_state->reader()->selectedId().isEmpty());
        QDBusConnection::disconnectFromBus(u"impostor"_s);

        // Closed: its id means nothing any more.
        sendSignal(*_service, u"NotificationClosed"_s, { 42u, 2u });
        sendSignal(*_service, u"ActionInvoked"_s, { 42u, u"default"_s });
        QTest::qWait(300);
        QCOMPARE(activated.count(), 0);
    }

    // The unread count: the service's figure, moved at once by read marks,
    // in the title and on the launcher entry.
    void unreadCountFollowsReadMarks()
    {
        const MessageListItem a = row(u"a"_s, u"Anna <anna@example.org>"_s, 10, false);
        startWith({ a, row(u"b"_s, u"Bob <bob@example.org>"_s, 9, true) }, 3);
        QCOMPARE(_state->unreadCount(), 3);
        QCOMPARE(_state->inboxName(), u"Inbox, 3 unread"_s);
        QCOMPARE(_window->title(), u"Ondrel (3)"_s);
        QTRY_VERIFY(!_launcher.updates.isEmpty());
        QCOMPARE(_launcher.updates.last().first, u"application://ondrel-mail.desktop"_s);
        QCOMPARE(_launcher.updates.last().second.value(u"count"_s).toLongLong(), 3);
        QCOMPARE(_launcher.updates.last().second.value(u"count-visible"_s).toBool(), true);

        _state->reader()->setRead(a, true);
        _repo->readCalls.front()->answer();
        _repo->readCalls.pop_front();
        QCOMPARE(_state->unreadCount(), 2);
        QCOMPARE(_window->title(), u"Ondrel (2)"_s);
        QTRY_COMPARE(_launcher.updates.last().second.value(u"count"_s).toLongLong(), 2);

        // The service's next figure counts the mark itself.
        _state->refreshAll();
        while (!_repo->pageCalls.empty()) {
            _repo->pageCalls.front()->answer(page({}));
            _repo->pageCalls.pop_front();
        }
        MailAnalytics analytics;
        analytics.unread = 0;
        _repo->analyticsCalls.front()->answer(analytics);
        _repo->analyticsCalls.pop_front();
        QCOMPARE(_state->unreadCount(), 0);
        QCOMPARE(_window->title(), u"Ondrel"_s);
        QCOMPARE(_state->inboxName(), u"Inbox"_s);
        QTRY_COMPARE(_launcher.updates.last().second.value(u"count-visible"_s).toBool(), false);

        // New unread mail in a refresh asks for the service's figure again;
        // a refresh that brings nothing new does not.
        tickWithInbox({ a, row(u"b"_s, u"Bob <bob@example.org>"_s, 9, true) });
        QVERIFY(_repo->analyticsCalls.empty());
        tickWithInbox({ row(u"n"_s, u"Nina <nina@example.org>"_s, 11, false), a,
            row(u"b"_s, u"Bob <bob@example.org>"_s, 9, true) });
        QCOMPARE(_repo->analyticsCalls.size(), std::size_t(1));
        analytics.unread = 1;
        _repo->analyticsCalls.front()->answer(analytics);
        _repo->analyticsCalls.pop_front();
        QCOMPARE(_state->unreadCount(), 1);
        QCOMPARE(_window->title(), u"Ondrel (1)"_s);

        // Signed out: the workspace goes, and no count stays behind.
        _state.reset();
        QCOMPARE(_window->title(), u"Ondrel"_s);
    }
};

QTEST_MAIN(TestNewMailNotifications)
#include "test_new_mail_notifications.moc"
