// The workspace as a user meets it: signed in against the local service with
// demo data, the unified inbox, a mailbox's folders, a folder, paging by
// scrolling, the language menu and a screen pushed over the workspace.

#include "core/stores/draft_store.h"
#include "features/compose/compose_dialog.h"
#include "main/ondrel_mail_app.h"
#include "support/app_profile.h"
#include "support/demo_session.h"
#include "support/fake_secure_store.h"
#include "support/quick_find.h"
#include "support/user_input.h"
#include "workspace/mail_shell_state.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestMailWorkspaceUi : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<DemoService> _service;
    std::unique_ptr<OndrelMailApp> _app;
    std::unique_ptr<QQuickView> _view;
    FakeSecureStore *_store = nullptr; // the client's credential store, owned by the client

    QQuickItem *item(const QString &name) const { return findShownItem(_view->contentItem(), name); }

    void click(QQuickItem *target) { UserInput::click(_view.get(), target); }

    // Clicks into a field and types there, as a user does.
    void type(const QString &field, const QString &text)
    {
        QQuickItem *input = item(field);
        QVERIFY2(input && input->isVisible(), qPrintable(field));
        UserInput::type(_view.get(), input, text);
    }

    bool shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible() && found->opacity() > 0;
    }

    void resize(int width, int height)
    {
        _view->resize(width, height);
        QTRY_COMPARE(item(u"mailShell"_s)->width(), qreal(width));
    }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(_view.get(), Qt::Key(key), modifiers);
    }

    // Opens a menu by its button and waits until its entrance has finished,
    // so a click lands where the entry will stay.
    void openMenu(const QString &button, const QString &menu)
    {
        QQuickItem *opener = item(button);
        click(opener);
        QObject *popup = opener ? opener->findChild<QObject *>(menu) : nullptr;
        QVERIFY2(popup, qPrintable(menu));
        QTRY_VERIFY(popup->property("opened").toBool());
    }

    // Chooses an entry of the open menu. Entries are placed on a later frame
    // than the one that shows the menu (and with the threaded render loop
    // that frame can be late), so the entry is activated as a pointer click
    // would (its triggered signal, which also closes the menu), once it is
    // on screen.
    void clickEntry(const QString &name)
    {
        QTRY_VERIFY(shown(name));
        QVERIFY(QMetaObject::invokeMethod(item(name), "triggered"));
    }

    MailShellState *shell() const
    {
        QQuickItem *page = item(u"mailShell"_s);
        return page ? page->property("state").value<MailShellState *>() : nullptr;
    }

    // Starts the client with what it finds at start-up (a saved session, say)
    // and shows its window.
    void startClient(AppDependencies dependencies)
    {
        auto store = std::make_unique<FakeSecureStore>();
        if (auto *given = dynamic_cast<FakeSecureStore *>(dependencies.secureStore.get()))
            store->values = given->values;
        _store = store.get();
        dependencies.secureStore = std::move(store);
        _app = std::make_unique<OndrelMailApp>(std::move(dependencies));
        OndrelMailApp::setInstance(_app.get());
        _view = std::make_unique<QQuickView>();
        OndrelMailApp::prepareEngine(_view->engine());
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        _view->resize(1400, 900);
        _app->attention().setWindow(_view.get()); // as the entry does: the title shows the count
        _view->setSource(QUrl(u"qrc:/qt/qml/Ondrel/App/main/Main.qml"_s));
        QCOMPARE(_view->status(), QQuickView::Ready);
        _view->show();
        _view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(_view.get()));
    }

    void stopClient()
    {
        _view.reset();
        OndrelMailApp::setInstance(nullptr);
        _app.reset();
        _store = nullptr;
    }

    // Clicks the list's row at that place, scrolled into view first.
    void clickRow(int row)
    {
        QQuickItem *list = item(u"messageListView"_s);
        QVERIFY(list);
        QMetaObject::invokeMethod(
            list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0 /* ListView.Beginning */));
        QQuickItem *delegate = nullptr;
        QTRY_VERIFY(QMetaObject::invokeMethod(
                        list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, delegate), Q_ARG(int, row))
            && delegate && delegate->isVisible());
        click(delegate);
    }

    void waitForInbox()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shell(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !shell()->list()->loading() && !shell()->navigation()->loadingAccounts(), 10000);
        QTRY_VERIFY(item(u"messageListView"_s) && item(u"messageListView"_s)->isVisible());
    }

