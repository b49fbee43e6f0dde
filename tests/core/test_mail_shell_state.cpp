/*
 * Drives the mail screen's state object against a fake repository that records each request and
 * leaves it open until the test answers or fails it. That lets a test choose the order in which
 * answers arrive, including late and outdated ones, without a network or timing. Most tests first
 * call `startWith`, which starts the state and settles the first page, then act on the state and
 * inspect the new requests in the repository's queues. Results are read from the state's getters,
 * its list model and its notice signal.
 */
#include "core/api_exceptions.h"
#include "features/mail/mail_shell_state.h"
#include "support/fake_mail_repository.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Times count back from a fixed noon in UTC, so results do not depend on the clock: a `minutesAgo`
// of 2 gives 11:58.
MessageListItem row(const QString &id, bool read = true, qint64 minutesAgo = 0)
{
    MessageListItem item;
    item.id = id;
    item.fromAddress = u"Anna <anna@example.org>"_s;
    item.subject = u"Subject "_s + id;
    item.isRead = read;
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

// Leaving out `next` gives a page without a cursor, which the state takes as the end of the list.
MessagePage page(QList<MessageListItem> items, std::optional<QString> next = std::nullopt)
{
    MessagePage result;
    result.items = std::move(items);
    result.nextCursor = std::move(next);
    return result;
}

// Reduces a list to its ids, so one comparison checks content, order and the absence of
// duplicates.
QStringList ids(const QList<MessageListItem> &items)
{
    QStringList result;
    for (const auto &item : items)
        result.append(item.id);
    return result;
}

} // namespace

class TestMailShellState : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeMailRepository> _repo;
    // Declared after the repository it refers to, so it is also destroyed before it.
    std::unique_ptr<MailShellState> _state;

    // Started state with the first page answered.
    void startWith(QList<MessageListItem> first, std::optional<QString> next = u"c1"_s)
    {
        _state->start();
        QCOMPARE(_repo->pageCalls.size(), std::size_t(1));
        _repo->pageCalls.front()->answer(page(std::move(first), std::move(next)));
        _repo->pageCalls.pop_front();
    }

