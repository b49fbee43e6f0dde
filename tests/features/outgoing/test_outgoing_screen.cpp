// The outgoing screen: row texts, the rule that only the newest request may
// change the list, repeated ids, Retry, and the page on screen.

#include "core/network/api_exceptions.h"
#include "core/text/app_text.h"
#include "core/text/failure.h"
#include "features/outgoing/outgoing_screen.h"
#include "main/ondrel_mail_app.h"
#include "support/app_profile.h"
#include "support/fake_mail_repository.h"
#include "support/fake_secure_store.h"
#include "support/fake_url_launcher.h"
#include "support/quick_find.h"
#include "support/user_input.h"

#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds a message whose body follows from its id, so "a" gets "Body of a", the text
// rowOpensAndCloses looks for. State and creation time are left unset; tests that need them fill
// them in afterwards.
OutgoingMessage message(const QString &id, const QString &subject = u"Hello"_s)
{
    OutgoingMessage m;
    m.id = id;
    m.subject = subject;
    m.bodyText = u"Body of "_s + id;
    m.to = { u"ann@corp.example"_s };
    return m;
}

// Wraps one message per id, keeping repeated ids as given. Leaving out the cursor makes this the
// last page, so hasMore() is expected to be false once it has been answered.
OutgoingPage page(const QStringList &ids, std::optional<QString> next = std::nullopt)
{
    OutgoingPage p;
    for (const QString &id : ids)
        p.items.append(message(id));
    p.nextCursor = std::move(next);
    return p;
}

// Reads the ids from the state's own message list, while modelIds() reads them from the row model.
// Tests compare the two to prove that the model follows the list.
QStringList ids(const OutgoingScreenState &screen)
{
    QStringList result;
    for (const OutgoingMessage &m : screen.items())
        result.append(m.id);
    return result;
}

QStringList modelIds(OutgoingScreenState &screen)
{
    QStringList result;
    for (const OutgoingRow &row : screen.model()->rows())
        result.append(row.id);
    return result;
}

// An id with no row also gives false, so a negative result does not prove that the row exists.
bool rowExpanded(OutgoingScreenState &screen, const QString &id)
{
    for (const OutgoingRow &row : screen.model()->rows())
        if (row.id == id)
            return row.expanded;
    return false;
}

// Packs the error as an exception_ptr, so a test can hand it to a pending call's fail() or carry
// it in a data column without throwing.
std::exception_ptr serviceError(const QString &text)
{
    return std::make_exception_ptr(ApiException(500, text));
}

// A screen on a fake service that has asked for its first page.
struct Started
{
    // The order of these members matters twice. They are destroyed in reverse, so the screen goes
    // before the context and repository it was given pointers to, and the tests' structured
    // bindings take their names in this order.
    FakeMailRepository repository;
    AppContext context;
    OutgoingScreenState screen;

    // The repository goes into the context before begin() sends the first request. That request is
    // outgoingCalls[0] and is still unanswered when the constructor returns, so a test's own
    // requests start at index 1.
    Started()
    {
        context.setRepository(&repository);
        screen.setContext(&context);
        screen.begin();
    }
};

} // namespace

// Tests the screen state without a window. The fake repository records each request and leaves it
// pending until the test calls answer() or fail() on it, which lets a test pick the order in which
// replies arrive. A slot ending in _data supplies the rows for the slot of the same name.
class TestOutgoingScreen : public QObject
{
    Q_OBJECT

private slots:
    // ---- row texts ----

    void stateLabel_data()
    {
        // Column names and types must match the QFETCH lines in stateLabel(). The state is
        // optional so that a row can stand for an answer with no state at all.
        QTest::addColumn<std::optional<QString>>("state");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("kind");
        QTest::newRow("accepted") << std::optional<QString>(u"sent"_s) << u"Accepted by mail server"_s
                                  << u"sent"_s;
        QTest::newRow("failed") << std::optional<QString>(u"failed"_s) << u"Submission failed"_s
                                << u"failed"_s;
        QTest::newRow("uncertain") << std::optional<QString>(u"uncertain"_s)
                                   << u"Outcome uncertain — check before resending"_s << u"uncertain"_s;
        QTest::newRow("sending") << std::optional<QString>(u"sending"_s) << u"Sending / outcome pending"_s
                                 << u"pending"_s;
        // A state string outside the known ones must read as pending, not as sent or failed, so
        // that the row claims no outcome it cannot know.
        QTest::newRow("unknown state of a newer service")
            << std::optional<QString>(u"deferred"_s) << u"Sending / outcome pending"_s << u"pending"_s;
        QTest::newRow("letter case is not folded")
            << std::optional<QString>(u"SENT"_s) << u"Sending / outcome pending"_s << u"pending"_s;
        QTest::newRow("answer without a state")
            << std::optional<QString>() << u"Sending / outcome pending"_s << u"pending"_s;
    }

