/*
 * Drives AccountsScreenState by hand through a fake repository that keeps reads, deletes and
 * credential calls open until the test answers or fails them. A slot calls open(), which starts
 * the first read, then usually answerRead() to put mailboxes on screen, and goes on to polling,
 * deleting, repairing or adding. Answers arrive inside the test's own calls, so their effects are
 * checked on the next lines; only the poll timer needs the event loop. The screen uses the context
 * and the context uses the repository, which fixes the order of building and teardown.
 */
#include "core/network/api_exceptions.h"
#include "core/ui/app_context.h"
#include "features/accounts/accounts_screen.h"
#include "support/fake_mail_repository.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// QTest's data tables carry values as QVariant, so both types are declared as metatypes before
// addColumn and QFETCH name them.
Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(MailAccount)

namespace {

MailAccount mailbox(const QString &id, const QString &status, const QString &provider = u"gmail"_s,
    const QString &displayName = QString())
{
    MailAccount account;
    account.id = id;
    account.emailAddress = id + u"@example.org"_s;
    account.displayName = displayName;
    account.provider = provider;
    account.status = status;
    return account;
}

// Looks at direct children only, so it counts the timers that the screen itself owns; a second
// poll timer left beside the first would show up here.
QList<QTimer *> timersOf(const QObject &object)
{
    return object.findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
}

} // namespace

// The accounts screen's state against a repository whose answers the test gives.
class TestAccountsScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeMailRepository> _repository;
    std::unique_ptr<AppContext> _context;
    std::unique_ptr<AccountsScreenState> _screen;

    void open(std::chrono::milliseconds interval = AccountsScreenState::defaultPollInterval)
    {
        // Built as the workspace builds it: the context handed in after construction.
        _screen = std::make_unique<AccountsScreenState>();
        // The interval goes in first because handing over the context already starts the first
        // read.
        _screen->setPollInterval(interval);
        _screen->setContext(_context.get());
    }

    // Answers the oldest open read of the list.
    void answerRead(const QList<MailAccount> &accounts)
    {
        // front() on an empty queue is undefined, so this check has to come first.
        QVERIFY(!_repository->accountCalls.empty());
        auto call = _repository->accountCalls.front();
        _repository->accountCalls.pop_front();
        call->answer(accounts);
    }

    const AccountCard &card(int index) const { return _screen->cards().at(index); }