private slots:
    void init()
    {
        _repo = std::make_unique<FakeMailRepository>();
        // The hour is far longer than a test runs; polling is exercised by calling `_pollTick`
        // directly.
        _state = std::make_unique<MailShellState>(*_repo, 1h);
    }
    void cleanup()
    {
        // The state holds a reference to the repository, so it has to go first.
        _state.reset();
        _repo.reset();
    }

    void startUpLoadsAllThreeAtOnce()
    {
        // Nothing has been answered when the three queues are checked, so this proves that the
        // requests do not wait for one another.
        _state->start();
        QCOMPARE(_repo->accountCalls.size(), std::size_t(1));
        QCOMPARE(_repo->pageCalls.size(), std::size_t(1));
        QCOMPARE(_repo->analyticsCalls.size(), std::size_t(1));
        QCOMPARE(_repo->pageCalls.front()->argument, u"inbox"_s);
        // No cursor means the request is for the first page.
        QVERIFY(!_repo->pageCalls.front()->cursor);
        QVERIFY(_state->loadingMessages());
        _repo->pageCalls.front()->answer(page({row(u"a"_s), row(u"b"_s)}, u"c1"_s));
        QVERIFY(!_state->loadingMessages());
        QCOMPARE(ids(_state->messages()), QStringList({u"a"_s, u"b"_s}));
        QCOMPARE(_state->cursor(), std::optional<QString>(u"c1"_s));
        // Every applied page is followed by an analytics load.
        QCOMPARE(_repo->analyticsCalls.size(), std::size_t(2));
    }

    void nextPageMergesById()
    {
        // b starts unread so that its replacement by the second page can be seen.
        startWith({row(u"a"_s), row(u"b"_s, false)});
        _state->onScroll(900, 1000); // 100 px before the end
        QCOMPARE(_repo->pageCalls.size(), std::size_t(1));
        QCOMPARE(_repo->pageCalls.front()->cursor, std::optional<QString>(u"c1"_s));
        _state->onScroll(1000, 1000); // one page at a time
        // The first request is still open, so a second scroll event must not ask for the same page
        // again.
        QCOMPARE(_repo->pageCalls.size(), std::size_t(1));
        MessageListItem b = row(u"b"_s, true);
        // b comes back in the second page, as happens when the list shifts between two requests.
        // Merging [a, b] with [b, c] must give [a, b, c], not a second b.
        _repo->pageCalls.front()->answer(page({b, row(u"c"_s)}, std::nullopt));
        QCOMPARE(ids(_state->messages()), QStringList({u"a"_s, u"b"_s, u"c"_s}));
        QVERIFY(_state->messages()[1].isRead); // replaced in its old place
        QVERIFY(!_state->cursor());
        _repo->pageCalls.pop_front();
        _state->onScroll(1000, 1000); // no cursor, no request
        QVERIFY(_repo->pageCalls.empty());
    }

    void scrollFarFromTheEndRequestsNothing()
    {
        startWith({row(u"a"_s)});
        // 300 px are left to the end here, against 100 px in the test above where a page is
        // requested; the trigger distance lies between the two.
        _state->onScroll(700, 1000);
        QVERIFY(_repo->pageCalls.empty());
    }

    void refreshPutsNewRowsOnTopAndReplacesInPlace()
    {
        startWith({row(u"a"_s, false), row(u"b"_s)});
        _state->_refresh();
        QVERIFY(_state->refreshing());
        _state->_refresh(); // ignored while refreshing
        QCOMPARE(_repo->pageCalls.size(), std::size_t(1));
        QVERIFY(!_repo->pageCalls.front()->cursor);
        // The answer [new, a] is merged into [a, b]: the unknown id goes to the top, a is updated
        // where it stands, and b stays although the answer lacks it.
        _repo->pageCalls.front()->answer(page({row(u"new"_s), row(u"a"_s, true)}, u"other"_s));
        QCOMPARE(ids(_state->messages()), QStringList({u"new"_s, u"a"_s, u"b"_s}));
        QVERIFY(_state->messages()[1].isRead);
        // "c1" continues after the rows already loaded. The refresh's cursor "other" belongs to
        // the first page, and taking it over would lead paging back through rows the list already
        // has.
        QCOMPARE(_state->cursor(), std::optional<QString>(u"c1"_s)); // untouched
        QVERIFY(!_state->refreshing());
    }

    void switchingFoldersIgnoresTheOldAnswer()
    {
        startWith({row(u"a"_s)});
        MailAccount account;
        account.id = u"acc"_s;
        account.emailAddress = u"me@example.org"_s;
        MailFolder spam;
        spam.id = u"f-spam"_s;
        spam.displayName = u"Spam"_s;
        MailFolder archive;
        archive.id = u"f-archive"_s;
        archive.displayName = u"Archive"_s;
        // Two selections in a row leave two open requests, and only the second one matches the
        // folder now shown.
        _state->_selectFolder(account, spam);
        _state->_selectFolder(account, archive);
        QCOMPARE(_state->folderTitle(), u"me@example.org · Archive"_s);
        QCOMPARE(_repo->pageCalls.size(), std::size_t(2));
        auto spamCall = _repo->pageCalls[0];
        auto archiveCall = _repo->pageCalls[1];
        QCOMPARE(spamCall->argument, u"f-spam"_s);
        // The outdated request is answered first. Applying it would put spam rows under the
        // Archive title.
        spamCall->answer(page({row(u"spam-1"_s)}));
        QVERIFY(_state->messages().isEmpty());
        QVERIFY(_state->loadingMessages()); // the stale answer left the flags alone
        archiveCall->answer(page({row(u"arch-1"_s)}));
        QCOMPARE(ids(_state->messages()), QStringList({u"arch-1"_s}));
        QVERIFY(!_state->loadingMessages());
    }

    void onlyTheLatestSelectionIsShown()
    {
        startWith({row(u"a"_s, false), row(u"b"_s)});
        _state->_selectMessage(_state->messages()[0]);
        _state->_selectMessage(_state->messages()[1]);
        QCOMPARE(_repo->messageCalls.size(), std::size_t(2));
        MailMessage b;
        b.id = u"b"_s;
        // The answers arrive in reverse: b, selected last, is answered first and then a. Taking
        // whichever comes last would show a under the selection of b.
        _repo->messageCalls[1]->answer(b);
        MailMessage a;
        a.id = u"a"_s;
        _repo->messageCalls[0]->answer(a); // arrives last
        QCOMPARE(_state->selectedMessage()->id, u"b"_s);
        QVERIFY(!_state->loadingMessage());
        // a is unread, so applying its answer would have led to a request to mark it read; the
        // empty queue shows it was dropped entirely.
        QVERIFY(_repo->readCalls.empty()); // b was read; a's answer was dropped
    }

    void openingAnUnreadMessageMarksItReadAfterTheService()
    {
        MessageListItem a = row(u"a"_s, false);
        // Both copies survive the first page, and the confirmation must reach both, not stop at
        // the first match.
        startWith({a, row(u"x"_s), a}); // the same id twice
        _state->_selectMessage(a);
        MailMessage message;
        message.id = u"a"_s;
        _repo->messageCalls.front()->answer(message);
        QCOMPARE(_repo->readCalls.size(), std::size_t(1));
        // The fake records the message id and the wanted state together in one string.
        QCOMPARE(_repo->readCalls.front()->argument, u"a:read"_s);
        QVERIFY(!_state->messages()[0].isRead); // not before the service confirms
        _repo->readCalls.front()->answer();
        QVERIFY(_state->messages()[0].isRead);
        QVERIFY(_state->messages()[2].isRead);
    }

    void failedReadChangeShowsANotice()
    {
        startWith({row(u"a"_s, false)});
        QSignalSpy notices(_state.get(), &MailShellState::notice);
        _state->_setRead(_state->messages()[0], true);
        _repo->readCalls.front()->fail(std::make_exception_ptr(ApiException(500, u"mailbox offline"_s)));
        QCOMPARE(notices.count(), 1);
        // The notice joins the client's prefix for this action with the service's own text.
        QCOMPARE(notices.first().first().toString(), u"Could not update read status: mailbox offline"_s);
        // The flag changes after a confirmation, so a failure leaves nothing to roll back.
        QVERIFY(!_state->messages()[0].isRead);
    }

    void failuresUseTheFixedTexts_data()
    {
        // One failure is given to both loads, and each has its own wording: a rate limit gets a
        // prefix for accounts but appears bare for messages.
        QTest::addColumn<int>("kind"); // 0 unreachable, 1 api, 2 rate limited, 3 parse
        QTest::addColumn<QString>("accounts");
        QTest::addColumn<QString>("messages");
        QTest::newRow("unreachable") << 0 << u"Can't reach the server (https://x.example)."_s
                                     << u"Can't reach the server (https://x.example)."_s;
        QTest::newRow("service error") << 1 << u"boom"_s << u"boom"_s;
        QTest::newRow("rate limited") << 2 << u"Could not load accounts: slow down"_s << u"slow down"_s;
        QTest::newRow("malformed answer") << 3 << u"Could not load accounts: bad shape"_s
                                          << u"Could not load messages. Please retry."_s;
    }
    void failuresUseTheFixedTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, accounts);
        QFETCH(QString, messages);
        // Builds a new exception on each call, so the two requests do not share one object.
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
        _state->start();
        // Both requests are failed separately: each must end its own loading flag and fill its own
        // error text.
        _repo->accountCalls.front()->fail(failure());
        _repo->pageCalls.front()->fail(failure());
        QCOMPARE(_state->accountsError(), accounts);
        QCOMPARE(_state->messagesError(), messages);
        QVERIFY(!_state->loadingAccounts());
        QVERIFY(!_state->loadingMessages());
    }

    void showCategoryAcceptsOnlyKnownKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("finance") << u"finance"_s << u"finance"_s;
        QTest::newRow("attachments") << u"attachments"_s << u"attachments"_s;
        QTest::newRow("social is not a filter") << u"social"_s << u"all"_s;
        // Keys are compared with case: "Finance" is not "finance" and falls back to "all".
        QTest::newRow("unknown") << u"Finance"_s << u"all"_s;
    }
    void showCategoryAcceptsOnlyKnownKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        MailListFilter filter = _state->filter();
        // Both flags are switched on first, since starting from false could not show that one is
        // cleared and the other kept.
        filter.unreadOnly = true;
        filter.mentionsOnly = true;
        _state->setFilter(filter);
        _state->_showCategory(key);
        QCOMPARE(_state->filter().category, expected);
        QVERIFY(!_state->filter().unreadOnly);
        QVERIFY(_state->filter().mentionsOnly); // left as it was
    }

    void pollRefreshesOnlyWhileTopmost()
    {
        startWith({row(u"a"_s)});
        // A tick while another screen covers this one must not cause a request; the next tick
        // after it is on top again does.
        _state->setTopmost(false);
        _state->_pollTick();
        QVERIFY(_repo->pageCalls.empty());
        _state->setTopmost(true);
        _state->_pollTick();
        QCOMPARE(_repo->pageCalls.size(), std::size_t(1));
    }

    void answersAfterShutDownAreDropped()
    {
        _state->start();
        // Keeps hold of the open request, which outlives the state and is answered after it is
        // gone.
        auto call = _repo->pageCalls.front();
        _state.reset();
        call->answer(page({row(u"late"_s)})); // must not touch the gone state
        QVERIFY(call->answered);
    }

    void expandingFetchesFoldersOnceThenUsesTheCache()
    {
        startWith({row(u"a"_s)});
        const MailAccount acc = account(u"acc"_s);
        _state->_toggleAccountExpanded(acc);
        QVERIFY(_state->expandedAccounts().contains(u"acc"_s));
        QVERIFY(_state->loadingFolders().contains(u"acc"_s));
        _repo->folderCalls.front()->answer({folder(u"f1"_s, u"Входящие"_s, 3)});
        // Taken out of the queue so that the empty check further down proves the second expansion
        // asked for nothing.
        _repo->folderCalls.pop_front();
        QVERIFY(!_state->loadingFolders().contains(u"acc"_s));
        _state->_toggleAccountExpanded(acc); // collapse
        QVERIFY(!_state->expandedAccounts().contains(u"acc"_s));
        // Collapsing hides the folders but keeps them in `foldersByAccount`, which is why this
        // expansion needs no request.
        _state->_toggleAccountExpanded(acc); // expand again: cached
        QVERIFY(_repo->folderCalls.empty());
        QCOMPARE(_state->foldersByAccount().value(u"acc"_s).size(), 1);
    }

    void failedExpansionCollapsesWithANotice()
    {
        startWith({row(u"a"_s)});
        QSignalSpy notices(_state.get(), &MailShellState::notice);
        _state->_toggleAccountExpanded(account(u"acc"_s));
        // Expansion is shown before the folders arrive, so a failure has to undo it. No empty list
        // may be stored either, or the next attempt would take it for a cached result.
        _repo->folderCalls.front()->fail(std::make_exception_ptr(ApiException(502, u"mailbox offline"_s)));
        QVERIFY(!_state->expandedAccounts().contains(u"acc"_s));
        QVERIFY(!_state->loadingFolders().contains(u"acc"_s));
        QVERIFY(!_state->foldersByAccount().contains(u"acc"_s));
        QCOMPARE(notices.first().first().toString(), u"Could not load folders: mailbox offline"_s);
    }

    void folderShortcutTakesTheFirstAccountWithAMatch()
    {
        _state->start();
        _repo->accountCalls.front()->answer({account(u"first"_s), account(u"second"_s)});
        _repo->pageCalls.front()->answer(page({}));
        _repo->pageCalls.pop_front();
        // Accounts are asked one after another in list order, so the request to "first" must be
        // settled before "second" would get its turn.
        _state->_openFolderShortcut(u"starred"_s);
        QCOMPARE(_repo->folderCalls.front()->argument, u"first"_s);
        // The key "starred" is matched against display names, including Russian ones: "Inbox" is
        // passed over and the second folder is taken.
        _repo->folderCalls.front()->answer({folder(u"in"_s, u"Inbox"_s), folder(u"fav"_s, u"Избранное"_s)});
        QCOMPARE(_state->selectedFolderId(), std::optional<QString>(u"fav"_s));
        QCOMPARE(_repo->folderCalls.size(), std::size_t(1)); // the second account is never asked
        // The shortcut selects the folder without unfolding its account in the folder tree.
        QVERIFY(!_state->expandedAccounts().contains(u"first"_s));
    }

    void folderShortcutSkipsFailuresAndSaysWhenNothingMatches()
    {
        _state->start();
        _repo->accountCalls.front()->answer({account(u"first"_s), account(u"second"_s)});
        QSignalSpy notices(_state.get(), &MailShellState::notice);
        QSignalSpy outgoing(_state.get(), &MailShellState::outgoingRequested);
        _state->_openFolderShortcut(u"drafts"_s);
        // A failing account does not end the search; it moves on to the second account, whose
        // request is `folderCalls[1]`.
        _repo->folderCalls[0]->fail(std::make_exception_ptr(ApiException(500, u"x"_s)));
        _repo->folderCalls[1]->answer({folder(u"t"_s, u"Deleted items"_s)});
        // One notice for the whole search: the failure of the first account is not announced
        // separately.
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), u"This folder is not available in connected accounts."_s);
        // "Trash" then matches the cached "Deleted items" without asking again.
        _state->_openFolderShortcut(u"trash"_s);
        QCOMPARE(_repo->folderCalls.size(), std::size_t(3)); // the first account is asked again (nothing cached)
        _repo->folderCalls[2]->answer({folder(u"cab"_s, u"Cabinet"_s)}); // contains "bin" inside a word
        // The first account's answer is considered before the second account's cached folders, so
        // the match found there wins over "Deleted items".
        QCOMPARE(_state->selectedFolderId(), std::optional<QString>(u"cab"_s));
        // "sent" does not end in a folder selection here; it asks for the outgoing view through a
        // signal.
        _state->_openFolderShortcut(u"sent"_s);
        QCOMPARE(outgoing.count(), 1);
    }

    void listModelUpdatesInPlace()
    {
        startWith({row(u"a"_s, false, 1), row(u"b"_s, true, 2)});
        MessageListModel *model = _state->visibleModel();
        QCOMPARE(model->count(), 2);
        // The spies are attached after the first page is in the model, so the initial fill is not
        // counted.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
        _state->_refresh();
        // "new" has to give one insertion and a, now read, one change. b is absent from the answer
        // and causes no signal. A reset would make the view rebuild its rows and could lose the
        // scroll position.
        _repo->pageCalls.front()->answer(page({row(u"new"_s, false, 0), row(u"a"_s, true, 1)}));
        QCOMPARE(model->count(), 3);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserts.count(), 1);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(model->items()[0].id, u"new"_s);
    }
};

QTEST_GUILESS_MAIN(TestMailShellState)
#include "test_mail_shell_state.moc"