private slots:
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        _service = std::make_unique<DemoService>();
        QVERIFY2(_service->start(), qPrintable(_service->process.output.join(u'\n')));
        startClient(profileDependencies(*_dir, _service->baseUrl(), u"en"_s));
        if (QTest::currentTestFailed())
            return;

        UserInput::signInWithPassword(_view.get(), DemoService::email.toString(), _service->password);
        if (QTest::currentTestFailed())
            return;
        waitForInbox();
    }

    void cleanup()
    {
        stopClient();
        _service.reset();
        _dir.reset();
    }

    void inboxFoldersAndPaging()
    {
        MailShellState *state = shell();
        QQuickItem *list = item(u"messageListView"_s);
        QVERIFY(list && list->isVisible());
        QCOMPARE(state->list()->messages().size(), 30); // one page
        QCOMPARE(list->property("count").toInt(), 30);
        QVERIFY(!state->list()->atEnd());
        QVERIFY(state->navigation()->accounts().size() >= 2);
        QTRY_VERIFY(item(
            u"dayHeading"_s)); // newest first, grouped by day (section delegates come with the next polish)
        QTRY_VERIFY(
            item(u"mailboxTag"_s) && item(u"mailboxTag"_s)->isVisible()); // unified: rows name their mailbox

        // Expanding the first mailbox lists its folders.
        click(item(u"accountRow"_s));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"folderRow"_s), 10000);
        const QString accountId = state->navigation()->accounts().first().id;
        QVERIFY(state->navigation()->expandedAccounts().contains(accountId));
        QVERIFY(!state->navigation()->foldersByAccount().value(accountId).isEmpty());

        // Opening a folder replaces the list with that folder's first page.
        click(item(u"folderRow"_s));
        QTRY_VERIFY(!state->navigation()->unified());
        QTRY_VERIFY_WITH_TIMEOUT(!state->list()->loading(), 10000);
        const MailFolder first = state->navigation()->foldersByAccount().value(accountId).first();
        QCOMPARE(state->navigation()->selectedFolderId(), std::optional<QString>(first.id));
        QVERIFY(state->navigation()->folderTitle().endsWith(u" · "_s + first.displayName));
        QCOMPARE(item(u"listTitle"_s)->property("text").toString(), state->navigation()->folderTitle());
        QVERIFY(!state->list()->messages().isEmpty());
        QVERIFY2(!state->list()->atEnd(), "the demo folder should hold more than one page");
        QVERIFY(
            !item(u"mailboxTag"_s) || !item(u"mailboxTag"_s)->isVisible()); // a folder shows no mailbox tags

        // Scrolling to the end asks for the next page, which is appended.
        const qsizetype before = state->list()->messages().size();
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_VERIFY_WITH_TIMEOUT(state->list()->messages().size() > before, 10000);
        QCOMPARE(list->property("count").toInt(), state->list()->messages().size());

        // Back to the unified inbox from the sidebar.
        click(item(u"inboxEntry"_s));
        QTRY_VERIFY(state->navigation()->unified());
        QTRY_COMPARE_WITH_TIMEOUT(state->list()->messages().size(), 30, 10000);
    }

    void openingAMessageMarksItRead()
    {
        MailShellState *state = shell();
        qsizetype row = -1;
        const QList<MessageListItem> &rows = state->list()->visibleModel()->items();
        for (qsizetype i = 0; i < rows.size() && row < 0; ++i)
            if (!rows[i].isRead)
                row = i;
        QVERIFY2(row >= 0, "the demo inbox starts with unread mail");
        // The unread count beside the inbox and in the title.
        QTRY_VERIFY_WITH_TIMEOUT(state->unreadCount() > 0, 10000);
        const int unread = state->unreadCount();
        QTRY_COMPARE(item(u"inboxUnread"_s)->property("text").toString(), QString::number(unread));
        QCOMPARE(_view->title(), u"Ondrel (%1)"_s.arg(unread));
        const QString id = rows[row].id;
        clickRow(int(row));
        QTRY_VERIFY_WITH_TIMEOUT(state->reader()->selectedMessage().has_value(), 10000);
        QCOMPARE(state->reader()->selectedId(), id);
        QTRY_VERIFY_WITH_TIMEOUT(state->list()->visibleModel()->items().at(row).isRead, 10000);
        // The read mark moves the count at once, before the service's next figures.
        QCOMPARE(state->unreadCount(), unread - 1);
        QCOMPARE(_view->title(), u"Ondrel (%1)"_s.arg(unread - 1));
        QTRY_COMPARE(item(u"inboxUnread"_s)->property("text").toString(), QString::number(unread - 1));
    }

    void pushedScreensPauseThePoll()
    {
        MailShellState *state = shell();
        QQuickItem *stack = item(u"shellStack"_s);
        QVERIFY(state->topmost());
        click(item(u"settingsEntry"_s));
        QTRY_VERIFY(shown(u"settingsScreen"_s));
        QVERIFY(!state->topmost());
        QTRY_VERIFY(!item(u"pageStack"_s)->property("busy").toBool()); // the page has arrived
        click(item(u"backButton"_s));
        QTRY_VERIFY(state->topmost());
        QTRY_VERIFY(!item(u"settingsScreen"_s));
        key(Qt::Key_J); // the workspace has the keyboard again
        QVERIFY(!state->reader()->selectedId().isEmpty());
        key(Qt::Key_Escape);

        // The "Sent" shortcut opens the outgoing screen.
        click(item(u"sentShortcut"_s));
        QTRY_VERIFY(shown(u"outgoingScreen"_s));
        QVERIFY(!state->topmost());
        QTRY_VERIFY(!stack->property("busy").toBool());
        click(item(u"backButton"_s));
        QTRY_VERIFY(state->topmost());
    }

    void layoutBreakpoints_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("listWidth"); // with a message open; 0 = reader alone
        QTest::newRow("1199") << 1199 << true << 0;
        QTest::newRow("1200") << 1200 << false << 330;
        QTest::newRow("1319") << 1319 << false << 330;
        QTest::newRow("1320") << 1320 << false << 354;
    }

    void layoutBreakpoints()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        QFETCH(int, listWidth);
        resize(width, 900);
        MailShellState *state = shell();
        QTRY_COMPARE(shown(u"drawerButton"_s), compact);
        QCOMPARE(shown(u"sidebarSlot"_s), !compact);
        QCOMPARE(shown(u"titleSearchField"_s), !compact);
        QCOMPARE(shown(u"columnSearchField"_s), compact);
        QCOMPARE(item(u"listColumn"_s)->width(), item(u"body"_s)->width()); // the list alone
        QVERIFY(shown(u"columnListHeader"_s));
        QVERIFY(shown(u"messageCount"_s));

        clickRow(0);
        QTRY_VERIFY_WITH_TIMEOUT(state->reader()->selectedMessage().has_value(), 10000);
        QTRY_VERIFY(shown(u"readingPane"_s));
        QTRY_VERIFY(shown(u"readStateButton"_s) && shown(u"senderButton"_s));
        if (compact) {
            // The reader alone, with a way back.
            QTRY_VERIFY(!shown(u"listColumn"_s));
            QVERIFY(shown(u"readerBackButton"_s));
            QVERIFY(!shown(u"drawerButton"_s));
            QCOMPARE(item(u"readerArea"_s)->width(), item(u"body"_s)->width());
            click(item(u"readerBackButton"_s));
            QTRY_VERIFY(state->reader()->selectedId().isEmpty());
            QTRY_VERIFY(shown(u"listColumn"_s));
        } else {
            // The list on the side with its tabs in the title bar, no day headings.
            QTRY_COMPARE(item(u"listColumn"_s)->width(), qreal(listWidth));
            QVERIFY(shown(u"titleListHeader"_s));
            QTRY_VERIFY(!shown(u"columnListHeader"_s));
            QVERIFY(!shown(u"messageCount"_s));
            QTRY_VERIFY(!shown(u"dayHeading"_s));
            const QRectF reader
                = item(u"readerArea"_s)->mapRectToScene(item(u"readerArea"_s)->boundingRect());
            const QRectF list = item(u"listColumn"_s)->mapRectToScene(item(u"listColumn"_s)->boundingRect());
            QVERIFY(reader.right() < list.left()); // reader first, list on the right
        }
    }

    // Right after signing in through the form, with no click anywhere, the
    // workspace's keys work.
    void keyboard()
    {
        MailShellState *state = shell();
        const QList<MessageListItem> rows = state->list()->visibleModel()->items();
        QVERIFY(rows.size() >= 3);

        key(Qt::Key_J); // nothing selected: the first row
        QCOMPARE(state->reader()->selectedId(), rows[0].id);
        key(Qt::Key_Down);
        QCOMPARE(state->reader()->selectedId(), rows[1].id);
        key(Qt::Key_K);
        QCOMPARE(state->reader()->selectedId(), rows[0].id);
        key(Qt::Key_Up); // the first row stays
        QCOMPARE(state->reader()->selectedId(), rows[0].id);
        QTRY_VERIFY_WITH_TIMEOUT(state->reader()->selectedMessage().has_value(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(state->list()->visibleModel()->items().at(0).isRead, 10000);
        key(Qt::Key_U);
        QTRY_VERIFY_WITH_TIMEOUT(!state->list()->visibleModel()->items().at(0).isRead, 10000);

        // Slash puts the focus in the search field, where letters are typed.
        key(Qt::Key_Slash);
        QQuickItem *search = item(u"titleSearchField"_s);
        QTRY_VERIFY(search->hasActiveFocus());
        QTest::keyClick(_view.get(), Qt::Key_J, Qt::NoModifier);
        QCOMPARE(state->list()->query(), u"j"_s);
        QCOMPARE(state->reader()->selectedId(), rows[0].id);
        // Escape leaves the field; a second Escape closes the message.
        key(Qt::Key_Escape);
        QVERIFY(!search->hasActiveFocus());
        QCOMPARE(state->reader()->selectedId(), rows[0].id);
        key(Qt::Key_Escape);
        QVERIFY(state->reader()->selectedId().isEmpty());
        click(item(u"clearSearchButton"_s));
        QCOMPARE(state->list()->query(), QString());

        key(Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(search->hasActiveFocus());
        key(Qt::Key_Escape);
        // The local service may answer while the key is still being handled:
        // what counts is that a refresh started.
        bool refreshStarted = false;
        const QMetaObject::Connection watch = connect(state->list(), &MessageListState::changed, this,
            [&] { refreshStarted = refreshStarted || state->list()->refreshing(); });
        key(Qt::Key_F5);
        QVERIFY(refreshStarted || state->list()->refreshing());
        disconnect(watch);
        QTRY_VERIFY_WITH_TIMEOUT(!state->list()->refreshing(), 10000);

        // Keys stay with a screen pushed over the workspace.
        click(item(u"settingsEntry"_s));
        QTRY_VERIFY(shown(u"settingsScreen"_s));
        QTRY_VERIFY(!item(u"pageStack"_s)->property("busy").toBool());
        key(Qt::Key_J);
        QVERIFY(state->reader()->selectedId().isEmpty());
    }

    // A clicked row gives the keyboard back to the workspace, even from the
    // search field; walking past the rows on screen scrolls the list.
    void keysAfterClickingARowAndScrolling()
    {
        MailShellState *state = shell();
        QQuickItem *search = item(u"titleSearchField"_s);
        click(search);
        QTRY_VERIFY(search->hasActiveFocus());
        QQuickItem *list = item(u"messageListView"_s);
        QQuickItem *first = nullptr;
        QTRY_VERIFY(
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0))
            && first);
        click(first);
        QTRY_VERIFY(!state->reader()->selectedId().isEmpty());
        QVERIFY(!search->hasActiveFocus());

        const QList<MessageListItem> rows = state->list()->visibleModel()->items();
        const int steps = 12; // well past the rows the side column shows
        QVERIFY(rows.size() > steps);
        for (int i = 0; i < steps; ++i)
            key(Qt::Key_J);
        QCOMPARE(state->reader()->selectedId(), rows[steps].id);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QQuickItem *row = nullptr;
                QMetaObject::invokeMethod(
                    list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, steps));
                if (!row)
                    return false;
                const QRectF inList = row->mapRectToItem(list, row->boundingRect());
                return inList.top() >= -0.5 && inList.bottom() <= list->height() + 0.5;
            }(),
            5000);
    }

    // Back from a message to the list, the day headings stand clear of the rows.
    void dayHeadingsClearOfRowsAfterReading()
    {
        MailShellState *state = shell();
        QQuickItem *list = item(u"messageListView"_s);
        QQuickItem *first = nullptr;
        QTRY_VERIFY(
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0))
            && first);
        click(first);
        QTRY_VERIFY_WITH_TIMEOUT(state->reader()->selectedMessage().has_value(), 10000);
        QTRY_VERIFY(!shown(u"dayHeading"_s));
        key(Qt::Key_Escape);
        QTRY_VERIFY(state->reader()->selectedId().isEmpty());
        QTRY_VERIFY(shown(u"dayHeading"_s));
        QTest::qWait(400); // the list column's entrance has finished

        QQuickItem *content = list->property("contentItem").value<QQuickItem *>();
        QVERIFY(content);
        QList<QRectF> headings, rows;
        for (QQuickItem *child : content->childItems()) {
            if (!child->isVisible() || child->height() <= 0)
                continue;
            const QRectF box = child->mapRectToScene(QRectF(0, 0, child->width(), child->height()));
            if (child->objectName() == u"dayHeading")
                headings.append(box);
            else if (child->property("messageId").isValid())
                rows.append(box);
        }
        QVERIFY(!headings.isEmpty() && !rows.isEmpty());
        for (const QRectF &heading : std::as_const(headings))
            for (const QRectF &row : std::as_const(rows))
                QVERIFY2(!heading.adjusted(0, 0.5, 0, -0.5).intersects(row),
                    qPrintable(u"a heading at %1..%2 over a row at %3..%4"_s.arg(heading.top())
                                   .arg(heading.bottom())
                                   .arg(row.top())
                                   .arg(row.bottom())));
    }

    // A failed refresh while every loaded row is filtered out still shows
    // the error banner above the list: the rows are loaded, only hidden.
    void errorBannerWhileRowsAreLoadedButHidden()
    {
        MailShellState *state = shell();
        type(u"titleSearchField"_s, u"zzqx-no-such-mail"_s);
        QTRY_COMPARE(state->list()->visibleCount(), 0);
        QVERIFY(state->list()->loadedCount() > 0);
        _service.reset(); // the service goes away
        click(item(u"refreshButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!state->list()->error().isEmpty(), 20000);
        QTRY_VERIFY(shown(u"errorBanner"_s));
    }

    // A start with a saved session lands on the workspace with its keys working.
    void keysAfterStartingWithASavedSession()
    {
        const QHash<QString, QString> saved = _store->values;
        QVERIFY(saved.contains(QString::fromLatin1(TokenStorage::tokenKey)));
        stopClient();
        AppDependencies dependencies = profileDependencies(*_dir, _service->baseUrl(), u"en"_s);
        static_cast<FakeSecureStore *>(dependencies.secureStore.get())->values = saved;
        startClient(std::move(dependencies));
        waitForInbox();
        MailShellState *state = shell();
        const QList<MessageListItem> rows = state->list()->visibleModel()->items();
        QVERIFY(!rows.isEmpty());
        key(Qt::Key_J);
        QCOMPARE(state->reader()->selectedId(), rows[0].id);
        key(Qt::Key_Slash);
        QTRY_VERIFY(item(u"titleSearchField"_s)->hasActiveFocus());
    }

    // Signing out on the settings page switches to the sign-in screen
    // underneath; the page stays, without an address, until the user leaves.
    void settingsStayAfterLoggingOut()
    {
        click(item(u"settingsEntry"_s));
        QTRY_VERIFY(shown(u"settingsScreen"_s));
        QTRY_VERIFY(!item(u"pageStack"_s)->property("busy").toBool());
        QCOMPARE(item(u"signedInEmail"_s)->property("text").toString(), DemoService::email.toString());
        click(item(u"logoutButton"_s));
        QTRY_COMPARE(_app->route(), OndrelMailApp::Route::SignIn);
        QTRY_VERIFY(!item(u"mailShell"_s));
        QVERIFY(shown(u"settingsScreen"_s));
        QCOMPARE(item(u"signedInEmail"_s)->property("text").toString(), u"\u2014"_s);
        click(item(u"backButton"_s));
        QTRY_VERIFY(!item(u"settingsScreen"_s));
        QTRY_VERIFY(shown(u"loginScreen"_s));
    }

    void listHeaderControls()
    {
        MailShellState *state = shell();
        // The Unread tab.
        click(item(u"tab1"_s));
        QTRY_VERIFY(state->list()->unreadOnly());
        for (const MessageListItem &row : state->list()->visibleModel()->items())
            QVERIFY(!row.isRead);
        click(item(u"tab0"_s));
        QTRY_VERIFY(!state->list()->unreadOnly());

        // The sort menu.
        openMenu(u"sortButton"_s, u"sortMenu"_s);
        clickEntry(u"sort_3"_s);
        QTRY_COMPARE(state->list()->sortOrder(), int(MailSort::Subject));
        QTRY_VERIFY(!shown(u"dayHeading"_s)); // day headings only for the orders by date

        // The account filter (two or more mailboxes in the unified inbox).
        QVERIFY(shown(u"accountFilterButton"_s));
        openMenu(u"accountFilterButton"_s, u"accountFilterMenu"_s);
        const QString accountId = state->navigation()->accounts().first().id;
        clickEntry(u"accountFilter_"_s + accountId);
        QTRY_COMPARE(state->list()->accountFilter(), accountId);
        for (const MessageListItem &row : state->list()->visibleModel()->items())
            QCOMPARE(row.accountId, accountId);

        // The category menu.
        openMenu(u"categoryButton"_s, u"categoryMenu"_s);
        clickEntry(u"category_security"_s);
        QTRY_COMPARE(state->list()->category(), u"security"_s);
    }

    // With every mailbox removed the workspace welcomes the user instead.
    void welcomeWithoutMailboxes()
    {
        MailShellState *state = shell();
        int pending = 0;
        for (const MailAccount &account : state->navigation()->accounts()) {
            ++pending;
            QCoro::connect(_app->mailRepository().deleteAccount(account.id), this, [&pending] { --pending; });
        }
        QTRY_COMPARE_WITH_TIMEOUT(pending, 0, 10000);
        // The accounts screen, opened and left: the workspace reloads its mailboxes.
        click(item(u"accountsHeading"_s));
        QTRY_VERIFY(shown(u"accountsScreen"_s));
        QTRY_VERIFY(!item(u"shellStack"_s)->property("busy").toBool()); // the page has slid in
        click(item(u"backButton"_s));
        QTRY_VERIFY(!shown(u"accountsScreen"_s));
        QTRY_VERIFY(!item(u"shellStack"_s)->property("busy").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(state->navigation()->noAccounts(), 10000);
        QTRY_VERIFY(shown(u"welcomeState"_s));
        QVERIFY(!shown(u"sidebarSlot"_s));
        QVERIFY(!shown(u"drawerButton"_s));
        QVERIFY(!shown(u"titleSearchField"_s));
        QCOMPARE(item(u"listTitle"_s)->property("text").toString(), u"Unified inbox"_s);
        QVERIFY(shown(u"welcomeQuickPick"_s));
        click(item(u"connectMailboxButton"_s));
        QTRY_VERIFY(shown(u"addAccountScreen"_s));
    }

    // The composer pauses the poll; a reply draft survives a cancelled composer.
    void composerAndReplyDraft()
    {
        MailShellState *state = shell();
        // The dialog is a pop-up over the window, not an item of the page.
        auto composer = [this] { return _view->contentItem()->findChild<QObject *>(u"composeDialog"_s); };
        click(item(u"composeButton"_s));
        QTRY_VERIFY(composer() && composer()->property("opened").toBool());
        QVERIFY(!state->topmost());
        click(item(u"composeCancel"_s));
        QTRY_VERIFY(!composer());
        QTRY_VERIFY(state->topmost());

        clickRow(0);
        QTRY_VERIFY_WITH_TIMEOUT(state->reader()->selectedMessage().has_value(), 10000);
        QTRY_VERIFY(shown(u"replyDraft"_s));
        type(u"replyDraft"_s, u"Thanks, see you then"_s);
        click(item(u"replyReviewSend"_s));
        QTRY_VERIFY(composer() && composer()->property("opened").toBool());
        QObject *compose = composer()->property("state").value<QObject *>();
        QVERIFY(compose);
        QCOMPARE(compose->property("body").toString(), u"Thanks, see you then"_s);
        click(item(u"composeCancel"_s));
        QTRY_VERIFY(!composer());
        QCOMPARE(item(u"replyDraft"_s)->property("text").toString(), u"Thanks, see you then"_s);
    }

    // Closing the window keeps what the composer holds; only a message that
    // cannot be kept (its folder is gone) makes closing ask first.
    void closingWithAnUnsentMessageKeepsIt()
    {
        auto composer = [this] { return _view->contentItem()->findChild<QObject *>(u"composeDialog"_s); };
        auto discard = [this] { return _view->contentItem()->findChild<QObject *>(u"discardDialog"_s); };
        click(item(u"composeButton"_s));
        QTRY_VERIFY(composer() && composer()->property("opened").toBool());
        auto *compose = composer()->property("state").value<ComposeDialogState *>();
        QVERIFY(compose);
        QVERIFY(!compose->property("hasUnsentContent").toBool());

        type(u"composeBody"_s, u"Half a thought"_s);
        QTRY_VERIFY(compose->property("hasUnsentContent").toBool());
        _view->close();
        QTRY_VERIFY(!_view->isVisible());
        QVERIFY(!discard()->property("opened").toBool());
        // On disk at once, not a few seconds later.
        DraftStore kept;
        kept.setFolder(shell()->draftFolder());
        kept.setKey(DraftStore::composerKey());
        QCOMPARE(kept.load().value_or(Draft {}).body, u"Half a thought"_s);

        // The folder went away under the client: closing would lose the
        // text, so it asks, and Keep writing keeps the window.
        _view->show();
        QTRY_VERIFY(_view->isExposed());
        type(u"composeBody"_s, u" and more"_s);
        QVERIFY(QDir(shell()->draftFolder()).removeRecursively());
        _view->close();
        QVERIFY(_view->isVisible());
        QTRY_VERIFY(discard()->property("opened").toBool());
        click(item(u"keepWritingButton"_s));
        QTRY_VERIFY(!discard()->property("visible").toBool());
        QVERIFY(_view->isVisible());
        QCOMPARE(compose->body(), u"Half a thought and more"_s);

        _view->close();
        QTRY_VERIFY(discard()->property("opened").toBool());
        click(item(u"discardButton"_s));
        QTRY_VERIFY(!_view->isVisible());
    }

    void analyticsView()
    {
        MailShellState *state = shell();
        click(item(u"analyticsEntry"_s));
        QTRY_VERIFY(state->navigation()->analyticsView());
        QTRY_VERIFY(shown(u"analyticsDashboard"_s));
        QCOMPARE(item(u"listTitle"_s)->property("text").toString(), u"Analytics"_s);
        QTRY_VERIFY(!shown(u"messageListView"_s)); // after the cross-fade
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"kpiAll"_s), 10000);
        // A click on the breakdown's finance row shows that category's mail.
        // The rows are ordered by count, so wait until no page is arriving.
        QTRY_VERIFY(
            !state->list()->loading() && !state->list()->loadingMore() && !state->summary()->loading());
        QQuickItem *financeRow = nullptr;
        QTRY_VERIFY((financeRow = findItemWhere(_view->contentItem(), [](QQuickItem *row) {
            return row->objectName() == u"categoryRow" && row->property("key").toString() == u"finance"
                && row->isVisible();
        })));
        click(financeRow); // once the panels have faded and slid in
        QTRY_VERIFY(!state->navigation()->analyticsView());
        QCOMPARE(state->list()->category(), u"finance"_s);
        QTRY_VERIFY(shown(u"messageListView"_s) || shown(u"listEmpty"_s));
    }

    // "?" shows every key of the workspace with what it does; Escape closes
    // the list and the workspace's keys work again. The title bar's menu
    // opens the same list, and its close button closes it.
    void shortcutOverlay()
    {
        auto overlay = [this] { return _view->contentItem()->findChild<QObject *>(u"shortcutsOverlay"_s); };
        QVERIFY(overlay());
        QVERIFY(!overlay()->property("visible").toBool());
        const QList<std::pair<QString, QString>> rows {
            { u"shortcutNext"_s, u"J ↓ Open the next message"_s },
            { u"shortcutPrevious"_s, u"K ↑ Open the previous message"_s },
            { u"shortcutToggleRead"_s, u"U Mark the open message as read or unread"_s },
            { u"shortcutSearch"_s, u"/ Ctrl+F Search mail"_s },
            { u"shortcutRefresh"_s, u"R F5 Check for new mail"_s },
            { u"shortcutEscape"_s, u"Esc Leave the search field, then close the open message"_s },
            { u"shortcutHelp"_s, u"? Show these shortcuts"_s },
        };

        key(Qt::Key_Question, Qt::ShiftModifier);
        QTRY_VERIFY(overlay()->property("opened").toBool());
        QVERIFY(!shell()->topmost());
        QCOMPARE(item(u"shortcutsTitle"_s)->property("text").toString(), u"Keyboard shortcuts"_s);
        QCOMPARE(item(u"shortcutRows"_s)->property("count").toInt(), int(rows.size()));
        QQuickItem *list = item(u"shortcutsList"_s);
        for (const auto &[name, text] : rows) {
            QQuickItem *row = item(u"shortcut_"_s + name);
            QVERIFY2(row && row->isVisible(), qPrintable(name));
            // On screen without scrolling.
            // (once the pop-up's layout has been placed on a frame)
            QTRY_VERIFY2(
                row->mapToItem(list, QPointF(0, row->height())).y() <= list->height(), qPrintable(name));
            QStringList keys;
            const std::function<void(QQuickItem *)> collect = [&](QQuickItem *inside) {
                if (inside->objectName() == u"shortcutKey"_s)
                    keys.append(inside->property("text").toString());
                for (QQuickItem *child : inside->childItems())
                    collect(child);
            };
            collect(row);
            QCOMPARE(keys.join(u' ') + u' ' + findItem(row, u"shortcutAction"_s)->property("text").toString(),
                text);
        }

        key(Qt::Key_Escape);
        QTRY_VERIFY(!overlay()->property("visible").toBool());
        QTRY_VERIFY(shell()->topmost());
        key(Qt::Key_J);
        QTRY_COMPARE(shell()->reader()->selectedId(), shell()->list()->visibleModel()->items().first().id);

        openMenu(u"titleMenuButton"_s, u"titleMenu"_s);
        clickEntry(u"shortcutsMenuItem"_s);
        QTRY_VERIFY(overlay()->property("opened").toBool());
        click(item(u"shortcutsClose"_s));
        QTRY_VERIFY(!overlay()->property("visible").toBool());
    }

    void languageMenu()
    {
        LocaleStore *locale = _app->localeStore();
        click(item(u"languageButton"_s));
        QTRY_VERIFY(item(u"language_et"_s) && item(u"language_et"_s)->isVisible());
        QVERIFY(!shell()->topmost()); // a menu above the workspace pauses the poll too
        click(item(u"language_et"_s));
        QTRY_COMPARE(locale->localeCode(), u"et"_s);
        QTRY_COMPARE(_app->texts()->language(), u"et"_s);
        QTRY_COMPARE(item(u"inboxEntry"_s)->property("text").toString(), u"Sisendkaust"_s);

        click(item(u"languageButton"_s));
        QTRY_VERIFY(item(u"language_system"_s) && item(u"language_system"_s)->isVisible());
        click(item(u"language_system"_s));
        QTRY_VERIFY(!locale->locale().has_value());
    }
};

QTEST_MAIN(TestMailWorkspaceUi)
#include "test_mail_workspace_ui.moc"