    void stateLabel()
    {
        QFETCH(std::optional<QString>, state);
        QFETCH(QString, label);
        QFETCH(QString, kind);
        // The row is made from JSON instead of a filled-in struct, so that fromJson() is tested
        // along with outgoingRow(). The state is left out here and added below.
        Json json = { { "id", "o1" }, { "subject", "Hi" }, { "body_text", "" },
            { "to", { "a@x.example", "b@y.example" } }, { "attachments", Json::array() } };
        // With an empty optional the key is missing altogether, which is a different input from a
        // null or empty state.
        if (state)
            json["state"] = state->toStdString();
        const OutgoingRow row = outgoingRow(OutgoingMessage::fromJson(json), u"en", false);
        // The subtitle joins the recipients with a comma and puts the state label after the dot,
        // so one comparison covers both parts.
        QCOMPARE(row.subtitle, u"a@x.example, b@y.example · "_s + label);
        QCOMPARE(row.stateKind, kind);
    }

    void rowTexts()
    {
        OutgoingMessage m = message(u"o1"_s, QString());
        // Sizes are divided by 1024 and shown with one decimal: 1536 gives 1.5 and 0 gives 0.0.
        // The last one is 1048628 / 1024 = 1024.05, shown as 1024.1, which proves both the
        // rounding and that the unit stays KB above a megabyte.
        m.attachments = { { u"report.pdf"_s, 1536 }, { u"empty.txt"_s, 0 }, { u"big.zip"_s, 1048576 + 52 } };
        // Noon on the 5th is far enough from the ends of the month that the year and month checked
        // below hold in whatever time zone the text is written.
        m.createdAt = QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC);

        const OutgoingRow english = outgoingRow(m, u"en", true);
        QCOMPARE(english.title, u"(no subject)"_s);
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // braced list at its commas into several macro arguments.
        QCOMPARE(english.attachmentLines,
            (QStringList { u"report.pdf · 1.5 KB"_s, u"empty.txt · 0.0 KB"_s, u"big.zip · 1024.1 KB"_s }));
        QVERIFY2(english.createdText.contains(u"2024"_s) && english.createdText.contains(u"Mar"_s),
            qPrintable(english.createdText));
        QVERIFY(english.expanded);

        const OutgoingRow russian = outgoingRow(m, u"ru", false);
        QCOMPARE(russian.title, appText(u"ru", u"noSubject"));
        // Comparing with appText() alone would also pass if Russian fell back to the English
        // wording, so the two titles must differ as well.
        QVERIFY(russian.title != english.title);
        QVERIFY(russian.subtitle.endsWith(appText(u"ru", u"mailPending")));

