/*
 * Drives the mail window's state object against a fake repository and checks what the list,
 * reader, navigation and summary show afterwards. The fake queues requests by kind; a test takes
 * one from its queue and answers or fails it by hand, so the order of answers is chosen by the
 * test and their effects can be checked on the next line. The fixture is rebuilt around each test
 * run: repository, context, then state, which a test starts with begin(). Further tests put a real
 * on-disk store behind the list, and compare the list model's notifications with a mirror built
 * from them alone.
 */
#include "core/network/api_exceptions.h"
#include "core/stores/local_mail_store.h"
#include "support/fake_mail_repository.h"
#include "support/fake_url_launcher.h"
#include "workspace/mail_shell_state.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Builds a list row whose texts follow from its id, so row("b") has the subject "Subject b" and
// can be searched for. The time counts back from a fixed noon, so a larger minutesAgo means an
// older row: 60 gives 11:00 UTC. Rows made without it share one time, so a test that depends on
// date order has to pass different values.
MessageListItem row(const QString &id, bool read = true, qint64 minutesAgo = 0)
{
    MessageListItem item;
    item.id = id;
    item.fromAddress = u"Anna <anna@example.org>"_s;
    item.subject = u"Subject "_s + id;
    item.isRead = read;
    // A fixed UTC moment instead of the current time keeps date order the same on any machine and
    // in any time zone.
    item.sentAt = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC).addSecs(-60 * minutesAgo);
    return item;
}

MailAccount account(const QString &id)
{
    MailAccount result;
    result.id = id;
    result.emailAddress = id + u"@example.org"_s;
    return result;
}

MailFolder folder(const QString &id, const QString &name, qint64 unread = 0)
{
    MailFolder result;
    result.id = id;
    result.displayName = name;
    result.unreadCount = unread;
    return result;
}

// One answer of the paged list. Without a next cursor it is the last page, and a test that wants
// to scroll further must pass one.
MessagePage page(QList<MessageListItem> items, std::optional<QString> next = std::nullopt)
{
    MessagePage result;
    result.items = std::move(items);
    result.nextCursor = std::move(next);
    return result;
}

// Reduces rows to their ids, so a comparison checks membership and order together while the other
// fields are checked separately where they matter.
QStringList ids(const QList<MessageListItem> &items)
{
    QStringList result;
    for (const auto &item : items)
        result.append(item.id);
    return result;
}

// Rows "0".."n-1" picked by a pattern: a list of ids, "x3" for a row of
// id 3 whose read state differs from the plain one.
QList<MessageListItem> rowsOf(const QStringList &pattern)
{
    QList<MessageListItem> result;
    for (const QString &id : pattern)
        result.append(id.startsWith(u'x') ? row(id.mid(1), false) : row(id, true));
    return result;
}

// Ids from "from" up to but not including "to". With a step of 3, range(0, 94, 3) gives "0", "3"
// up to "93", which is 32 ids.
QStringList range(int from, int to, int step = 1)
{
    QStringList result;
    for (int i = from; i < to; i += step)
        result.append(QString::number(i));
    return result;
}

// A copy of the model's rows kept only from its notifications: it ends equal
// to the model only when every notification said what really changed.
struct ModelMirror
{
    // Starts as a copy of the model's rows and is afterwards changed from the signal handlers
    // alone. Comparing it with the model therefore tests the notifications, not the model's
    // contents.
    QList<MessageListItem> rows;
    int resets = 0;
    int runs = 0; // inserted and removed runs
    int changed = 0; // rows reported changed
    int rekeyed = 0; // of those, rows that became another row

    // The handlers capture this and are connected without a context object, so they stay connected
    // for as long as the model lives. The mirror must stay at its address and must still exist
    // whenever the model changes; a copy of it would receive nothing.
    explicit ModelMirror(MessageListModel &model)
        : rows(model.items())
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
            [this, &model](const QModelIndex &, int first, int last) {
                // Inserting in ascending order puts the rows at the indexes the signal named. The
                // texts are read from the model at once, because a later run in the same update
                // may shift these indexes again.
                for (int i = first; i <= last; ++i)
                    rows.insert(i, model.items()[i]);
                ++runs;
            });
        QObject::connect(
            &model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex &, int first, int last) {
                // Both ends of the reported range are included, hence the + 1: first 40 and last
                // 44 remove five rows.
                rows.remove(first, last - first + 1);
                ++runs;
            });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
            [this, &model](const QModelIndex &from, const QModelIndex &to) {
                for (int i = from.row(); i <= to.row(); ++i) {
                    // The id has to be compared before the next statement overwrites the mirrored
                    // row. A changed row must keep its id; a different id here means that a
                    // removal and an insertion were reported as a mere change.
                    rekeyed += rows[i].id != model.items()[i].id;
                    rows[i] = model.items()[i];
                    ++changed;
                }
            });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this, &model] {
            rows = model.items();
            ++resets;
        });
    }
};

} // namespace

// Qt Test calls the private slots as tests, with init() before and cleanup() after each run, and
// once per data row where a slot has a matching _data slot. The helpers above the slots are plain
// methods, so they are not run as tests themselves.
class TestMailShellState : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeMailRepository> _repo;
    // Holds a plain pointer to the repository, and the state holds one to this context. The
    // declaration order matches that: members are destroyed in reverse, so the state goes first.
    std::unique_ptr<AppContext> _context;
    std::unique_ptr<MailShellState> _state;

    // The ids the list shows for a search text (the other filters kept).
    QStringList search(const QString &query)
    {
        // Starts from the current filter so that the category, tab, order and account choices
        // survive. The visible rows are read straight after setFilter(), which relies on the list
        // being filtered again within that call.
        MailListFilter filter = _state->list()->filter();
        filter.query = query;
        _state->list()->setFilter(filter);
        return ids(_state->list()->visibleModel()->items());
    }

    // Started state with the first page answered.
    void startWith(QList<MessageListItem> first, std::optional<QString> next = u"c1"_s)
    {
        // begin() also sends an account and an analytics request. Both stay unanswered here, so a
        // test that counts those calls has to allow for them.
        _state->begin();
        QCOMPARE(_repo->pageCalls.size(), std::size_t(1));
        _repo->pageCalls.front()->answer(page(std::move(first), std::move(next)));
        // Taking the answered call out leaves the page queue empty. Tests can then treat the next
        // page request as front(), and an empty queue as proof that nothing was asked.
        _repo->pageCalls.pop_front();
    }

