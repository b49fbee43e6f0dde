#include "core/messages/mail_fill.h"
#include "core/messages/message_list_state.h"
#include "core/network/api_exceptions.h"
#include "core/stores/settings_store.h"
#include "core/ui/app_context.h"
#include "support/fake_mail_repository.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A page of `count` rows, one a day from `daysAgo` back.
MessagePage page(const QString &prefix, int count, int daysAgo, std::optional<QString> next)
{
    MessagePage result;
    for (int i = 0; i < count; ++i) {
        MessageListItem item;
        item.id = prefix + QString::number(i);
        item.fromAddress = u"Anna <anna@example.org>"_s;
        item.subject = u"Subject "_s + item.id;
        item.sentAt = QDateTime::currentDateTimeUtc().addDays(-(daysAgo + i));
        result.items.append(item);
    }
    result.nextCursor = std::move(next);
    return result;
}

} // namespace

class TestMailFill : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _profile;
    std::unique_ptr<QSettings> _preferences;
    std::unique_ptr<SettingsStore> _settings;
    std::unique_ptr<FakeMailRepository> _repo;
    std::unique_ptr<LocalMailStore> _store;
    std::unique_ptr<AppContext> _context;
    std::unique_ptr<MailFill> _fill;

    std::unique_ptr<MailFill> makeFill()
    {
        auto fill = std::make_unique<MailFill>();
        fill->setPace(0ms);
        fill->setContext(_context.get());
        fill->setLanguage(u"en"_s);
        return fill;
    }
    // The fill's next call, once it has made it.
    std::shared_ptr<Held<MessagePage>> nextCall()
    {
        if (!QTest::qWaitFor([&] { return !_repo->pageCalls.empty(); }, 5000))
            return nullptr;
        auto call = _repo->pageCalls.front();
        _repo->pageCalls.pop_front();
        return call;
    }