        // A message without a creation time gives an empty text, not a placeholder or an invalid
        // date.
        m.createdAt.reset();
        QCOMPARE(outgoingRow(m, u"en", false).createdText, QString());
    }

    // ---- requests ----

    void firstPageAndNextPage()
    {
        // Set up by hand instead of through Started, because the checks before begin() need a
        // screen that has not yet sent a request.
        FakeMailRepository repository;
        AppContext context;
        context.setRepository(&repository);
        OutgoingScreenState screen;
        screen.setContext(&context);
        // The state counts as loading even before begin(), so a page that has just opened does not
        // claim that the list is empty.
        QVERIFY(screen.loading());
        QVERIFY(!screen.showEmpty());
        screen.begin();
        QCOMPARE(repository.outgoingCalls.size(), size_t(1));
        QCOMPARE(repository.outgoingCalls[0]->cursor, std::nullopt);

        // The answer reaches the screen before answer() returns, so the checks follow directly
        // without running an event loop.
        repository.outgoingCalls[0]->answer(page({ u"a"_s, u"b"_s }, u"c1"_s));
        QVERIFY(!screen.loading());
        QCOMPARE(ids(screen), (QStringList { u"a"_s, u"b"_s }));
        QCOMPARE(modelIds(screen), ids(screen));
        QVERIFY(screen.hasMore());

        // The cursor from the last answer, "c1", goes out with this request. The page that comes
        // back has no cursor, which ends the list.
        screen.loadMore();
        QVERIFY(screen.loading());
        QCOMPARE(repository.outgoingCalls[1]->cursor, std::optional<QString>(u"c1"_s));
        repository.outgoingCalls[1]->answer(page({ u"c"_s }));
        QCOMPARE(ids(screen), (QStringList { u"a"_s, u"b"_s, u"c"_s }));
        QVERIFY(!screen.hasMore());

        // Without a next page "Load more" asks for nothing.
        screen.loadMore();
        QCOMPARE(repository.outgoingCalls.size(), size_t(2));

        // A refresh replaces the list.
        screen.refresh();
        // "a" was in the old list but is kept here, in its new place: ids are checked for repeats
        // against the new list, not against the one being replaced.
        repository.outgoingCalls[2]->answer(page({ u"z"_s, u"a"_s }));
        QCOMPARE(ids(screen), (QStringList { u"z"_s, u"a"_s }));
    }

    void repeatedIdsAreDropped_data()
    {
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<QStringList>("expected");
        // "b" ends the first page and also starts the second, as happens when the queue shifts
        // between two requests. The second "b" is dropped and the rest are appended, giving a, b,
        // c, d.
        QTest::newRow("queue moved between requests")
            << QStringList { u"a"_s, u"b"_s } << QStringList { u"b"_s, u"c"_s, u"d"_s }
            << QStringList { u"a"_s, u"b"_s, u"c"_s, u"d"_s };
        QTest::newRow("nothing new") << QStringList { u"a"_s, u"b"_s } << QStringList { u"a"_s, u"b"_s }
                                     << QStringList { u"a"_s, u"b"_s };
        // Checking only against the messages already shown would let the second "c" and second "d"
        // through. Ids must also be compared with those added earlier from the same page.
        QTest::newRow("repeated inside one page")
            << QStringList { u"a"_s } << QStringList { u"c"_s, u"c"_s, u"a"_s, u"d"_s, u"d"_s }
            << QStringList { u"a"_s, u"c"_s, u"d"_s };
    }

    void repeatedIdsAreDropped()
    {
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(QStringList, expected);
        Started started;
        auto &[repository, context, screen] = started;
        // The cursor is required here: without it loadMore() sends nothing and there would be no
        // outgoingCalls[1] to answer.
        repository.outgoingCalls[0]->answer(page(first, u"next"_s));
        screen.loadMore();
        repository.outgoingCalls[1]->answer(page(second));
        QCOMPARE(ids(screen), expected);
        QCOMPARE(modelIds(screen), expected);
        // The cast is there because QCOMPARE wants both sides to have the same type, and a list's
        // size is wider than int.
        QCOMPARE(screen.count(), int(expected.size()));
    }

    void onlyTheNewestRequestChangesTheScreen_data()
    {
        QTest::addColumn<bool>("staleFails");
        QTest::newRow("stale page answered") << false;
        QTest::newRow("stale page failed") << true;
    }

    void onlyTheNewestRequestChangesTheScreen()
    {
        QFETCH(bool, staleFails);
        Started started;
        auto &[repository, context, screen] = started;
        repository.outgoingCalls[0]->answer(page({ u"a"_s }, u"c1"_s));

        // "Load more" waits; a refresh starts meanwhile.
        screen.loadMore();
        screen.refresh();
        // begin(), loadMore() and refresh() have each raised the generation by one, giving 3. A
        // reply belonging to an earlier number must be ignored.
        QCOMPARE(screen.generation(), 3);
        QCOMPARE(repository.outgoingCalls[2]->cursor, std::nullopt);

        // Created after the refresh has started, so that it counts only signals caused by the late
        // reply.
        QSignalSpy changed(&screen, &OutgoingScreenState::changed);
        if (staleFails)
            repository.outgoingCalls[1]->fail(serviceError(u"late failure"_s));
        else
            repository.outgoingCalls[1]->answer(page({ u"stale"_s }, u"c-stale"_s));
        QCOMPARE(changed.size(), 0);
        // The refresh is still pending, so the late reply must not end the loading state, whether
        // it brought a page or an error.
        QVERIFY(screen.loading());
        QVERIFY(!screen.hasError());
        QCOMPARE(ids(screen), QStringList { u"a"_s });
        // Starting a refresh keeps the old list and cursor; they are replaced when its answer
        // arrives. The late page's "c-stale" must not slip in meanwhile.
        QCOMPARE(screen.nextCursor(), std::optional<QString>(u"c1"_s));

        repository.outgoingCalls[2]->answer(page({ u"n1"_s, u"n2"_s }));
        QVERIFY(!screen.loading());
        QCOMPARE(ids(screen), (QStringList { u"n1"_s, u"n2"_s }));
        QVERIFY(!screen.hasMore());
    }

    void olderRefreshCannotOverwriteNewerOne()
    {
        Started started;
        auto &[repository, context, screen] = started;
        screen.refresh();
        repository.outgoingCalls[1]->answer(page({ u"new"_s }));
        // The older request here is the one sent by begin(), answered after the newer one has
        // finished. Its cursor must be dropped along with its messages, or "Load more" would
        // continue from the wrong list.
        repository.outgoingCalls[0]->answer(page({ u"old"_s }, u"old-cursor"_s));
        QCOMPARE(ids(screen), QStringList { u"new"_s });
        QVERIFY(!screen.hasMore());
        QVERIFY(!screen.loading());
    }

    void retryRepeatsTheLastKindOfRequest_data()
    {
        QTest::addColumn<bool>("failRefresh");
        QTest::newRow("after a failed refresh") << true;
        QTest::newRow("after a failed load more") << false;
    }

    void retryRepeatsTheLastKindOfRequest()
    {
        QFETCH(bool, failRefresh);
        Started started;
        auto &[repository, context, screen] = started;
        repository.outgoingCalls[0]->answer(page({ u"a"_s, u"b"_s }, u"c1"_s));

        if (failRefresh)
            screen.refresh();
        else
            screen.loadMore();
        repository.outgoingCalls[1]->fail(serviceError(u"Service unavailable"_s));
        QVERIFY(!screen.loading());
        QCOMPARE(screen.errorText(), u"Service unavailable"_s);
        // Messages already shown stay; the cursor is kept for the retry.
        QCOMPARE(ids(screen), (QStringList { u"a"_s, u"b"_s }));
        QCOMPARE(screen.nextCursor(), std::optional<QString>(u"c1"_s));
        QVERIFY(!screen.showEmpty());

        screen.retry();
        QVERIFY(screen.loading());
        QVERIFY(!screen.hasError());
        QCOMPARE(repository.outgoingCalls.size(), size_t(3));
        // Retry repeats the kind of request that failed: a refresh starts again without a cursor,
        // while a load more sends "c1" again.
        QCOMPARE(repository.outgoingCalls[2]->cursor,
            failRefresh ? std::nullopt : std::optional<QString>(u"c1"_s));
        repository.outgoingCalls[2]->answer(page({ u"b"_s, u"c"_s }));
        // The same answer, b and c, ends differently in the two cases. After a refresh it replaces
        // the list, giving b, c; after a load more it is appended to a, b and the repeated "b" is
        // dropped, giving a, b, c.
        QCOMPARE(ids(screen),
            failRefresh ? (QStringList { u"b"_s, u"c"_s }) : (QStringList { u"a"_s, u"b"_s, u"c"_s }));
        QVERIFY(!screen.hasError());
    }

    void failureTexts_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("text");
        QTest::newRow("service error") << serviceError(u"Mailbox is locked"_s) << u"Mailbox is locked"_s;
        QTest::newRow("unreachable") << std::make_exception_ptr(ServerUnreachableException(
            u"http://127.0.0.1:9"_s)) << u"Cannot reach the Ondrel server at http://127.0.0.1:9"_s;
        // The parser's detail is kept off the screen and a general sentence is shown, whereas a
        // service error shows the service's own text.
        QTest::newRow("malformed answer") << std::make_exception_ptr(ParseError(u"items is not a list"_s))
                                          << u"The Ondrel service sent an answer this app cannot read."_s;
    }

    void failureTexts()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, text);
        Started started;
        auto &[repository, context, screen] = started;
        repository.outgoingCalls[0]->fail(failure);
        QCOMPARE(screen.errorText(), text);
        QVERIFY(!text.isEmpty());
        // A failure on screen is worded again when the language changes.
        screen.setLanguage(u"ar"_s);
        // This works only if the screen keeps the failure itself and not just its finished text.
        // The expected wording is built with the same LoadOutgoing action that the screen has to
        // use.
        QCOMPARE(screen.errorText(), failureText(Failure::of(failure, Failure::Action::LoadOutgoing), u"ar"));
    }

    void emptyTextOnlyAfterAFinishedRequest()
    {
        FakeMailRepository repository;
        AppContext context;
        context.setRepository(&repository);
        OutgoingScreenState screen;
        screen.setContext(&context);
        QVERIFY(!screen.showEmpty()); // before the first request
        screen.begin();
        QVERIFY(!screen.showEmpty());
        repository.outgoingCalls[0]->fail(serviceError(u"down"_s));
        QVERIFY(!screen.showEmpty()); // the error is shown instead
        // Retry clears the error while the list is still empty, so it is the loading state that
        // now holds back the empty text.
        screen.retry();
        QVERIFY(!screen.showEmpty());
        // A successful answer with no messages is the one case in this test that may show the
        // empty text.
        repository.outgoingCalls[1]->answer(page({}));
        QVERIFY(screen.showEmpty());
    }

    void openRowsStayOpen()
    {
        Started started;
        auto &[repository, context, screen] = started;
        repository.outgoingCalls[0]->answer(page({ u"a"_s, u"b"_s }, u"c1"_s));
        // Rows are opened by id, and that choice has to outlive the rows themselves, since both a
        // further page and a refresh change the list.
        screen.toggleExpanded(u"b"_s);
        QVERIFY(rowExpanded(screen, u"b"_s));
        QVERIFY(!rowExpanded(screen, u"a"_s));

        screen.loadMore();
        repository.outgoingCalls[1]->answer(page({ u"c"_s }));
        QVERIFY(rowExpanded(screen, u"b"_s));

        screen.refresh();
        // "b" comes back in the new list and is still open, while "new", which was never toggled,
        // starts closed.
        repository.outgoingCalls[2]->answer(page({ u"new"_s, u"b"_s }));
        QVERIFY(rowExpanded(screen, u"b"_s));
        QVERIFY(!rowExpanded(screen, u"new"_s));

        screen.toggleExpanded(u"b"_s);
        QVERIFY(!rowExpanded(screen, u"b"_s));
    }

    // A closed page drops its answers; a page opened after it is untouched.
    void answerAfterThePageIsGone_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("late page") << false;
        QTest::newRow("late failure") << true;
    }

    void answerAfterThePageIsGone()
    {
        QFETCH(bool, fails);
        FakeMailRepository repository;
        AppContext context;
        context.setRepository(&repository);
        // Held by pointer so that it can be destroyed in mid-test while its request is still
        // pending.
        auto closed = std::make_unique<OutgoingScreenState>();
        closed->setContext(&context);
        closed->begin();
        OutgoingScreenState reopened;
        reopened.setContext(&context);
        reopened.begin();
        // Request 0 now has no screen behind it, while request 1 belongs to the reopened one. The
        // reply to request 0 must neither touch the destroyed state nor reach the other screen
        // through the shared repository.
        closed.reset();

        if (fails)
            repository.outgoingCalls[0]->fail(serviceError(u"late"_s));
        else
            repository.outgoingCalls[0]->answer(page({ u"stale"_s }, u"c-stale"_s));
        QVERIFY(reopened.loading());
        QVERIFY(!reopened.hasError());
        QCOMPARE(reopened.count(), 0);

        repository.outgoingCalls[1]->answer(page({ u"a"_s }));
        QCOMPARE(ids(reopened), QStringList { u"a"_s });
        QVERIFY(!reopened.hasMore());
    }
};