private slots:
    // Order matters here: the repository is in the context before the state receives it, and both
    // long intervals are set before setContext(). With an hour between ticks, neither polling nor
    // the background fill adds requests to the queues that the tests count.
    void init()
    {
        _repo = std::make_unique<FakeMailRepository>();
        // Built as the window builds it: a context handed in, here with a fake repository.
        _context = std::make_unique<AppContext>();
        _context->setRepository(_repo.get());
        _state = std::make_unique<MailShellState>();
        _state->setPollInterval(1h);
        _state->fill()->setPace(1h); // the background fill asks nothing here (see test_mail_fill)
        _state->setContext(_context.get());
    }
    // Tears down against the direction of use: the state still points to the context, and the
    // context to the repository. Resetting the repository first would leave the other two with a
    // dangling pointer while they are being destroyed.
    void cleanup()
    {
        _state.reset();
        _context.reset();
        _repo.reset();
    }

    // The accounts, the first page and the analytics are requested side by side, so the list does
    // not wait for the accounts to arrive. The first page is the inbox without a cursor, and the
    // cursor in its answer is kept for the next page.
    void startUpLoadsAllThreeAtOnce()
    {
        _state->begin();
        QCOMPARE(_repo->accountCalls.size(), std::size_t(1));
        QCOMPARE(_repo->pageCalls.size(), std::size_t(1));
        QCOMPARE(_repo->analyticsCalls.size(), std::size_t(1));
        QCOMPARE(_repo->pageCalls.front()->argument, u"inbox"_s);
        QVERIFY(!_repo->pageCalls.front()->cursor);
        QVERIFY(_state->list()->loading());
        _repo->pageCalls.front()->answer(page({ row(u"a"_s), row(u"b"_s) }, u"c1"_s));
        QVERIFY(!_state->list()->loading());
        QCOMPARE(ids(_state->list()->messages()), QStringList({ u"a"_s, u"b"_s }));
        QCOMPARE(_state->list()->cursor(), std::optional<QString>(u"c1"_s));
        // Every applied page is followed by an analytics load.
        QCOMPARE(_repo->analyticsCalls.size(), std::size_t(2));
    }

    // A page is merged by id, not simply appended. Loaded are a and b; the next page brings b and
    // c, and the list becomes a, b, c with b's new read state at its old index 1. A page without a
    // cursor ends the paging.
    void nextPageMergesById()
    {
        startWith({ row(u"a"_s), row(u"b"_s, false) });
        _state->list()->onScroll(900, 1000); // 100 px before the end
        QCOMPARE(_repo->pageCalls.size(), std::size_t(1));
        QCOMPARE(_repo->pageCalls.front()->cursor, std::optional<QString>(u"c1"_s));
        // The request sent by the previous scroll is still unanswered, so reaching the very end
        // sends no second one. Otherwise the same cursor would be asked for twice.
        _state->list()->onScroll(1000, 1000); // one page at a time
        QCOMPARE(_repo->pageCalls.size(), std::size_t(1));
        MessageListItem b = row(u"b"_s, true);
        _repo->pageCalls.front()->answer(page({ b, row(u"c"_s) }, std::nullopt));
        QCOMPARE(ids(_state->list()->messages()), QStringList({ u"a"_s, u"b"_s, u"c"_s }));
        QVERIFY(_state->list()->messages()[1].isRead); // replaced in its old place
        QVERIFY(!_state->list()->cursor());
        _repo->pageCalls.pop_front();
        _state->list()->onScroll(1000, 1000); // no cursor, no request
        QVERIFY(_repo->pageCalls.empty());
    }

    // With a store, the first load shows the stored rows at once; the page
    // then merges into them and is stored; a failed page leaves them shown.
    void firstLoadStartsFromTheStore()
    {
        QTemporaryDir profile;
        // The store is declared after the temporary folder and so is destroyed before it, which
        // closes its files before the folder is removed.
        auto store = LocalMailStore::open(profile.path(), u"me@example.org"_s);
        QVERIFY(store);
        // Stored with the older row first: old is 60 minutes back, a is 30. The list must still
        // show a before old, so the order comes from the times and not from the order of storing.
        QVERIFY(store->putRows(
            LocalMailStore::inboxScope(), { row(u"old"_s, true, 60), row(u"a"_s, false, 30) }));
        _context->setMailStore(store.get());

        _state->begin();
        QVERIFY(_state->list()->loading());
        QCOMPARE(ids(_state->list()->messages()), QStringList({ u"a"_s, u"old"_s }));
        QCOMPARE(_state->list()->visibleModel()->count(), 2);
        // The page overlaps the stored rows in a, which now counts as read. The new row is the
        // most recent, so the merged order is new, a, old, and the same three rows must be found
        // in the store.
        _repo->pageCalls.front()->answer(page({ row(u"new"_s, false), row(u"a"_s, true, 30) }, u"c1"_s));
        _repo->pageCalls.pop_front();
        QVERIFY(!_state->list()->loading());
        QCOMPARE(ids(_state->list()->messages()), QStringList({ u"new"_s, u"a"_s, u"old"_s }));
        QVERIFY(_state->list()->messages()[1].isRead);
        QCOMPARE(_state->list()->cursor(), std::optional<QString>(u"c1"_s));
        const QList<MessageListItem> stored = store->rows(LocalMailStore::inboxScope(), 10);
        QCOMPARE(ids(stored), QStringList({ u"new"_s, u"a"_s, u"old"_s }));
        QVERIFY(stored[1].isRead);

        // Opened again while the service cannot be reached: the stored rows stay.
        _state->list()->load(true);
        // The rows are back before any answer has come, because this load too is served from the
        // store first. That is what remains on screen when the request then fails.
        QCOMPARE(_state->list()->messages().size(), 3);
        _repo->pageCalls.front()->fail(
            std::make_exception_ptr(ServerUnreachableException(u"http://127.0.0.1:9"_s)));
        _repo->pageCalls.pop_front();
        QVERIFY(!_state->list()->loading());
        QVERIFY(_state->list()->hasError());
        QCOMPARE(_state->list()->error(), u"Offline — showing stored mail"_s);
        QCOMPARE(_state->list()->visibleModel()->count(), 3);
        // A load that failed has no place to continue from. Keeping the earlier c1 would let
        // scrolling page on from a position that belongs to a previous load.
        QVERIFY(!_state->list()->cursor());

        // Retry: the page merges into the stored rows and paging starts there.
        _state->list()->refreshNow();
        _repo->pageCalls.front()->answer(page({ row(u"newer"_s, false) }, u"c2"_s));
        _repo->pageCalls.pop_front();
        QVERIFY(!_state->list()->hasError());
        QCOMPARE(ids(_state->list()->messages()), QStringList({ u"newer"_s, u"new"_s, u"a"_s, u"old"_s }));
        QCOMPARE(_state->list()->cursor(), std::optional<QString>(u"c2"_s));
        // The context outlives this test's local store until cleanup(), so the pointer is taken
        // back before the store goes out of scope.
        _context->setMailStore(nullptr);
    }

    // With a store, a search, a narrower choice and another order look
    // through every stored row of the scope, loaded or not, and the menu
    // counts them.
    void searchAndChoicesSeeEveryStoredRow()
    {
        QTemporaryDir profile;
        auto store = LocalMailStore::open(profile.path(), u"me@example.org"_s);
        QVERIFY(store);
        QList<MessageListItem> stored;
        // Row s0 is the newest and s699 the oldest. Every third row is a finance invoice: 0, 3 up
        // to 699, which makes 234, and leaves 466 primary rows. Odd rows are unread, which makes
        // 350. The counts further down all follow from these three patterns.
        for (int i = 0; i < 700; ++i) {
            MessageListItem item = row(u"s"_s + QString::number(i), i % 2 == 0, 100 + i);
            item.subject = i % 3 == 0 ? u"Invoice "_s + QString::number(i) : u"Hello "_s + QString::number(i);
            item.category = i % 3 == 0 ? u"finance"_s : u"primary"_s;
            stored.append(item);
        }
        QVERIFY(store->putRows(LocalMailStore::inboxScope(), stored));
        _context->setMailStore(store.get());
        _state->begin();
        _repo->pageCalls.front()->answer(page({ row(u"new"_s, false) }, u"c1"_s));
        _repo->pageCalls.pop_front();
        MessageListState *list = _state->list();
        // The list takes a first portion from the store and adds the row from the page. The other
        // stored rows are not loaded, and the searches below must find them all the same.
        QCOMPARE(list->loadedCount(), MessageListState::storedRowsShown + 1);

        // 234 stored invoices; the first 300 loaded rows hold only 100.
        list->setQuery(u"INVOICE"_s);
        // The query is in capitals while the subjects say "Invoice", so this also checks that
        // letter case is ignored.
        QCOMPARE(list->visibleCount(), 234);
        QCOMPARE(list->visibleModel()->items().last().id, u"s699"_s);
        // A stored row never loaded opens like any other, with its actions.
        _state->reader()->selectRow(233);
        QVERIFY(_state->reader()->hasSelectedItem());
        QCOMPARE(_state->reader()->selectedItem()->id, u"s699"_s);
        _repo->messageCalls.clear();
        // Both words must hold: "nvo" matches inside "Invoice", and is:unread keeps the odd rows.
        // Multiples of 3 that are odd are 3, 9, 15 up to 699, which makes 117.
        list->setQuery(u"nvo is:unread"_s); // i % 6 == 3
        QCOMPARE(list->visibleCount(), 117);

        // Past the first stored rows that pass, scrolling shows the next ones
        // before it asks the service for a page.
        list->setQuery(QString());
        list->setCategory(u"primary"_s);
        QCOMPARE(list->visibleCount(), MessageListState::storedRowsShown);
        // The first scroll takes the count from the first portion to 467 out of the store, without
        // a request. Only when the store has nothing more to show does the second scroll ask for a
        // page.
        list->onScroll(1000, 1000);
        QCOMPARE(list->visibleCount(), 467); // 466 stored, and "new"
        QVERIFY(_repo->pageCalls.empty());
        list->onScroll(1000, 1000);
        QCOMPARE(_repo->pageCalls.size(), std::size_t(1));
        _repo->pageCalls.front()->answer(page({}, std::nullopt));
        _repo->pageCalls.pop_front();

        // The oldest first: the oldest stored row, not the oldest loaded one.
        list->setCategory(u"all"_s);
        // The category had to go back to "all" first: s699 is a finance row and would be hidden
        // under "primary". A sort over the loaded rows alone would put a much newer row on top.
        list->setSortOrder(int(MailSort::Oldest));
        QCOMPARE(list->visibleModel()->items().first().id, u"s699"_s);

        // The menu counts every stored unread row: 350 of the 700, and "new".
        const auto unread = [&](const QString &key) {
            const GadgetListModel<CategoryEntry> &menu = list->categoryMenu();
            for (qsizetype i = 0; i < menu.size(); ++i)
                if (menu.at(i).key == key)
                    return menu.at(i).unread;
            // No real count is negative, so a key missing from the menu fails the comparison
            // instead of passing as zero unread.
            return -1;
        };
        QCOMPARE(unread(u"all"_s), 351);
        QCOMPARE(unread(u"finance"_s), 117);
        _context->setMailStore(nullptr);
    }

    // Drafts are kept where the signed-in user's stored mail is, so signing
    // out removes them with it; without a store nothing is kept.
    void draftsLiveInTheUsersFolder()
    {
        // No store has been set yet, so the folder is empty. It is asked for again once a store is
        // there, which shows that it follows the context's present store.
        QVERIFY(_state->draftFolder().isEmpty());
        QTemporaryDir profile;
        auto store = LocalMailStore::open(profile.path(), u"me@example.org"_s);
        QVERIFY(store);
        _context->setMailStore(store.get());
        QCOMPARE(_state->draftFolder(), LocalMailStore::userFolder(profile.path(), u"me@example.org"_s));
        // Created after the store, so it is destroyed before it. The composer gets its draft
        // folder from startComposer() and not from its own constructor call, which is given
        // nothing.
        ComposeDialogState composer;
        _state->startComposer(&composer, QString(), QString());
        QCOMPARE(composer.drafts().folder(), _state->draftFolder());
        _context->setMailStore(nullptr);
    }

    // The key list has a row per key of the key handler, in the interface
    // language.
    void shortcutListFollowsTheLanguage_data()
    {
        // The column names must match the variable names in the QFETCH calls of the test, because
        // Qt Test looks the values up by that name.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("en") << u"en"_s << u"Open the next message"_s << u"Show these shortcuts"_s;
        QTest::newRow("ar") << u"ar"_s << u"فتح الرسالة التالية"_s << u"عرض هذه الاختصارات"_s;
        QTest::newRow("zh") << u"zh"_s << u"打开下一封邮件"_s << u"显示这些快捷键"_s;
    }

    void shortcutListFollowsTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, first);
        QFETCH(QString, last);
        _context->setLanguage(language);
        const GadgetListModel<ShortcutRow> &rows = _state->shortcuts();
        // The rows at 0, 3 and 6 are checked as the first, a middle and the last one. Their keys
        // are the same in the three languages; only the action text is translated. A key added to
        // the list changes the size and may shift these indexes.
        QCOMPARE(rows.size(), 7);
        QCOMPARE(rows.at(0).keys, QStringList({ u"J"_s, u"\u2193"_s }));
        QCOMPARE(rows.at(3).keys, QStringList({ u"/"_s, u"Ctrl+F"_s }));
        QCOMPARE(rows.at(6).keys, QStringList({ u"?"_s }));
        QCOMPARE(rows.at(0).action, first);
        QCOMPARE(rows.at(6).action, last);
        // Catches a row whose translation is missing altogether. The row's name is printed on
        // failure, since an empty action would not say which one it was.
        for (qsizetype i = 0; i < rows.size(); ++i)
            QVERIFY2(!rows.at(i).action.isEmpty(), qPrintable(rows.at(i).name));
    }

    void scrollFarFromTheEndRequestsNothing()
    {
        startWith({ row(u"a"_s) });
        // 300 px are left here and nothing is asked, while 100 px left triggers a request in
        // nextPageMergesById. The limit lies somewhere between the two, and moving it past either
        // value breaks one of these tests.
        _state->list()->onScroll(700, 1000);
        QVERIFY(_repo->pageCalls.empty());
    }

    // A refresh asks for the first page again and merges it from the top: new goes before the
    // loaded rows, a is replaced where it is, and b stays although the answer does not mention it.
    void refreshPutsNewRowsOnTopAndReplacesInPlace()
    {
        startWith({ row(u"a"_s, false), row(u"b"_s) });
        _state->list()->refreshNow();
        QVERIFY(_state->list()->refreshing());
        _state->list()->refreshNow(); // ignored while refreshing
        QCOMPARE(_repo->pageCalls.size(), std::size_t(1));
        QVERIFY(!_repo->pageCalls.front()->cursor);
        _repo->pageCalls.front()->answer(page({ row(u"new"_s), row(u"a"_s, true) }, u"other"_s));
        QCOMPARE(ids(_state->list()->messages()), QStringList({ u"new"_s, u"a"_s, u"b"_s }));
        QVERIFY(_state->list()->messages()[1].isRead);
        // The answer carried the cursor "other", but the list already reaches further down than
        // that page. Taking it over would make the next scroll fetch rows that are loaded already.
        QCOMPARE(_state->list()->cursor(), std::optional<QString>(u"c1"_s)); // untouched
        QVERIFY(!_state->list()->refreshing());

        // The next page after it finds the loaded rows at their new places.
        _repo->pageCalls.pop_front();
        _state->list()->onScroll(1000, 1000);
        QCOMPARE(_repo->pageCalls.size(), std::size_t(1));
        // After the refresh b sits at index 2 instead of 1. The merge must use the new position:
        // writing to index 1 would overwrite a, whose read state is checked for that reason.
        _repo->pageCalls.front()->answer(page({ row(u"b"_s, false), row(u"c"_s) }, std::nullopt));
        QCOMPARE(ids(_state->list()->messages()), QStringList({ u"new"_s, u"a"_s, u"b"_s, u"c"_s }));
        QVERIFY(_state->list()->messages()[1].isRead);
        QVERIFY(!_state->list()->messages()[2].isRead);
    }

    void switchingFoldersIgnoresTheOldAnswer()
    {
        startWith({ row(u"a"_s) });
        MailAccount account;
        account.id = u"acc"_s;
        account.emailAddress = u"me@example.org"_s;
        MailFolder spam;
        spam.id = u"f-spam"_s;
        spam.displayName = u"Spam"_s;
        MailFolder archive;
        archive.id = u"f-archive"_s;
        archive.displayName = u"Archive"_s;
        _state->navigation()->_selectFolder(account, spam);
        // Choosing a folder sends its request even though the previous one is still open, unlike
        // scrolling, which waits. Two calls are therefore queued, spam first.
        _state->navigation()->_selectFolder(account, archive);
        QCOMPARE(_state->navigation()->folderTitle(), u"me@example.org · Archive"_s);
        QCOMPARE(_repo->pageCalls.size(), std::size_t(2));
        // Both handles are taken before any answer is given, so the test can answer the abandoned
        // request first and look at the state in between.
        auto spamCall = _repo->pageCalls[0];
        auto archiveCall = _repo->pageCalls[1];
        QCOMPARE(spamCall->argument, u"f-spam"_s);
        spamCall->answer(page({ row(u"spam-1"_s) }));
        // The spam rows must not appear under the Archive title. The list stays empty and loading
        // until the archive call, the one now current, is answered.
        QVERIFY(_state->list()->messages().isEmpty());
        QVERIFY(_state->list()->loading()); // the stale answer left the flags alone
        archiveCall->answer(page({ row(u"arch-1"_s) }));
        QCOMPARE(ids(_state->list()->messages()), QStringList({ u"arch-1"_s }));
        QVERIFY(!_state->list()->loading());
    }

    // Two messages are opened in turn and the answers arrive in reverse. The reader must keep b,
    // the later choice. Message a is unread, so if its late answer were accepted, it would also
    // send a request to mark it as read.
    void onlyTheLatestSelectionIsShown()
    {
        startWith({ row(u"a"_s, false), row(u"b"_s) });
        _state->reader()->select(_state->list()->messages()[0]);
        _state->reader()->select(_state->list()->messages()[1]);
        QCOMPARE(_repo->messageCalls.size(), std::size_t(2));
        MailMessage b;
        b.id = u"b"_s;
        _repo->messageCalls[1]->answer(b);
        MailMessage a;
        a.id = u"a"_s;
        _repo->messageCalls[0]->answer(a); // arrives last
        QCOMPARE(_state->reader()->selectedMessage()->id, u"b"_s);
        QVERIFY(!_state->reader()->loading());
        QVERIFY(_repo->readCalls.empty()); // b was read; a's answer was dropped
    }

    // Opening is two steps: the message arrives, then the change to read is requested, and the row
    // changes once that is confirmed. The update goes by id and must reach both copies of a, at
    // index 0 and 2; stopping at the first match would leave the last one unread.
    void openingAnUnreadMessageMarksItReadAfterTheService()
    {
        MessageListItem a = row(u"a"_s, false);
        startWith({ a, row(u"x"_s), a }); // the same id twice
        _state->reader()->select(a);
        MailMessage message;
        message.id = u"a"_s;
        _repo->messageCalls.front()->answer(message);
        QCOMPARE(_repo->readCalls.size(), std::size_t(1));
        QCOMPARE(_repo->readCalls.front()->argument, u"a:read"_s);
        QVERIFY(!_state->list()->messages()[0].isRead); // not before the service confirms
        _repo->readCalls.front()->answer();
        QVERIFY(_state->list()->messages()[0].isRead);
        QVERIFY(_state->list()->messages()[2].isRead);
    }

    // The workspace's key table, one key press from a given situation.
    void keyTable_data()
    {
        // One data row is one key press. The result column says what the window is told to do with
        // the key, and the effect column says what the state itself did; both are needed, since a
        // key can count as handled and still change nothing.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("inTextField");
        QTest::addColumn<bool>("analytics");
        QTest::addColumn<QString>("selectedBefore"); // "" = nothing selected
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("effect"); // select:<id>, clear, refresh, read:<id>:<state>, none

        using K = MailShellState::KeyResult;
        const int none = Qt::NoModifier;
        QTest::newRow("down selects the first row")
            << int(Qt::Key_Down) << none << false << false << QString() << int(K::Handled) << u"select:a"_s;
        QTest::newRow("j moves down")
            << int(Qt::Key_J) << none << false << false << u"a"_s << int(K::Handled) << u"select:b"_s;
        QTest::newRow("j with shift acts too") << int(Qt::Key_J) << int(Qt::ShiftModifier) << false << false
                                               << u"a"_s << int(K::Handled) << u"select:b"_s;
        QTest::newRow("k moves up") << int(Qt::Key_K) << none << false << false << u"b"_s << int(K::Handled)
                                    << u"select:a"_s;
        // At either end of the list the key still counts as handled, so it is not passed on to
        // another control, but the selection does not wrap round.
        QTest::newRow("up on the first row does nothing")
            << int(Qt::Key_Up) << none << false << false << u"a"_s << int(K::Handled) << u"none"_s;
        QTest::newRow("down on the last row does nothing")
            << int(Qt::Key_Down) << none << false << false << u"c"_s << int(K::Handled) << u"none"_s;
        QTest::newRow("up with nothing selected takes the first")
            << int(Qt::Key_Up) << none << false << false << QString() << int(K::Handled) << u"select:a"_s;
        // Row b is the unread one of the three, so flipping it must ask for "read". Its message
        // request is left unanswered, so opening b has not sent a read request of its own.
        QTest::newRow("u flips the read state")
            << int(Qt::Key_U) << none << false << false << u"b"_s << int(K::Handled) << u"read:b:read"_s;
        // Without a selection there is nothing to act on, and the key is reported as not handled.
        // This differs from the arrow keys, which select the first row in that case.
        QTest::newRow("u without a selection")
            << int(Qt::Key_U) << none << false << false << QString() << int(K::NotHandled) << u"none"_s;
        QTest::newRow("slash focuses the search")
            << int(Qt::Key_Slash) << none << false << false << QString() << int(K::FocusSearch) << u"none"_s;
        QTest::newRow("ctrl+f focuses the search") << int(Qt::Key_F) << int(Qt::ControlModifier) << false
                                                   << false << QString() << int(K::FocusSearch) << u"none"_s;
        QTest::newRow("f alone does nothing")
            << int(Qt::Key_F) << none << false << false << QString() << int(K::NotHandled) << u"none"_s;
        QTest::newRow("r refreshes") << int(Qt::Key_R) << none << false << false << QString()
                                     << int(K::Handled) << u"refresh"_s;
        QTest::newRow("ctrl+r refreshes") << int(Qt::Key_R) << int(Qt::ControlModifier) << false << false
                                          << QString() << int(K::Handled) << u"refresh"_s;
        QTest::newRow("f5 refreshes")
            << int(Qt::Key_F5) << none << false << false << QString() << int(K::Handled) << u"refresh"_s;
        QTest::newRow("escape clears the selection")
            << int(Qt::Key_Escape) << none << false << false << u"a"_s << int(K::Handled) << u"clear"_s;
        QTest::newRow("escape with nothing selected")
            << int(Qt::Key_Escape) << none << false << false << QString() << int(K::NotHandled) << u"none"_s;
        // In a text field the first Escape leaves the field and keeps the selected message. The
        // selection is cleared by an Escape pressed outside a field, as in the rows above.
        QTest::newRow("escape in a text field leaves it")
            << int(Qt::Key_Escape) << none << true << false << u"a"_s << int(K::LeaveField) << u"none"_s;
        QTest::newRow("j in a text field is typed")
            << int(Qt::Key_J) << none << true << false << u"a"_s << int(K::NotHandled) << u"none"_s;
        QTest::newRow("down in a text field")
            << int(Qt::Key_Down) << none << true << false << u"a"_s << int(K::NotHandled) << u"none"_s;
        QTest::newRow("analytics view takes no keys")
            << int(Qt::Key_J) << none << false << true << QString() << int(K::NotHandled) << u"none"_s;
        QTest::newRow("question mark shows the keys")
            << int(Qt::Key_Question) << int(Qt::ShiftModifier) << false << false << u"a"_s
            << int(K::ShowShortcuts) << u"none"_s;
        // The exception in the analytics view: j is ignored there, while the question mark still
        // opens the key list. In a text field the character is typed instead.
        QTest::newRow("question mark in the analytics view")
            << int(Qt::Key_Question) << none << false << true << QString() << int(K::ShowShortcuts)
            << u"none"_s;
        QTest::newRow("question mark in a text field is typed")
            << int(Qt::Key_Question) << none << true << false << QString() << int(K::NotHandled) << u"none"_s;
        QTest::newRow("other keys") << int(Qt::Key_X) << none << false << false << u"a"_s
                                    << int(K::NotHandled) << u"none"_s;
    }

    void keyTable()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, inTextField);
        QFETCH(bool, analytics);
        QFETCH(QString, selectedBefore);
        QFETCH(int, result);
        QFETCH(QString, effect);

        startWith({ row(u"a"_s, true, 1), row(u"b"_s, false, 2), row(u"c"_s, true, 3) });
        if (!selectedBefore.isEmpty()) {
            const qsizetype index = ids(_state->list()->messages()).indexOf(selectedBefore);
            _state->reader()->select(_state->list()->messages()[index]);
            // Selecting the starting row has already asked for its message. Dropping that call
            // lets the checks below count just what the key press caused.
            _repo->messageCalls.clear();
        }
        if (analytics)
            _state->showAnalytics();
        // Taken after the setup, including the switch to the analytics view, so the difference
        // later on is due to the key alone.
        const std::size_t pagesBefore = _repo->pageCalls.size();
        QCOMPARE(int(_state->onKey(key, modifiers, inTextField)), result);

        if (effect.startsWith(u"select:"_s)) {
            // The effect text is split by position: "select:" has 7 characters, so mid(7) of
            // "select:b" is "b". Below, "read:" has 5, and mid(5) of "read:b:read" is "b:read",
            // the form in which the fake records the argument.
            QCOMPARE(_state->reader()->selectedId(), effect.mid(7));
            QCOMPARE(_repo->messageCalls.size(), std::size_t(1));
        } else if (effect == u"clear") {
            QCOMPARE(_state->reader()->selectedId(), QString());
        } else if (effect == u"refresh") {
            QVERIFY(_state->list()->refreshing());
            QCOMPARE(_repo->pageCalls.size(), pagesBefore + 1);
        } else if (effect.startsWith(u"read:"_s)) {
            QCOMPARE(_repo->readCalls.size(), std::size_t(1));
            QCOMPARE(_repo->readCalls.front()->argument, effect.mid(5));
        } else {
            // For "none", an unchanged selection is not enough: the key must also have sent no
            // message, read or page request.
            QCOMPARE(_state->reader()->selectedId(), selectedBefore);
            QVERIFY(_repo->messageCalls.empty());
            QVERIFY(_repo->readCalls.empty());
            QCOMPARE(_repo->pageCalls.size(), pagesBefore);
        }
    }

    // The keyboard moves through what the list shows, not through every loaded row.
    void moveSelectionFollowsTheVisibleRows()
    {
        MessageListItem b = row(u"b"_s, false, 2);
        b.subject = u"Zeta report"_s;
        startWith({ row(u"a"_s, true, 1), b, row(u"c"_s, true, 3), row(u"d"_s, false, 4) });
        // The messages opened below are not answered, so b and d are not marked as read and stay
        // visible under the unread tab while the selection moves.
        _state->list()->selectTab(1); // unread only: b, d
        _state->reader()->moveSelection(1);
        QCOMPARE(_state->reader()->selectedId(), u"b"_s);
        _state->reader()->moveSelection(1);
        QCOMPARE(_state->reader()->selectedId(), u"d"_s);
        // A selected row hidden by a filter: the next move starts at the top.
        _state->list()->setSortOrder(int(MailSort::Oldest)); // d, b
        // The selected d no longer matches, so it has no position to move from. Even an upward
        // move then takes the first visible row, which is b.
        _state->list()->setQuery(u"zeta"_s); // b only
        _state->reader()->moveSelection(-1);
        QCOMPARE(_state->reader()->selectedId(), u"b"_s);
    }

    // Tabs and categories are separate choices that narrow the list together: finance shows bill
    // and old, and the unread tab then leaves bill. The menu's numbers depend on neither the
    // search nor the choice made.
    void tabsAndCategoryCounts()
    {
        MessageListItem bill = row(u"bill"_s, false, 1);
        bill.category = u"finance"_s;
        MessageListItem code = row(u"code"_s, false, 2);
        code.category = u"security"_s;
        code.hasAttachments = true;
        MessageListItem old = row(u"old"_s, true, 3);
        old.category = u"finance"_s;
        startWith({ bill, code, old });

        auto counts = [&] {
            QMap<QString, int> result;
            const GadgetListModel<CategoryEntry> &menu = _state->list()->categoryMenu();
            for (qsizetype i = 0; i < menu.size(); ++i)
                result[menu.at(i).key] = menu.at(i).unread;
            return result;
        };
        // An unread row may count under more than one entry: code is in security and, having a
        // file, in attachments too. Row old is finance but read, so finance stays at 1. The
        // entries therefore do not add up to the total of 2.
        const QMap<QString, int> expected { { u"all"_s, 2 }, { u"primary"_s, 0 }, { u"security"_s, 1 },
            { u"finance"_s, 1 }, { u"purchases"_s, 0 }, { u"newsletters"_s, 0 }, { u"attachments"_s, 1 } };
        QCOMPARE(counts(), expected);
        // The map above would merge two menu entries with the same key into one. Checking the size
        // of the menu itself rules out such a duplicate.
        QCOMPARE(_state->list()->categoryMenu().size(), 7);
        // The counts cover every loaded row, also those the search hides.
        _state->list()->setQuery(u"nothing matches this"_s);
        QCOMPARE(_state->list()->visibleCount(), 0);
        QCOMPARE(_state->list()->messageCountText(), u"0 messages"_s);
        QCOMPARE(counts(), expected);
        _state->list()->clearSearch();

        _state->list()->selectTab(1);
        QVERIFY(_state->list()->unreadOnly() && !_state->list()->mentionsOnly());
        QCOMPARE(ids(_state->list()->visibleModel()->items()), QStringList({ u"bill"_s, u"code"_s }));
        _state->list()->selectTab(2);
        QVERIFY(!_state->list()->unreadOnly() && _state->list()->mentionsOnly());
        _state->list()->selectTab(0);
        QVERIFY(!_state->list()->unreadOnly() && !_state->list()->mentionsOnly());
        _state->list()->setCategory(u"finance"_s);
        QCOMPARE(ids(_state->list()->visibleModel()->items()), QStringList({ u"bill"_s, u"old"_s }));
        _state->list()->selectTab(1);
        QCOMPARE(ids(_state->list()->visibleModel()->items()), QStringList({ u"bill"_s }));
        QCOMPARE(_state->list()->messageCountText(), u"1 message"_s);
        _state->list()->selectTab(0);
        _state->list()->setCategory(u"social"_s); // not offered by the menu
        // A key the menu does not offer falls back to "all" instead of giving an empty list that
        // the user could not explain from the menu.
        QCOMPARE(_state->list()->category(), u"all"_s);
        QCOMPARE(_state->list()->messageCountText(), u"3 messages"_s);
    }

    void messageActionsActOnTheSelectedRow()
    {
        MessageListItem a = row(u"a"_s, false, 1);
        a.fromAddress = u"\"Shop\" <Orders@Shop.example>"_s;
        startWith({ a, row(u"b"_s) });
        QVERIFY(!_state->reader()->hasSelectedItem());
        _state->reader()->select(a);
        QVERIFY(_state->reader()->hasSelectedItem());
        QVERIFY(!_state->reader()->selectedItemRead());
        _state->reader()->toggleSelectedRead();
        QCOMPARE(_repo->readCalls.back()->argument, u"a:read"_s);
        _state->showSelectedSender();
        // The query is the bare address, without the display name and the angle brackets, and with
        // its letters as they were written. The search then has to find the row it was taken from.
        QCOMPARE(_state->list()->query(), u"Orders@Shop.example"_s);
        QCOMPARE(ids(_state->list()->visibleModel()->items()), QStringList({ u"a"_s }));
    }

    void linksGoThroughTheLinkRule_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("opened"); // "" = nothing opened
        // Web, mail and phone links are passed on. Page anchors, scripts, local files, relative
        // links and a web link without a host open nothing, since message contents decide what is
        // in these links.
        QTest::newRow("web") << u"https://shop.example/order?id=1"_s << u"https://shop.example/order?id=1"_s;
        QTest::newRow("mail") << u"mailto:anna@example.org"_s << u"mailto:anna@example.org"_s;
        QTest::newRow("phone") << u"tel:+15550100"_s << u"tel:+15550100"_s;
        QTest::newRow("anchor stays in the view") << u"#top"_s << QString();
        QTest::newRow("script") << u"javascript:alert(1)"_s << QString();
        QTest::newRow("local file") << u"file:///etc/passwd"_s << QString();
        QTest::newRow("web without host") << u"http://"_s << QString();
        QTest::newRow("relative") << u"orders/1"_s << QString();
        // What a strict parser refuses opens, percent-encoded.
        QTest::newRow("bar in the query")
            << u"https://t.example/c?u=a|b&v=1"_s << u"https://t.example/c?u=a%7Cb&v=1"_s;
        QTest::newRow("braces, caret, backquote")
            << u"https://t.example/{x}^`"_s << u"https://t.example/%7Bx%7D%5E%60"_s;
        // A percent sign not followed by two hex digits becomes %25, while the %20 in the next row
        // is left alone. Encoding that one again would give %2520 and change the address.
        QTest::newRow("stray percent") << u"https://t.example/100%off"_s << u"https://t.example/100%25off"_s;
        QTest::newRow("encoded stays")
            << u"https://t.example/ok%20fine"_s << u"https://t.example/ok%20fine"_s;
        // The same character is treated by position: a backslash in the path becomes a slash, as
        // web browsers do it, and one in the query is encoded as %5C.
        QTest::newRow("backslash in the path")
            << u"https://t.example/a\\b?q=\\x"_s << u"https://t.example/a/b?q=%5Cx"_s;
        QTest::newRow("mail with a space") << u"mailto:anna@example.org?subject=Hi there"_s
                                           << u"mailto:anna@example.org?subject=Hi%20there"_s;
    }

    void linksGoThroughTheLinkRule()
    {
        QFETCH(QString, link);
        QFETCH(QString, opened);
        FakeUrlLauncher launcher;
        _context->setUrlLauncher(&launcher);
        _state->reader()->openLink(link);
        if (opened.isEmpty()) {
            QVERIFY(launcher.opened.isEmpty());
        } else {
            QCOMPARE(launcher.opened.size(), 1);
            // Compared in fully encoded form, because other forms of QUrl's text may decode
            // sequences such as %7C and hide a difference.
            QCOMPARE(launcher.opened.first().toString(QUrl::FullyEncoded), opened);
        }
    }

    void savingAnAttachment()
    {
        QTemporaryDir dir;
        _context->setDownloadFolder(dir.path());
        startWith({ row(u"m"_s) });
        _state->reader()->select(_state->list()->messages()[0]);
        MailMessage message;
        message.id = u"m"_s;
        auto attachment = [](const QString &id, const QString &name, const QString &cid, bool downloadable) {
            MailAttachment result;
            result.id = id;
            result.filename = name;
            result.contentId = cid;
            result.downloadable = downloadable;
            return result;
        };
        // The reader lists attachments without the inline part, the one with a content id. So
        // locked is number 0 and doc number 1, although doc is the third in the message.
        message.attachments = { attachment(u"inline"_s, u"logo.png"_s, u"logo@x"_s, true),
            attachment(u"locked"_s, u"locked.pdf"_s, QString(), false),
            attachment(u"doc"_s, u"a:b?.pdf"_s, QString(), true) };
        message.attachments.back().sizeBytes = 5;
        _repo->messageCalls.front()->answer(message);
        QSignalSpy notices(_state.get(), &MailShellState::notice);

        // The call must end without a request because this file may not be downloaded. Its index
        // is still valid, so a row that is listed need not be one that can be saved.
        _state->reader()->saveAttachment(0); // listed first, but not downloadable
        QVERIFY(_repo->attachmentCalls.empty());
        _state->reader()->saveAttachment(1); // the second listed: inline parts are not listed
        QCOMPARE(_repo->attachmentCalls.size(), std::size_t(1));
        QCOMPARE(_repo->attachmentCalls.front()->argument, u"doc"_s);
        // The listed size bounds the download.
        QCOMPARE(_repo->attachmentDeclaredSizes, std::deque<qint64>({ 5 }));
        _repo->attachmentCalls.front()->answer(QByteArrayLiteral("first"));
        _repo->attachmentCalls.pop_front();
        // The characters ":" and "?" are not allowed in file names on Windows, and each one
        // becomes an underscore: "a:b?.pdf" is saved as "a_b_.pdf".
        const QString path = QDir::toNativeSeparators(dir.filePath(u"a_b_.pdf"_s));
        QCOMPARE(notices.size(), 1);
        // takeFirst() also empties the spy, so notices from a later save are not mixed up with
        // this one.
        QCOMPARE(notices.takeFirst().first().toString(), u"File saved: "_s + path);

        // Saving again replaces the file.
        _state->reader()->saveAttachment(1);
        _repo->attachmentCalls.front()->answer(QByteArrayLiteral("second"));
        _repo->attachmentCalls.pop_front();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArrayLiteral("second"));
        notices.clear();

        // A failed download says why and leaves the file as it was.
        _state->reader()->saveAttachment(1);
        _repo->attachmentCalls.front()->fail(
            std::make_exception_ptr(ApiException(404, u"attachment not found"_s)));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), u"Download failed: attachment not found"_s);
        // The exact list of files shows two things: saving twice did not create a second, numbered
        // copy, and the failed download left no partial file behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({ u"a_b_.pdf"_s }));
    }

    void layoutFlags()
    {
        _state->begin();
        // An empty account list means nothing until the answer has come. Without this distinction
        // the window would tell a user with mailboxes at every start that there are none.
        QVERIFY(!_state->navigation()->noAccounts()); // still loading
        _repo->accountCalls.front()->answer({});
        QVERIFY(_state->navigation()->noAccounts());
        QVERIFY(!_state->navigation()->accountsFailed());
        _state->reloadAfterAccountChange();
        // The first account call was answered but not removed from the queue, so the one sent by
        // the reload is at the back. A failure must show as failed, and not as a user without
        // accounts.
        _repo->accountCalls.back()->fail(std::make_exception_ptr(ApiException(500, u"down"_s)));
        QVERIFY(_state->navigation()->accountsFailed());
    }

    void failedReadChangeShowsANotice()
    {
        startWith({ row(u"a"_s, false) });
        QSignalSpy notices(_state.get(), &MailShellState::notice);
        _state->reader()->setRead(_state->list()->messages()[0], true);
        _repo->readCalls.front()->fail(std::make_exception_ptr(ApiException(500, u"mailbox offline"_s)));
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), u"Could not update read status: mailbox offline"_s);
        // The row changes after the service confirms, so a failure leaves it unread and there is
        // nothing to undo. The notice is how the user learns of it.
        QVERIFY(!_state->list()->messages()[0].isRead);
    }

    // The account filter narrows the unified inbox only: a folder of another
    // mailbox shows all its rows, and the filter holds again back in the inbox.
    void accountFilterAppliesOnlyToTheUnifiedInbox()
    {
        const auto of = [](const QString &id, const QString &accountId) {
            MessageListItem item = row(id);
            item.accountId = accountId;
            return item;
        };
        _state->begin();
        _repo->accountCalls.front()->answer({ account(u"a"_s), account(u"b"_s) });
        _repo->pageCalls.front()->answer(page({ of(u"a1"_s, u"a"_s), of(u"b1"_s, u"b"_s) }));
        _repo->pageCalls.pop_front();
        // The filter is applied to the rows already loaded. Both accounts' rows stay in the list,
        // and just those of account a remain visible.
        _state->list()->setAccountFilter(u"a"_s);
        QCOMPARE(ids(_state->list()->visibleModel()->items()), QStringList({ u"a1"_s }));

        _state->navigation()->_selectFolder(account(u"b"_s), folder(u"fb"_s, u"Inbox"_s));
        _repo->pageCalls.front()->answer(page({ of(u"b2"_s, u"b"_s), of(u"b3"_s, u"b"_s) }));
        _repo->pageCalls.pop_front();
        // The filter is still set to a while this folder belongs to b. If it were applied here,
        // the folder would look empty.
        QCOMPARE(ids(_state->list()->visibleModel()->items()), QStringList({ u"b2"_s, u"b3"_s }));
        QCOMPARE(_state->list()->visibleCount(), 2);

        _state->navigation()->selectUnified();
        _repo->pageCalls.front()->answer(page({ of(u"a1"_s, u"a"_s), of(u"b1"_s, u"b"_s) }));
        _repo->pageCalls.pop_front();
        // The user does not have to choose the account again: the filter was kept while the folder
        // was open and narrows the freshly loaded inbox at once.
        QCOMPARE(_state->list()->accountFilter(), u"a"_s);
        QCOMPARE(ids(_state->list()->visibleModel()->items()), QStringList({ u"a1"_s }));
    }

    // The sidebar's entry reloads the analytics; the brief's link only
    // switches to what is loaded.
    void analyticsLinkSwitchesWithoutReloading()
    {
        startWith({ row(u"a"_s) });
        // Starting up and applying the first page have each sent an analytics request already, so
        // the test counts from here instead of from zero.
        const std::size_t before = _repo->analyticsCalls.size();
        _state->switchToAnalytics();
        QVERIFY(_state->navigation()->analyticsView());
        QCOMPARE(_repo->analyticsCalls.size(), before);
        _state->toggleAnalytics(); // back to mail
        _state->showAnalytics();
        QVERIFY(_state->navigation()->analyticsView());
        QCOMPARE(_repo->analyticsCalls.size(), before + 1);
    }

    // Started while the service was away: one Retry on the mailboxes' error
    // reloads the mailboxes, the list and the analytics.
    void oneRetryReloadsEverythingThatFailed()
    {
        // Builds a fresh exception for each failed call. The one text for all three mimics a
        // service that is down as a whole.
        const auto away
            = [] { return std::make_exception_ptr(ServerUnreachableException(u"https://x.example"_s)); };
        _state->begin();
        _repo->accountCalls.front()->fail(away());
        _repo->pageCalls.front()->fail(away());
        _repo->analyticsCalls.front()->fail(away());
        // The failed calls are removed so that the sizes below count the retry's requests alone. A
        // retry that asked for one of the three twice would show up as 2.
        _repo->accountCalls.clear();
        _repo->pageCalls.clear();
        _repo->analyticsCalls.clear();
        QVERIFY(_state->navigation()->accountsFailed());
        QVERIFY(!_state->list()->error().isEmpty());
        QVERIFY(_state->summary()->hasError());

        // One call has to restart three separate loads. The later checks make sure that their
        // errors also go away once the answers arrive, not just that the requests were sent.
        _state->retryFailed();
        QCOMPARE(_repo->accountCalls.size(), std::size_t(1));
        QCOMPARE(_repo->pageCalls.size(), std::size_t(1));
        QCOMPARE(_repo->analyticsCalls.size(), std::size_t(1));
        _repo->accountCalls.front()->answer({ account(u"a"_s) });
        _repo->pageCalls.front()->answer(page({ row(u"m1"_s) }));
        _repo->analyticsCalls.front()->answer(MailAnalytics());
        QVERIFY(!_state->navigation()->accountsFailed());
        QCOMPARE(_state->list()->error(), QString());
        QCOMPARE(ids(_state->list()->visibleModel()->items()), QStringList({ u"m1"_s }));
        QVERIFY(!_state->summary()->hasError());
    }

    void failuresUseTheFixedTexts_data()
    {
        QTest::addColumn<int>("kind"); // 0 unreachable, 1 api, 2 rate limited, 3 parse
        QTest::addColumn<QString>("accounts");
        QTest::addColumn<QString>("messages");
        // The two places word the same failure differently. A service's own text is shown as it
        // is; a rate limit gets a prefix for the accounts but not for the list; an unreadable
        // answer gets fixed wording in both, so the parser's "bad shape" does not reach the user.
        QTest::newRow("unreachable") << 0 << u"Can't reach the server (https://x.example)."_s
                                     << u"Can't reach the server (https://x.example)."_s;
        QTest::newRow("service error") << 1 << u"boom"_s << u"boom"_s;
        QTest::newRow("rate limited") << 2 << u"Could not load accounts: slow down"_s << u"slow down"_s;
        QTest::newRow("malformed answer")
            << 3 << u"Could not load accounts: The Ondrel service sent an answer this app cannot read."_s
            << u"Could not load messages. Please retry."_s;
    }
    void failuresUseTheFixedTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, accounts);
        QFETCH(QString, messages);
        // Turns the number from the data table into an exception, since an exception cannot be a
        // simple table value. It is called twice, once for each failing request.
        const auto failure = [kind] {
            switch (kind) {
            case 0:
                return std::make_exception_ptr(ServerUnreachableException(u"https://x.example"_s));
            case 1:
                return std::make_exception_ptr(ApiException(500, u"boom"_s));
            case 2:
                return std::make_exception_ptr(RateLimitedException(u"slow down"_s, 60));
            default:
                return std::make_exception_ptr(ParseError(u"bad shape"_s));
            }
        };
        _state->begin();
        _repo->accountCalls.front()->fail(failure());
        _repo->pageCalls.front()->fail(failure());
        QCOMPARE(_state->navigation()->accountsError(), accounts);
        QCOMPARE(_state->list()->error(), messages);
        QVERIFY(!_state->navigation()->loadingAccounts());
        // Both loading flags must be down after a failure. One left set would keep a progress
        // display running next to the error.
        QVERIFY(!_state->list()->loading());
    }

    void showCategoryAcceptsOnlyKnownKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("finance") << u"finance"_s << u"finance"_s;
        QTest::newRow("attachments") << u"attachments"_s << u"attachments"_s;
        QTest::newRow("social is not a filter") << u"social"_s << u"all"_s;
        // Keys are compared with their letter case, so "Finance" is as unknown as any other word
        // and gives "all".
        QTest::newRow("unknown") << u"Finance"_s << u"all"_s;
    }
    void showCategoryAcceptsOnlyKnownKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // The test does not call begin(), so showing a category has to work on a list that has
        // loaded nothing yet. Both flags are set beforehand to see which of them the call clears:
        // unreadOnly goes, mentionsOnly stays.
        MailListFilter filter = _state->list()->filter();
        filter.unreadOnly = true;
        filter.mentionsOnly = true;
        _state->list()->setFilter(filter);
        _state->showCategory(key);
        QCOMPARE(_state->list()->filter().category, expected);
        QVERIFY(!_state->list()->filter().unreadOnly);
        QVERIFY(_state->list()->filter().mentionsOnly); // left as it was
    }

    void pollRefreshesOnlyWhileTopmost()
    {
        startWith({ row(u"a"_s) });
        // Set before the interval is shortened. In the other order a tick could refresh the list
        // while the state still counts as topmost.
        _state->setTopmost(false);
        _state->setPollInterval(1ms); // ticks now come one after the other
        QTest::qWait(50);
        QVERIFY(_repo->pageCalls.empty());
        _state->setTopmost(true);
        // Timer ticks need a running event loop, which QTRY_VERIFY keeps turning until the request
        // appears or its time runs out.
        QTRY_VERIFY(!_repo->pageCalls.empty());
        _state->setPollInterval(1h);
        // Ticks may go on until the interval is long again, but a refresh that is still unanswered
        // makes further ones do nothing. So there is exactly one request, however many ticks came.
        QCOMPARE(_repo->pageCalls.size(), std::size_t(1));
    }

    void answersAfterShutDownAreDropped()
    {
        _state->begin();
        // The handle is kept so that the call can still be answered after the state is destroyed.
        // The repository and the context live on, as they may in the window.
        auto call = _repo->pageCalls.front();
        _state.reset();
        call->answer(page({ row(u"late"_s) })); // must not touch the gone state
        QVERIFY(call->answered);
    }

    // Collapsing an account hides its folders but keeps them in foldersByAccount(). Expanding it
    // again uses that copy; the queue was emptied by hand, so a new request would be noticed.
    void expandingFetchesFoldersOnceThenUsesTheCache()
    {
        startWith({ row(u"a"_s) });
        const MailAccount acc = account(u"acc"_s);
        _state->navigation()->_toggleAccountExpanded(acc);
        QVERIFY(_state->navigation()->expandedAccounts().contains(u"acc"_s));
        QVERIFY(_state->navigation()->loadingFolders().contains(u"acc"_s));
        _repo->folderCalls.front()->answer({ folder(u"f1"_s, u"Входящие"_s, 3) });
        _repo->folderCalls.pop_front();
        QVERIFY(!_state->navigation()->loadingFolders().contains(u"acc"_s));
        _state->navigation()->_toggleAccountExpanded(acc); // collapse
        QVERIFY(!_state->navigation()->expandedAccounts().contains(u"acc"_s));
        _state->navigation()->_toggleAccountExpanded(acc); // expand again: cached
        QVERIFY(_repo->folderCalls.empty());
        QCOMPARE(_state->navigation()->foldersByAccount().value(u"acc"_s).size(), 1);
    }

    void failedExpansionCollapsesWithANotice()
    {
        startWith({ row(u"a"_s) });
        QSignalSpy notices(_state.get(), &MailShellState::notice);
        _state->navigation()->_toggleAccountExpanded(account(u"acc"_s));
        _repo->folderCalls.front()->fail(std::make_exception_ptr(ApiException(502, u"mailbox offline"_s)));
        QVERIFY(!_state->navigation()->expandedAccounts().contains(u"acc"_s));
        QVERIFY(!_state->navigation()->loadingFolders().contains(u"acc"_s));
        // No entry may be left behind, not even an empty one. It would count as a cached answer,
        // and the account would then show no folders instead of being asked again.
        QVERIFY(!_state->navigation()->foldersByAccount().contains(u"acc"_s));
        QCOMPARE(notices.first().first().toString(), u"Could not load folders: mailbox offline"_s);
    }

    // A shortcut looks for a folder by its display name, account by account, and stops at the
    // first match. "starred" is matched by a Russian folder name here, so the names are recognised
    // in more than English.
    void folderShortcutTakesTheFirstAccountWithAMatch()
    {
        _state->begin();
        _repo->accountCalls.front()->answer({ account(u"first"_s), account(u"second"_s) });
        _repo->pageCalls.front()->answer(page({}));
        _repo->pageCalls.pop_front();
        _state->navigation()->_openFolderShortcut(u"starred"_s);
        QCOMPARE(_repo->folderCalls.front()->argument, u"first"_s);
        _repo->folderCalls.front()->answer({ folder(u"in"_s, u"Inbox"_s), folder(u"fav"_s, u"Избранное"_s) });
        QCOMPARE(_state->navigation()->selectedFolderId(), std::optional<QString>(u"fav"_s));
        QCOMPARE(_repo->folderCalls.size(), std::size_t(1)); // the second account is never asked
        // The folder is opened without unfolding its account in the sidebar, although its folders
        // had to be fetched on the way.
        QVERIFY(!_state->navigation()->expandedAccounts().contains(u"first"_s));
    }

    void folderShortcutSkipsFailuresAndSaysWhenNothingMatches()
    {
        _state->begin();
        _repo->accountCalls.front()->answer({ account(u"first"_s), account(u"second"_s) });
        QSignalSpy notices(_state.get(), &MailShellState::notice);
        QSignalSpy outgoing(_state->navigation(), &MailNavigation::outgoingRequested);
        _state->navigation()->_openFolderShortcut(u"drafts"_s);
        _repo->folderCalls[0]->fail(std::make_exception_ptr(ApiException(500, u"x"_s)));
        // The second request exists because the first one failed: the accounts are asked one after
        // the other. "Deleted items" does not match drafts, so the search ends without a result.
        _repo->folderCalls[1]->answer({ folder(u"t"_s, u"Deleted items"_s) });
        // One notice for the whole search. The failure of the first account is passed over and
        // gets no notice of its own.
        QCOMPARE(notices.count(), 1);
        QCOMPARE(
            notices.first().first().toString(), u"This folder is not available in connected accounts."_s);
        // "Trash" then matches the cached "Deleted items" without asking again.
        _state->navigation()->_openFolderShortcut(u"trash"_s);
        QCOMPARE(
            _repo->folderCalls.size(), std::size_t(3)); // the first account is asked again (nothing cached)
        _repo->folderCalls[2]->answer({ folder(u"cab"_s, u"Cabinet"_s) }); // contains "bin" inside a word
        // The name is matched as a piece of text, so "Cabinet" counts as trash because of the
        // "bin" in it. The first account comes before the second, so its folder is chosen over the
        // cached "Deleted items".
        QCOMPARE(_state->navigation()->selectedFolderId(), std::optional<QString>(u"cab"_s));
        // Sent mail is not opened through a folder: the navigation emits a signal instead and
        // leaves it to its listener to show the outgoing messages.
        _state->navigation()->_openFolderShortcut(u"sent"_s);
        QCOMPARE(outgoing.count(), 1);
    }

    // The list model reaches the wanted rows whatever the change, with
    // notifications that say exactly what changed; up to 32 runs of removed
    // and inserted rows are applied one by one, more as one reset.
    void listModelFollowsEveryChange_data()
    {
        // A run is a block of neighbouring rows reported by one signal, whatever its length:
        // adding 30 rows at the end is 1 run. The three numbers are the exact resets, runs and
        // changed rows expected from the second setItems().
        QTest::addColumn<QStringList>("from");
        QTest::addColumn<QStringList>("to");
        QTest::addColumn<int>("resets");
        QTest::addColumn<int>("runs");
        QTest::addColumn<int>("changed");
        const QStringList hundred = range(0, 100);
        QTest::newRow("new rows on top")
            << hundred << QStringList { u"a"_s, u"b"_s } + hundred << 0 << 1 << 0;
        QTest::newRow("page appended") << hundred << range(0, 130) << 0 << 1 << 0;
        QTest::newRow("changed in place")
            << hundred << QStringList { u"x0"_s } + range(1, 50) + QStringList { u"x50"_s } + range(51, 100)
            << 0 << 0 << 2;
        // Every third row kept: 33 runs between and after the kept rows; with
        // 94 and 95 the last run, 32.
        const QStringList thirtyTwoGaps = range(0, 94, 3) + range(96, 100);
        QTest::newRow("narrower: 32 runs removed") << hundred << thirtyTwoGaps << 0 << 32 << 0;
        QTest::newRow("narrower: 33 runs removed is a reset") << hundred << range(0, 100, 3) << 1 << 0 << 0;
        QTest::newRow("wider: 32 runs inserted") << thirtyTwoGaps << hundred << 0 << 32 << 0;
        QTest::newRow("wider: 33 runs inserted is a reset") << range(0, 100, 3) << hundred << 1 << 0 << 0;
        // Removed are 0 to 1, 40 to 44 and 98 to 99, three runs; inserted are new1 and new2, two
        // more, which makes 5. Row 45 is kept but its read state differs, so it is the one changed
        // row.
        QTest::newRow("rows in and out at both ends and between")
            << hundred
            << QStringList { u"new1"_s } + range(2, 40) + QStringList { u"new2"_s, u"x45"_s } + range(46, 98)
            << 0 << 5 << 1;
        // Runs can describe the change only while the kept rows stay in the same order. Here 1 and
        // 2 change places, so the model falls back to a reset even for ten rows.
        QTest::newRow("two rows swapped is a reset")
            << range(0, 10) << QStringList { u"0"_s, u"2"_s, u"1"_s } + range(3, 10) << 1 << 0 << 0;
        // Ids may repeat in a list, so matching has to pair the copies off one by one. Treating
        // the id as unique would keep or drop both copies together.
        QTest::newRow("a key twice before, once now")
            << QStringList { u"1"_s, u"1"_s, u"2"_s } << QStringList { u"1"_s, u"2"_s } << 0 << 1 << 0;
        QTest::newRow("a key once before, twice now")
            << QStringList { u"1"_s, u"2"_s } << QStringList { u"1"_s, u"2"_s, u"1"_s } << 0 << 1 << 0;
        // No id is shared, so the old 50 rows leave as one run and the new 40 arrive as another.
        // Reporting them as changed rows instead would raise rekeyed in the mirror.
        QTest::newRow("everything replaced") << range(0, 50) << range(50, 90) << 0 << 2 << 0;
        QTest::newRow("to empty") << hundred << QStringList() << 0 << 1 << 0;
        QTest::newRow("from empty") << QStringList() << hundred << 0 << 1 << 0;
    }
    void listModelFollowsEveryChange()
    {
        QFETCH(QStringList, from);
        QFETCH(QStringList, to);
        QFETCH(int, resets);
        QFETCH(int, runs);
        QFETCH(int, changed);
        MessageListModel model;
        // Watches the model for as long as it lives and checks that it keeps to the rules of
        // QAbstractItemModel, such as matching begin and end signals. A breach fails the running
        // test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setItems(rowsOf(from));
        // Created after the first setItems(), so the filling of the model is not counted and the
        // numbers belong to the second call alone.
        ModelMirror mirror(model);
        const QList<MessageListItem> wanted = rowsOf(to);
        model.setItems(wanted);
        QCOMPARE(model.items(), wanted);
        QCOMPARE(mirror.rows, wanted);
        QCOMPARE(mirror.resets, resets);
        QCOMPARE(mirror.runs, runs);
        QCOMPARE(mirror.changed, changed);
        // A view keeps selection and scroll position by row. A row that turned into another under
        // a mere change signal would leave the selection on the wrong message.
        QCOMPARE(mirror.rekeyed, 0);
    }

    // The search looks at the rows' current texts: a row whose subject a
    // refresh, a next page or a reload changed is found by the new subject
    // only, also when new rows moved the loaded ones down.
    void searchFollowsChangedTexts()
    {
        MessageListItem a = row(u"a"_s, true, 1);
        a.subject = u"Alpha plan"_s;
        startWith({ a, row(u"b"_s, true, 2) });
        // This first search matters for what follows: it makes the list look at the old text of a,
        // so anything remembered from it would be wrong after the next change.
        QCOMPARE(search(u"alpha"_s), QStringList({ u"a"_s }));

        a.subject = u"Beta plan"_s;
        _state->list()->refreshNow();
        _repo->pageCalls.front()->answer(page({ row(u"new"_s, true, 0), a }));
        _repo->pageCalls.pop_front();
        QCOMPARE(search(u"alpha"_s), QStringList());
        QCOMPARE(search(u"beta"_s), QStringList({ u"a"_s }));
        // Row new has the subject "Subject new" from row(). It pushed a down by one, so texts
        // remembered by position would now belong to the wrong row.
        QCOMPARE(search(u"subject:new"_s), QStringList({ u"new"_s }));

        a.subject = u"Gamma plan"_s;
        // The list still has the cursor c1 from the start, because the refresh did not replace it.
        // The page repeats a with a third subject, which must replace the second at its place.
        _state->list()->onScroll(1000, 1000);
        _repo->pageCalls.front()->answer(page({ a, row(u"c"_s, true, 3) }, u"c2"_s));
        _repo->pageCalls.pop_front();
        QCOMPARE(search(u"beta"_s), QStringList());
        QCOMPARE(search(u"PLAN"_s), QStringList({ u"a"_s }));

        a.subject = u"Delta plan"_s;
        // Unlike the refresh and the next page, this replaces the loaded rows as a whole, and a
        // ends up at index 1 once more, again with a new text.
        _state->list()->retry(); // a reload from the first page
        _repo->pageCalls.front()->answer(page({ row(u"z"_s, true, 0), a }));
        _repo->pageCalls.pop_front();
        QCOMPARE(search(u"gamma"_s), QStringList());
        QCOMPARE(search(u"delta"_s), QStringList({ u"a"_s }));
    }

    // The sender and subject orders look at the rows' current texts, also
    // after new rows moved the loaded ones down and after switching between
    // the two orders.
    void textSortsFollowChangedTexts()
    {
        const auto withTexts = [](const QString &id, const QString &from, const QString &subject) {
            MessageListItem item = row(id);
            item.fromAddress = from;
            item.subject = subject;
            return item;
        };
        MessageListItem a = withTexts(u"a"_s, u"zed@example.org"_s, u"Alpha"_s);
        startWith({ a, withTexts(u"b"_s, u"amy@example.org"_s, u"beta"_s),
            withTexts(u"c"_s, u"Bob@example.org"_s, u"Charlie"_s) });
        const auto sorted = [this](MailSort sort) {
            MailListFilter filter = _state->list()->filter();
            filter.sort = sort;
            _state->list()->setFilter(filter);
            return ids(_state->list()->visibleModel()->items());
        };
        // Letter case must not matter: compared by character code, "Charlie" would come before
        // "beta" and the result would be a, c, b.
        QCOMPARE(sorted(MailSort::Subject), QStringList({ u"a"_s, u"b"_s, u"c"_s }));

        a.subject = u"delta"_s;
        _state->list()->refreshNow();
        _repo->pageCalls.front()->answer(page({ withTexts(u"new"_s, u"carl@example.org"_s, u"BRAVO"_s), a }));
        _repo->pageCalls.pop_front();
        // Read without setting the filter again, so the refresh itself must have put the rows in
        // order: beta, BRAVO, Charlie, delta.
        QCOMPARE(
            ids(_state->list()->visibleModel()->items()), QStringList({ u"b"_s, u"new"_s, u"c"_s, u"a"_s }));
        // By sender the order is amy, Bob, carl, zed. Switching to this order and back makes sure
        // that what was worked out for subjects is not used for senders or the other way round.
        QCOMPARE(sorted(MailSort::Sender), QStringList({ u"b"_s, u"c"_s, u"new"_s, u"a"_s }));
        QCOMPARE(sorted(MailSort::Subject), QStringList({ u"b"_s, u"new"_s, u"c"_s, u"a"_s }));

        a.subject = u"Aardvark"_s; // the same row, moved back to the top
        _state->list()->onScroll(1000, 1000);
        _repo->pageCalls.front()->answer(page({ a }, u"c2"_s));
        _repo->pageCalls.pop_front();
        QCOMPARE(
            ids(_state->list()->visibleModel()->items()), QStringList({ u"a"_s, u"b"_s, u"new"_s, u"c"_s }));
    }

    // A search's answers are reused only while the query, the row's texts
    // and its read and attachment flags are unchanged.
    void searchAnswersFollowQueryAndFlags()
    {
        MessageListItem a = row(u"a"_s, false, 1);
        a.subject = u"Alpha"_s;
        startWith({ a, row(u"b"_s, true, 2) });
        QCOMPARE(search(u"is:unread"_s), QStringList({ u"a"_s }));
        QCOMPARE(search(u"is:read"_s), QStringList({ u"b"_s }));
        QCOMPARE(search(u""_s), QStringList({ u"a"_s, u"b"_s }));
        // The same query as two lines above, with an empty one in between. The answers must fit
        // the query that is set now, not the one asked last.
        QCOMPARE(search(u"is:read"_s), QStringList({ u"b"_s }));

        a.isRead = true;
        a.hasAttachments = true;
        _state->list()->refreshNow();
        _repo->pageCalls.front()->answer(page({ row(u"new"_s, false, 0), a }));
        _repo->pageCalls.pop_front();
        // The query is:read is still set while the refresh arrives. Row a has just become read and
        // must appear by itself, and the unread new row must stay hidden.
        QCOMPARE(ids(_state->list()->visibleModel()->items()), QStringList({ u"a"_s, u"b"_s }));
        QCOMPARE(search(u"has:attachment"_s), QStringList({ u"a"_s }));
        QCOMPARE(search(u"is:unread"_s), QStringList({ u"new"_s }));
        // Text and flag are combined: the subject of a did not change, but its read state did, so
        // an answer remembered for the text alone would not do.
        QCOMPARE(search(u"alpha is:read"_s), QStringList({ u"a"_s }));
    }

    void listModelUpdatesInPlace()
    {
        startWith({ row(u"a"_s, false, 1), row(u"b"_s, true, 2) });
        // The same model object has to last through the refresh, since a view holds on to it. The
        // spies below are connected to it and would miss the signals of a replacement.
        MessageListModel *model = _state->list()->visibleModel();
        QCOMPARE(model->count(), 2);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
        _state->list()->refreshNow();
        _repo->pageCalls.front()->answer(page({ row(u"new"_s, false, 0), row(u"a"_s, true, 1) }));
        QCOMPARE(model->count(), 3);
        // One new row on top and one changed row must arrive as exactly one insertion and one
        // change. A reset would give the same rows but make a view lose its scroll position and
        // selection.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserts.count(), 1);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(model->items()[0].id, u"new"_s);
    }
};

// Starts the tests with a QCoreApplication, which gives the timers an event loop without needing a
// display. The moc file included below is needed because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestMailShellState)
#include "test_mail_shell_state.moc"