private slots:
    void init()
    {
        _profile = std::make_unique<QTemporaryDir>();
        _preferences = std::make_unique<QSettings>(_profile->filePath(u"prefs.ini"_s), QSettings::IniFormat);
        _settings = std::make_unique<SettingsStore>(*_preferences);
        _repo = std::make_unique<FakeMailRepository>();
        _store = LocalMailStore::open(_profile->path(), u"me@example.org"_s);
        QVERIFY(_store);
        _context = std::make_unique<AppContext>();
        _context->setRepository(_repo.get());
        _context->setSettings(_settings.get());
        _context->setMailStore(_store.get());
        _fill = makeFill();
    }
    void cleanup()
    {
        _fill.reset();
        _context.reset();
        _store.reset();
        _repo.reset();
    }

    // Page after page down to the service's last, each stored with where
    // the fill stands; a fill made later (the next start) goes on from there
    // and, once at the end, asks for nothing more.
    void fillsToTheEndAndGoesOnFromWhereItStood()
    {
        _fill->start();
        QVERIFY(_fill->active());
        auto first = nextCall();
        QVERIFY(first && !first->cursor);
        first->answer(page(u"a"_s, 30, 1, u"c1"_s));
        auto second = nextCall();
        QVERIFY(second);
        QCOMPARE(second->cursor, std::optional<QString>(u"c1"_s));
        QCOMPARE(_store->rowCount(LocalMailStore::inboxScope()), 30);
        QCOMPARE(_fill->statusText(), u"Saving mail for offline use: 30"_s);

        // The next start: a new fill over the same store.
        _fill = makeFill();
        _fill->start();
        auto resumed = nextCall();
        QVERIFY(resumed);
        QCOMPARE(resumed->cursor, std::optional<QString>(u"c1"_s));
        second->answer(page(u"stale"_s, 1, 2, u"x"_s)); // the call of the fill that is gone: dropped
        resumed->answer(page(u"b"_s, 10, 31, std::nullopt));
        QTRY_VERIFY(!_fill->active());
        QCOMPARE(_store->rowCount(LocalMailStore::inboxScope()), 40);
        QCOMPARE(_fill->statusText(), u"Saved for offline use: 40"_s);
        QVERIFY(_repo->pageCalls.empty());

        _fill = makeFill();
        _fill->start();
        QVERIFY(!_fill->active());
        QCOMPARE(_fill->statusText(), u"Saved for offline use: 40"_s);
        QTest::qWait(50);
        QVERIFY(_repo->pageCalls.empty());
    }

    // The fill stops once the stored rows reach back as far as Settings ask;
    // a longer time set later takes it further.
    void stopsAtTheDaysToKeep()
    {
        _settings->setOfflineDays(30);
        _fill->start();
        nextCall()->answer(page(u"a"_s, 20, 1, u"c1"_s)); // back to 20 days
        nextCall()->answer(page(u"b"_s, 20, 21, u"c2"_s)); // back to 40 days: far enough
        QTRY_VERIFY(!_fill->active());
        QTest::qWait(50);
        QVERIFY(_repo->pageCalls.empty());

        _settings->setOfflineDays(0); // all mail
        _fill->start();
        auto further = nextCall();
        QVERIFY(further);
        QCOMPARE(further->cursor, std::optional<QString>(u"c2"_s));
    }

    // While the list fetches, the fill waits; it goes on once the list is done.
    void holdsBackWhileTheListFetches()
    {
        MessageListState list;
        list.setContext(_context.get());
        list.setScope(true, std::nullopt);
        _fill->setList(&list);
        list.load(true);
        QCOMPARE(_repo->pageCalls.size(), std::size_t(1));
        auto listCall = _repo->pageCalls.front();
        _repo->pageCalls.pop_front();
        _fill->start();
        QTest::qWait(100);
        QVERIFY(_repo->pageCalls.empty());
        listCall->answer(page(u"l"_s, 5, 0, u"c1"_s));
        QVERIFY(nextCall());
    }

    // A failed page is asked for again (after a wait; none at this pace),
    // from the same cursor, and the line says the fill is paused meanwhile.
    void failedPagesAreAskedForAgain()
    {
        _fill->start();
        nextCall()->answer(page(u"a"_s, 5, 1, u"c1"_s));
        auto failing = nextCall();
        QVERIFY(failing);
        failing->fail(std::make_exception_ptr(ServerUnreachableException(u"http://127.0.0.1:9"_s)));
        auto again = nextCall();
        QVERIFY(again);
        QCOMPARE(again->cursor, std::optional<QString>(u"c1"_s));
        QVERIFY(_fill->waitingAfterFailure());
        QCOMPARE(_fill->statusText(), u"Saving mail for offline use is paused; trying again soon"_s);
        again->answer(page(u"b"_s, 5, 6, std::nullopt));
        QTRY_VERIFY(!_fill->active());
        QVERIFY(!_fill->waitingAfterFailure());
    }

    // Signed out while a page is on its way: the store is gone, and the
    // answer is written nowhere.
    void signOutDuringAPageEndsTheFill()
    {
        _fill->start();
        auto call = nextCall();
        QVERIFY(call);
        _context->setMailStore(nullptr);
        _store.reset();
        call->answer(page(u"a"_s, 5, 1, u"c1"_s));
        QTRY_VERIFY(!_fill->active());
        QTest::qWait(50);
        QVERIFY(_repo->pageCalls.empty());
        QCOMPARE(_fill->statusText(), QString());
    }

    void retryDelay_data()
    {
        QTest::addColumn<bool>("rateLimited");
        QTest::addColumn<int>("retryAfter"); // -1: none given
        QTest::addColumn<int>("failures");
        QTest::addColumn<qint64>("expectedMs");
        QTest::newRow("first failure") << false << -1 << 1 << qint64(2000);
        QTest::newRow("third failure") << false << -1 << 3 << qint64(8000);
        QTest::newRow("many failures, capped") << false << -1 << 40 << qint64(300000);
        QTest::newRow("429 with retry-after") << true << 7 << 5 << qint64(7000);
        QTest::newRow("429 asking for an hour, capped") << true << 3600 << 1 << qint64(300000);
        QTest::newRow("429 without retry-after") << true << -1 << 2 << qint64(4000);
    }

    void retryDelay()
    {
        QFETCH(bool, rateLimited);
        QFETCH(int, retryAfter);
        QFETCH(int, failures);
        QFETCH(qint64, expectedMs);
        const std::exception_ptr failure = rateLimited
            ? std::make_exception_ptr(RateLimitedException(
                u"slow down"_s, retryAfter < 0 ? std::nullopt : std::optional<int>(retryAfter)))
            : std::make_exception_ptr(ServerUnreachableException(u"http://127.0.0.1:9"_s));
        QCOMPARE(qint64(MailFill::retryDelay(failure, failures).count()), expectedMs);
    }
};

QTEST_MAIN(TestMailFill)
#include "test_mail_fill.moc"