// The page on screen, with its state fed by the fake repository.
class TestOutgoingScreenUi : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<OndrelMailApp> _app;
    std::unique_ptr<FakeMailRepository> _repository;
    std::unique_ptr<AppContext> _context;
    // Owned by the page in the view, so it must not be used after the view is reset.
    OutgoingScreenState *_screen = nullptr; // the page's own
    std::unique_ptr<QQuickView> _view;

    // May be null when no such item is found. The helpers below check for that; tests that read a
    // property directly rely on the item being there.
    QQuickItem *item(const QString &name) const { return findShownItem(_view->contentItem(), name); }

    // Lets the page draw some frames so that bindings and layout catch up with the state before
    // items are looked up or clicked.
    void settle() { UserInput::waitForFrames(_view.get()); }

    // A failed QVERIFY2 returns from this function only. The failure is recorded, but the calling
    // test goes on to its next line.
    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        UserInput::click(_view.get(), target);
    }

    bool shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }

    // A missing item also counts as not enabled, so a check that something is disabled says
    // nothing about whether it is on screen.
    bool enabled(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isEnabled();
    }

private slots:
    // Runs before each test, so every one starts with a fresh profile, repository and page. The
    // app instance is set before the engine is prepared and the page is loaded into it.
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        AppDependencies dependencies = profileDependencies(*_dir, u"http://127.0.0.1:9"_s, u"en"_s);
        dependencies.urlLauncher = std::make_unique<FakeUrlLauncher>();
        _app = std::make_unique<OndrelMailApp>(std::move(dependencies));
        OndrelMailApp::setInstance(_app.get());

        _repository = std::make_unique<FakeMailRepository>();
        _context = std::make_unique<AppContext>();
        _context->setRepository(_repository.get());
        _view = std::make_unique<QQuickView>();
        OndrelMailApp::prepareEngine(_view->engine());
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        // Opened as the workspace opens it: with the context, building its own state.
        _view->setInitialProperties({ { u"context"_s, QVariant::fromValue(_context.get()) } });
        _view->resize(900, 700);
        _view->setSource(QUrl(u"qrc:/qt/qml/Ondrel/Outgoing/OutgoingScreen.qml"_s));
        // Stops here if the page did not load, since rootObject() would then be null on the next
        // line.
        QCOMPARE(_view->status(), QQuickView::Ready);
        _screen = _view->rootObject()->property("screen").value<OutgoingScreenState *>();
        QVERIFY(_screen);
        _view->show();
        _view->requestActivate();
        // Key presses and focus need an active window, so the tests must not start before it is.
        QVERIFY(QTest::qWaitForWindowActive(_view.get()));
    }

    // Takes things down in the reverse order of init(). The view goes first, because its page and
    // state still use the context and repository; the temporary directory goes last, after the app
    // whose profile lives in it.
    void cleanup()
    {
        _view.reset();
        _screen = nullptr;
        _context.reset();
        _repository.reset();
        // Cleared before the app is destroyed, so that the global instance never points to a
        // deleted object.
        OndrelMailApp::setInstance(nullptr);
        _app.reset();
        _dir.reset();
    }

    void loadsOnOpenAndDisablesActionsWhileLoading()
    {
        // The page asked for the first page itself, and nothing else yet.
        QCOMPARE(_repository->outgoingCalls.size(), size_t(1));
        QVERIFY(shown(u"outgoingProgress"_s));
        QVERIFY(!enabled(u"outgoingRefresh"_s));
        QVERIFY(!shown(u"outgoingEmpty"_s));

        _repository->outgoingCalls[0]->fail(serviceError(u"Service unavailable"_s));
        settle();
        QVERIFY(!shown(u"outgoingProgress"_s));
        QVERIFY(shown(u"outgoingError"_s));
        QCOMPARE(item(u"outgoingError"_s)->property("text").toString(), u"Service unavailable"_s);
        QVERIFY(!shown(u"outgoingEmpty"_s));

        click(u"outgoingRetry"_s);
        QCOMPARE(_repository->outgoingCalls.size(), size_t(2));
        settle();
        // Either outcome is accepted: the button may stay visible but disabled, or vanish together
        // with the error. What matters is that a second retry cannot be clicked during the first.
        QVERIFY(!enabled(u"outgoingRetry"_s) || !shown(u"outgoingRetry"_s));
        QVERIFY(!enabled(u"outgoingRefresh"_s));

        _repository->outgoingCalls[1]->answer(page({ u"a"_s, u"b"_s }, u"c1"_s));
        settle();
        QVERIFY(!shown(u"outgoingError"_s));
        QVERIFY(shown(u"outgoingLoadMore"_s));
        QVERIFY(enabled(u"outgoingLoadMore"_s));

        click(u"outgoingLoadMore"_s);
        QCOMPARE(_repository->outgoingCalls.size(), size_t(3));
        QCOMPARE(_repository->outgoingCalls[2]->cursor, std::optional<QString>(u"c1"_s));
        settle();
        QVERIFY(!enabled(u"outgoingLoadMore"_s));
        QVERIFY(!enabled(u"outgoingRefresh"_s));
        // An empty page without a cursor adds nothing but still ends the list, so "Load more" goes
        // away and Refresh can be used again.
        _repository->outgoingCalls[2]->answer(page({}));
        settle();
        QVERIFY(!shown(u"outgoingLoadMore"_s));
        QVERIFY(enabled(u"outgoingRefresh"_s));
    }

    void emptyList()
    {
        _repository->outgoingCalls[0]->answer(page({}));
        settle();
        QVERIFY(shown(u"outgoingEmpty"_s));
        QCOMPARE(item(u"outgoingEmpty"_s)->property("text").toString(), u"No outgoing messages yet."_s);

        click(u"outgoingRefresh"_s);
        QCOMPARE(_repository->outgoingCalls.size(), size_t(2));
        settle();
        // The list is still empty at this point, but a request is running, so the text must be
        // hidden until the answer arrives.
        QVERIFY(!shown(u"outgoingEmpty"_s));
    }

    void rowOpensAndCloses()
    {
        // A single message keeps the lookups below unambiguous, since items are found by name and
        // not by message id.
        OutgoingPage first = page({ u"a"_s });
        first.items[0].attachments = { { u"report.pdf"_s, 1536 } };
        first.items[0].state = u"failed"_s;
        _repository->outgoingCalls[0]->answer(first);
        settle();
        QCOMPARE(item(u"outgoingRowTitle"_s)->property("text").toString(), u"Hello"_s);
        QCOMPARE(item(u"outgoingRowSubtitle"_s)->property("text").toString(),
            u"ann@corp.example · Submission failed"_s);
        QVERIFY(!shown(u"outgoingDetails"_s));

        click(u"outgoingRow"_s);
        settle();
        QVERIFY(shown(u"outgoingDetails"_s));
        QCOMPARE(item(u"outgoingBody"_s)->property("text").toString(), u"Body of a"_s);
        QCOMPARE(item(u"outgoingAttachment"_s)->property("text").toString(), u"report.pdf · 1.5 KB"_s);

        // A refresh keeps the row open.
        click(u"outgoingRefresh"_s);
        _repository->outgoingCalls[1]->answer(page({ u"z"_s, u"a"_s }));
        settle();
        QVERIFY(shown(u"outgoingDetails"_s));

        // The keyboard opens and closes a row too.
        QQuickItem *header = item(u"outgoingRow"_s);
        // There are two rows now, and the lookup by name does not say which one it returned. The
        // id is therefore read from the row, and its starting state is remembered instead of
        // assumed.
        const QString id = header->parentItem()->property("messageId").toString();
        const bool wasOpen = _screen->isExpanded(id);
        // A click toggles the row and leaves it focused for the keys.
        click(u"outgoingRow"_s);
        QCOMPARE(_screen->isExpanded(id), !wasOpen);
        // Focus may arrive a little after the click, so this polls for it; the keys below go to
        // whichever item has it.
        QTRY_VERIFY(header->hasActiveFocus());
        QTest::keyClick(_view.get(), Qt::Key_Space);
        QCOMPARE(_screen->isExpanded(id), wasOpen);
        QTest::keyClick(_view.get(), Qt::Key_Return);
        // Three toggles in a row: the click flips the starting state, Space flips it back and
        // Return flips it again. If the row was open, it ends closed.
        QCOMPARE(_screen->isExpanded(id), !wasOpen);
    }

    void backClosesThePage()
    {
        // The signal is looked up by name at run time, because the root object is known here only
        // as a QQuickItem, which has no such member to point to.
        QSignalSpy closed(_view->rootObject(), SIGNAL(closed()));
        click(u"backButton"_s);
        QCOMPARE(closed.size(), 1);
        QTest::keyClick(_view.get(), Qt::Key_Escape);
        // The page only announces that it wants to close and stays in the view, so Escape still
        // reaches it and raises the total to 2.
        QCOMPARE(closed.size(), 2);
    }
};

// Runs both test classes in one process. They share a single QGuiApplication, which must exist
// before any window or QML engine is created.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    int status = 0;
    {
        TestOutgoingScreen test;
        // qExec() returns non-zero on failure. Combining the results with OR keeps a failure from
        // the first class even when the second one passes.
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        TestOutgoingScreenUi test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "test_outgoing_screen.moc"