private slots:
    // QTest runs init() and cleanup() around each slot and around each row of a data table, so no
    // calls, cards or timers carry over.
    void init()
    {
        _repository = std::make_unique<FakeMailRepository>();
        _context = std::make_unique<AppContext>();
        _context->setRepository(_repository.get());
    }

    void cleanup()
    {
        // The screen goes first because it was given a plain pointer to the context, which in turn
        // was given one to the repository.
        _screen.reset();
        _context.reset();
        _repository.reset();
    }

    void bodyFollowsTheReads()
    {
        open();
        QCOMPARE(_repository->accountCalls.size(), size_t(1));
        QCOMPARE(_screen->bodyState(), AccountsScreenState::BodyState::Loading);
        _repository->accountCalls.front()->fail(
            std::make_exception_ptr(ServerUnreachableException(u"http://127.0.0.1:9"_s)));
        _repository->accountCalls.pop_front();
        QCOMPARE(_screen->bodyState(), AccountsScreenState::BodyState::Error);
        QCOMPARE(_screen->errorText(), u"Can't reach the server (http://127.0.0.1:9)."_s);
        QVERIFY(!_screen->loading());

        // Nothing has been read successfully yet, so the retry replaces the error with Loading. An
        // empty answer counts as success: it gives Empty and clears the error text.
        _screen->load(true);
        QCOMPARE(_screen->bodyState(), AccountsScreenState::BodyState::Loading);
        answerRead({});
        QCOMPARE(_screen->bodyState(), AccountsScreenState::BodyState::Empty);
        QCOMPARE(_screen->errorText(), QString());

        // A later read with spinner keeps the list on screen.
        _screen->load(true);
        QCOMPARE(_screen->bodyState(), AccountsScreenState::BodyState::Empty);
        answerRead({ mailbox(u"a"_s, u"ok"_s) });
        QCOMPARE(_screen->bodyState(), AccountsScreenState::BodyState::List);

        // A failed later read keeps the list and shows the banner.
        _screen->load(true);
        _repository->accountCalls.front()->fail(
            std::make_exception_ptr(ApiException(500, u"Service broke"_s)));
        _repository->accountCalls.pop_front();
        QCOMPARE(_screen->bodyState(), AccountsScreenState::BodyState::List);
        QCOMPARE(_screen->errorText(), u"Service broke"_s);
        QCOMPARE(_screen->cards().size(), 1);
        _screen->dismissError();
        QCOMPARE(_screen->errorText(), QString());

        // A rate limit during a read is shown with its own text, unlike one during a repair, which
        // leaves the error text empty.
        _screen->load(false);
        _repository->accountCalls.front()->fail(
            std::make_exception_ptr(RateLimitedException(u"Too many"_s, 5)));
        _repository->accountCalls.pop_front();
        QCOMPARE(_screen->errorText(), u"Too many"_s);
    }

    void cardsTellTheMailboxes_data()
    {
        QTest::addColumn<MailAccount>("account");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("secondLine");
        QTest::addColumn<QString>("statusLabel");
        QTest::addColumn<QString>("explanation");

        MailAccount named = mailbox(u"anna"_s, u"ok"_s, u"gmail"_s, u"Anna"_s);
        QTest::newRow("display name and never synced")
            << named << u"Anna"_s << u"anna@example.org · Gmail · Last synced: never"_s << u"Connected"_s
            << QString();
        // The provider is custom as in the row for dana below, but the address ends in yandex.ru,
        // so the card says Yandex where the other says IMAP.
        MailAccount unnamed = mailbox(u"bob"_s, u"connecting"_s, u"custom"_s);
        unnamed.emailAddress = u"bob@yandex.ru"_s;
        QTest::newRow("empty display name: address as title, left out below")
            << unnamed << u"bob@yandex.ru"_s << u"Yandex · Last synced: never"_s << u"Connecting…"_s
            << QString();
        MailAccount failing = mailbox(u"carl"_s, u"auth_error"_s, u"outlook"_s);
        failing.lastSyncError = u"LOGIN failed"_s;
        QTest::newRow("auth error with the service's text")
            << failing << u"carl@example.org"_s << u"Outlook · Last synced: never"_s
            << u"Authentication error"_s << u"LOGIN failed"_s;
        // With no sync error stored, the explanation falls back to the status label, so the same
        // words are expected twice.
        MailAccount bare = mailbox(u"dana"_s, u"auth_error"_s, u"custom"_s);
        QTest::newRow("auth error without text")
            << bare << u"dana@example.org"_s << u"IMAP · Last synced: never"_s << u"Authentication error"_s
            << u"Authentication error"_s;
        MailAccount mailru = mailbox(u"egor"_s, u"auth_error"_s, u"mailru"_s);
        // A stored sync error must not displace the Mail.ru help text, although it is what the
        // Outlook row shows.
        mailru.lastSyncError = u"ignored"_s;
        QTest::newRow("Mail.ru auth error shows the help text")
            << mailru << u"egor@example.org"_s << u"Mail.ru · Last synced: never"_s
            << u"Authentication error"_s
            << u"Mail.ru rejects normal passwords. Enable IMAP/SMTP access, create a password for external "
               u"applications in Mail.ru security settings, and paste it here."_s;
        QTest::newRow("unknown status reads as disabled")
            << mailbox(u"fay"_s, u"paused"_s) << u"fay@example.org"_s << u"Gmail · Last synced: never"_s
            << u"Disabled"_s << QString();
    }

    void cardsTellTheMailboxes()
    {
        QFETCH(MailAccount, account);
        QFETCH(QString, title);
        QFETCH(QString, secondLine);
        QFETCH(QString, statusLabel);
        QFETCH(QString, explanation);
        open();
        answerRead({ account });
        const AccountCard &shown = card(0);
        QCOMPARE(shown.title, title);
        QCOMPARE(shown.secondLine, secondLine);
        QCOMPARE(shown.statusLabel, statusLabel);
        QCOMPARE(shown.explanation, explanation);
    }

    void statusColours()
    {
        open();
        // The values are in ARGB order: 0xFF2E9E5B is an opaque #2e9e5b.
        QCOMPARE(_screen->_statusColor(u"ok"_s), QColor::fromRgba(0xFF2E9E5B));
        QCOMPARE(_screen->_statusColor(u"connecting"_s), QColor::fromRgba(0xFFE0A000));
        QVERIFY(_screen->_statusColor(u"auth_error"_s) != _screen->_statusColor(u"disabled"_s));
        QCOMPARE(_screen->_statusColor(u"whatever"_s), _screen->_statusColor(u"disabled"_s));
    }

    void lastSyncedTime()
    {
        open();
        MailAccount account = mailbox(u"a"_s, u"ok"_s);
        // A whole day back lands on yesterday's date at any hour; going back a few hours would do
        // so only shortly after midnight.
        account.lastSyncedAt = QDateTime::currentDateTime().addDays(-1);
        answerRead({ account });
        QCOMPARE(card(0).secondLine, u"Gmail · Last synced: Yesterday"_s);
    }

    void pollingRunsOnlyWhileConnecting()
    {
        open();
        answerRead({ mailbox(u"a"_s, u"ok"_s) });
        QVERIFY(!_screen->polling());
        QCOMPARE(timersOf(*_screen).size(), 0);

        _screen->load(false);
        // One connecting mailbox is enough to start polling, even beside one that is already
        // connected.
        answerRead({ mailbox(u"a"_s, u"ok"_s), mailbox(u"b"_s, u"connecting"_s) });
        QVERIFY(_screen->polling());
        QCOMPARE(_screen->pollTimer()->interval(), 5000);
        QVERIFY(_screen->pollTimer()->isActive());
        const QTimer *first = _screen->pollTimer();

        // Another read with a connecting mailbox keeps the one timer.
        _screen->load(false);
        answerRead({ mailbox(u"b"_s, u"connecting"_s) });
        QCOMPARE(_screen->pollTimer(), first);
        QCOMPARE(timersOf(*_screen).size(), 1);

        // A failed read does not stop polling.
        _screen->load(false);
        _repository->accountCalls.front()->fail(std::make_exception_ptr(ApiException(503, u"busy"_s)));
        _repository->accountCalls.pop_front();
        QVERIFY(_screen->polling());

        _screen->load(false);
        answerRead({ mailbox(u"b"_s, u"auth_error"_s) });
        QVERIFY(!_screen->polling());
        // No event loop runs before this count, so the timer has to leave the screen's children at
        // once; deleteLater() alone would still leave it to be found.
        QCOMPARE(timersOf(*_screen).size(), 0);
    }

    void pollTicksReadWithoutSpinner()
    {
        // While no answer is given, each tick leaves another open read in the queue, so the two
        // reads needed below pile up within a few intervals.
        open(20ms);
        answerRead({ mailbox(u"b"_s, u"connecting"_s) });
        QTRY_VERIFY(!_repository->accountCalls.empty());
        QVERIFY(!_screen->loading());
        // Reads overlap when the service is slow: the last to finish decides.
        QTRY_VERIFY(_repository->accountCalls.size() >= 2);
        auto older = _repository->accountCalls[0];
        auto newer = _repository->accountCalls[1];
        _repository->accountCalls.clear();
        // The answers come in reverse order and differ in both checked values: the newer read
        // would leave two cards and polling on, the older one leaves one card and polling off.
        newer->answer({ mailbox(u"b"_s, u"connecting"_s), mailbox(u"c"_s, u"connecting"_s) });
        older->answer({ mailbox(u"b"_s, u"ok"_s) });
        QCOMPARE(_screen->cards().size(), 1);
        QVERIFY(!_screen->polling());
        const size_t reads = _repository->accountCalls.size();
        // 80 ms is four intervals of 20 ms, so a timer still running would have added reads by
        // then.
        QTest::qWait(80);
        QCOMPARE(_repository->accountCalls.size(), reads);
    }

    void closingTheScreenStopsPolling()
    {
        open(20ms);
        answerRead({ mailbox(u"b"_s, u"connecting"_s) });
        QTRY_VERIFY(!_repository->accountCalls.empty());
        // Held here so that the read can still be answered after the queue is cleared and the
        // screen is gone.
        auto pending = _repository->accountCalls.front();
        _repository->accountCalls.clear();
        _screen.reset();
        QTest::qWait(80);
        QVERIFY(_repository->accountCalls.empty());
        pending->answer({}); // the read that outlived the screen changes nothing
    }

    void deleteMarksTheCardAndReloads()
    {
        open();
        answerRead({ mailbox(u"a"_s, u"ok"_s), mailbox(u"b"_s, u"ok"_s) });
        QCOMPARE(_screen->deleteQuestion(u"b"_s), u"Synced messages for b@example.org will be deleted."_s);
        _screen->deleteAccount(u"b"_s);
        QCOMPARE(_repository->deleteCalls.size(), size_t(1));
        QCOMPARE(_repository->deleteCalls.front()->argument, u"b"_s);
        QCOMPARE(_screen->busyAccountId(), u"b"_s);
        QVERIFY(!card(0).busy);
        QVERIFY(card(1).busy);

        _repository->deleteCalls.front()->answer();
        QCOMPARE(_repository->accountCalls.size(), size_t(1));
        QVERIFY(!_screen->loading()); // the reload shows no spinner
        // The mark outlasts the delete itself and goes only with the reload's answer, so the card
        // of the deleted mailbox does not turn idle while it is still on screen.
        QCOMPARE(_screen->busyAccountId(), u"b"_s);
        answerRead({ mailbox(u"a"_s, u"ok"_s) });
        QCOMPARE(_screen->busyAccountId(), QString());
        QCOMPARE(_screen->cards().size(), 1);
    }

    void failedChangesShowTheirError_data()
    {
        QTest::addColumn<bool>("repair");
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("message");
        // One exception serves both kinds of change because their wording differs: a failed
        // disconnect reads like a failed list read, a failed repair names the Ondrel server.
        const auto unreachable = std::make_exception_ptr(ServerUnreachableException(u"http://10.0.0.1:8"_s));
        QTest::newRow("disconnect, unreachable")
            << false << unreachable << u"Can't reach the server (http://10.0.0.1:8)."_s;
        QTest::newRow("disconnect, service error")
            << false << std::make_exception_ptr(ApiException(404, u"Not found"_s)) << u"Not found"_s;
        QTest::newRow("repair, unreachable names the server")
            << true << unreachable << u"Cannot reach the Ondrel server at http://10.0.0.1:8"_s;
        QTest::newRow("repair, service error")
            << true << std::make_exception_ptr(ApiException(400, u"IMAP login failed"_s))
            << u"IMAP login failed"_s;
        // Only the text is held back: the shared checks still require the busy mark to be cleared
        // and the list to stay.
        QTest::newRow("repair, rate limit is not shown")
            << true << std::make_exception_ptr(RateLimitedException(u"slow"_s, 3)) << QString();
    }

    void failedChangesShowTheirError()
    {
        QFETCH(bool, repair);
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, message);
        open();
        answerRead({ mailbox(u"a"_s, u"auth_error"_s) });
        if (repair) {
            _screen->repair(u"a"_s, u"pw"_s);
            _repository->credentialCalls.front()->fail(failure);
        } else {
            _screen->deleteAccount(u"a"_s);
            _repository->deleteCalls.front()->fail(failure);
        }
        QCOMPARE(_screen->errorText(), message);
        QCOMPARE(_screen->busyAccountId(), QString());
        QCOMPARE(_screen->bodyState(), AccountsScreenState::BodyState::List);
        // A successful change reloads the list; after a failure no new read may be open.
        QVERIFY(_repository->accountCalls.empty());
    }

    void repairSendsThePasswordAsTyped()
    {
        open();
        answerRead({ mailbox(u"a"_s, u"auth_error"_s, u"mailru"_s) });
        QVERIFY(_screen->isMailru(u"a"_s));
        // Blank or empty passwords send nothing, but one with other characters keeps its outer
        // spaces: " app pass " has to arrive unchanged.
        _screen->repair(u"a"_s, u"   "_s);
        _screen->repair(u"a"_s, QString());
        QVERIFY(_repository->credentialCalls.empty());

        _screen->repair(u"a"_s, u" app pass "_s);
        QCOMPARE(_repository->credentialCalls.size(), size_t(1));
        QCOMPARE(_repository->credentialCalls.front()->argument, u"a"_s);
        QCOMPARE(_repository->credentialPasswords.front(), u" app pass "_s);
        QCOMPARE(_screen->busyAccountId(), u"a"_s);
        _repository->credentialCalls.front()->answer();
        // The successful repair started this read by itself. Its answer takes off the busy mark,
        // and the connecting status starts polling.
        answerRead({ mailbox(u"a"_s, u"connecting"_s, u"mailru"_s) });
        QCOMPARE(_screen->busyAccountId(), QString());
        QVERIFY(_screen->polling());
    }

    void theBusyMarkMovesAndTheFirstToFinishClearsIt()
    {
        open();
        answerRead({ mailbox(u"a"_s, u"ok"_s), mailbox(u"b"_s, u"auth_error"_s) });
        // The screen holds one busy id for all changes. With a's delete and b's repair both open
        // it reads b, and a's failure then empties it although b's repair has not been answered.
        _screen->deleteAccount(u"a"_s);
        _screen->repair(u"b"_s, u"pw"_s);
        QCOMPARE(_screen->busyAccountId(), u"b"_s);
        _repository->deleteCalls.front()->fail(std::make_exception_ptr(ApiException(500, u"x"_s)));
        QCOMPARE(_screen->busyAccountId(), QString());
    }

    void addedMailboxNoticeAndReload()
    {
        open();
        answerRead({});
        QSignalSpy requested(_screen.get(), &AccountsScreenState::addAccountRequested);
        // The request goes out as a signal carrying the provider id. A separate accountAdded()
        // call, given the new address, returns the notice and starts a reload, this time with the
        // spinner.
        _screen->addAccount(u"yahoo"_s);
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.front().front().toString(), u"yahoo"_s);
        QCOMPARE(_screen->accountAdded(u"new@yahoo.com"_s),
            u"new@yahoo.com connected — the first sync is starting."_s);
        QVERIFY(_screen->loading());
        answerRead({ mailbox(u"new"_s, u"connecting"_s, u"custom"_s) });
        QVERIFY(_screen->polling());
    }
};

QTEST_MAIN(TestAccountsScreen)
#include "test_accounts_screen.moc"
