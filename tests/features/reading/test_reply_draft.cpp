// The reply draft panel: the toolbar's and quick replies' editing rules with
// the selection cases, the hand-over to the composer (the draft survives a
// cancelled composer and goes after a sent reply), the draft kept per message
// on disk, and the panel on screen in its normal and compact forms.

#include "features/compose/compose_dialog.h"
#include "features/reading/reply_draft.h"
#include "main/ondrel_mail_app.h"
#include "support/app_profile.h"
#include "support/fake_secure_store.h"
#include "support/quick_find.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// A selection as written in the table: -1 start means the field was never
// focused.
struct SelectionCase
{
    int start = -1;
    int end = -1;
};
// Registered so QVariant can carry the pair: addColumn and QFETCH in the edits table need
// SelectionCase as a metatype.
Q_DECLARE_METATYPE(SelectionCase)

namespace {

// Turns a table pair into what the edit functions take: a default SelectionCase{} gives nullopt,
// while {5, 5} gives a real but empty selection, a caret at 5. Order and range are passed on
// unchanged, so {11, 6} and {1, 9} reach the tested functions as written.
std::optional<DraftSelection> selectionOf(const SelectionCase &c)
{
    if (c.start < 0)
        return std::nullopt;
    return DraftSelection{c.start, c.end};
}

} // namespace

class TestReplyDraft : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<OndrelMailApp> _app;
    // The order of these members matters too: should cleanup() not run, they are destroyed in
    // reverse, the view before the app and the app before its folder.
    std::unique_ptr<QQuickView> _view;

    // Usable only once init() has loaded the QML, because the root object comes from setSource().
    QQuickItem *panel() const { return _view->rootObject(); }
    QQuickItem *item(const QString &name) const { return findItem(_view->contentItem(), name); }
    QQuickItem *area() const { return item(u"replyDraft"_s); }
    QString draft() const { return area()->property("text").toString(); }
    // Read through the property system because the field is known here only as a QQuickItem. The
    // position counts UTF-16 units, like QString::size().
    int caret() const { return area()->property("cursorPosition").toInt(); }

    // Sends a real mouse press and release to the middle of the item in scene coordinates, so hit
    // testing and the enabled state take part as for a user. A failed QVERIFY2 returns only from
    // this helper: the calling test runs on, already marked as failed.
    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target && target->isVisible(), qPrintable(name));
        const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, centre);
    }

    // Switches the form and waits for the layout to follow, since the implicit height may settle
    // later than the property. 228 and 455 are the heights of the whole panel; compactForm()
    // checks the box inside it.
    void setCompact(bool compact)
    {
        panel()->setProperty("compact", compact);
        QTRY_COMPARE(panel()->implicitHeight(), compact ? 228.0 : 455.0);
    }

private slots:
    // Runs before each test function and each data row, so no draft, focus or profile file carries
    // over. The order counts: the app exists before it becomes the instance, and the engine is
    // prepared before the QML that relies on it is loaded.
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        // A loopback address keeps the profile off the network, and the fixed "en" is what lets
        // panelEditing() compare English tooltips.
        AppDependencies dependencies = profileDependencies(*_dir, u"http://127.0.0.1:9"_s, u"en"_s);
        _app = std::make_unique<OndrelMailApp>(std::move(dependencies));
        OndrelMailApp::setInstance(_app.get());
        _view = std::make_unique<QQuickView>();
        OndrelMailApp::prepareEngine(_view->engine());
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        // The height equals the panel's normal implicit height, and the root is resized to the
        // view, so the normal form starts without being squeezed.
        _view->resize(720, 455);
        _view->setSource(QUrl(u"qrc:/qt/qml/Ondrel/Reading/ReplyDraftPanel.qml"_s));
        // A qrc source is loaded at once, so the status can be checked right here; a QML error
        // shows up as a failure of init() and not as a null item later.
        QCOMPARE(_view->status(), QQuickView::Ready);
        _view->show();
        _view->requestActivate();
        // An item gets active focus only in an active window, and both the caret and the Expand
        // checks depend on focus.
        QVERIFY(QTest::qWaitForWindowActive(_view.get()));
    }

    // Tears down from the user to the used: QML objects go while the app still lives, the instance
    // pointer is cleared before the app dies, and the folder goes last because the app's files are
    // in it.
    void cleanup()
    {
        _view.reset();
        OndrelMailApp::setInstance(nullptr);
        _app.reset();
        _dir.reset();
    }

    void edits_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<SelectionCase>("selection");
        QTest::addColumn<bool>("surround"); // else insert
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedCaret");

        // With nothing selected, the opening and the closing mark both land at the caret: 5 + 2 +
        // 2 = 9, so the caret ends up after the pair and not between the marks.
        QTest::newRow("bold at the caret after the first word")
            << u"Hello world"_s << SelectionCase{5, 5} << true << u"**"_s << u"Hello**** world"_s << 9;
        // Positions 6 to 11 cover "world"; two marks of one character each move the caret to 11 +
        // 2 = 13, behind the closing mark.
        QTest::newRow("italic around the selected second word")
            << u"Hello world"_s << SelectionCase{6, 11} << true << u"*"_s << u"Hello *world*"_s << 13;
        QTest::newRow("underline around the selected second word")
            << u"Hello world"_s << SelectionCase{6, 11} << true << u"_"_s << u"Hello _world_"_s << 13;
        QTest::newRow("reversed selection is put in order")
            << u"Hello world"_s << SelectionCase{11, 6} << true << u"_"_s << u"Hello _world_"_s << 13;
        QTest::newRow("numbered list in a never-focused empty draft")
            << QString() << SelectionCase{} << false << u"1. "_s << u"1. "_s << 3;
        QTest::newRow("link in a never-focused empty draft")
            << QString() << SelectionCase{} << false << u"https://"_s << u"https://"_s << 8;
        // The emoji is a surrogate pair, so the caret is 2 for "Hi", 1 for the space and 2 for the
        // emoji, 5 in all. Counting visible characters would give 4.
        QTest::newRow("never focused: insert at the end, not at 0")
            << u"Hi"_s << SelectionCase{} << false << u" 🙂"_s << u"Hi 🙂"_s << 5;
        // Surrounding follows the same rule as inserting: no selection means the end of the draft,
        // 2 + 4 = 6.
        QTest::newRow("never focused: bold at the end") << u"Hi"_s << SelectionCase{} << true << u"**"_s
                                                         << u"Hi****"_s << 6;
        // "Hello" gives way to the two units of the bullet text. The space that stood before
        // "world" stays, hence the double space, and the caret follows the inserted text at 2.
        QTest::newRow("insert replaces the selection")
            << u"Hello world"_s << SelectionCase{0, 5} << false << u"• "_s << u"•  world"_s << 2;
        // The draft has 2 characters, so {1, 9} is dropped as a whole. Clamping it to {1, 2} would
        // replace the "i" and give "H!".
        QTest::newRow("selection past the end counts as none")
            << u"Hi"_s << SelectionCase{1, 9} << false << u"!"_s << u"Hi!"_s << 3;
    }

    void edits()
    {
        QFETCH(QString, draft);
        QFETCH(SelectionCase, selection);
        QFETCH(bool, surround);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(int, expectedCaret);
        // An edit is worked out from the draft and then applied to that same draft. Its caret is a
        // position in the result, not in the text before the edit.
        const DraftEdit edit = surround ? draftSurround(draft, selectionOf(selection), text)
                                        : draftInsert(draft, selectionOf(selection), text);
        QCOMPARE(edit.applyTo(draft), expected);
        QCOMPARE(edit.caret, expectedCaret);
    }

    // Drives the state alone, without QML: send() raises sendRequested and holds sending() until
    // finish() tells how the composer ended.
    void handOver()
    {
        ReplyDraftState state;
        QSignalSpy requests(&state, &ReplyDraftState::sendRequested);
        QSignalSpy cleared(&state, &ReplyDraftState::clearDraft);
        state.send(QString()); // empty drafts go too: the composer checks them
        QVERIFY(state.sending());
        state.send(u"again"_s); // ignored while the composer is open
        // One request with the empty text proves that the second send() neither emitted again nor
        // replaced the first one.
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.first().first().toString(), QString());
        state.finish(false); // cancelled: the draft stays
        QVERIFY(!state.sending());
        QCOMPARE(cleared.count(), 0);
        // A cancelled round leaves the state ready for another send(), and only finish(true)
        // raises clearDraft.
        state.send(u"Thanks"_s);
        state.finish(true);
        QCOMPARE(cleared.count(), 1);
        QVERIFY(!state.sending());
    }

    // Quick replies and the toolbar on screen, including the never-focused
    // field and the English tooltips.
    void panelEditing()
    {
        QCOMPARE(item(u"replyBold"_s)->property("tip").toString(), u"Bold"_s);
        QCOMPARE(item(u"replyNumbered"_s)->property("tip").toString(), u"Numbered list"_s);
        QCOMPARE(item(u"replyExpand"_s)->property("tip").toString(), u"Expand"_s);

        // Covers the never-focused rule through the real field: the list mark goes to the end of
        // the empty draft, and the caret follows to 3.
        click(u"replyNumbered"_s); // the field was never focused
        QCOMPARE(draft(), u"1. "_s);
        QCOMPARE(caret(), 3);

        // Each phrase goes in at the caret with no separator. After "1. " the draft grows by 11
        // characters per click, to 25.
        click(u"quickPhrase0"_s);
        click(u"quickPhrase0"_s);
        QCOMPARE(draft(), u"1. Sounds goodSounds good"_s);
        QCOMPARE(caret(), draft().size());

        // Select "good" at the end and make it bold.
        QMetaObject::invokeMethod(area(), "select", Q_ARG(int, int(draft().size()) - 4), Q_ARG(int, int(draft().size())));
        // The selection runs from 21 to 25. The two marks make the text 29 long with the caret at
        // its end, and the selection is gone, so typing next would not overwrite the word.
        click(u"replyBold"_s);
        QCOMPARE(draft(), u"1. Sounds goodSounds **good**"_s);
        QCOMPARE(caret(), draft().size());
        QCOMPARE(area()->property("selectedText").toString(), QString());
    }

    // One continuous session: each step starts from the text and the composer state that the step
    // before left, so steps cannot be moved freely.
    void panelHandOverAndNotices()
    {
        // These signals are declared in QML, so there is no C++ member to point to and the spies
        // use the string form.
        QSignalSpy requests(panel(), SIGNAL(sendRequested(QString)));
        QSignalSpy notices(panel(), SIGNAL(notice(QString)));
        click(u"replyAiChat"_s);
        click(u"replyAskAi"_s);
        QCOMPARE(notices.count(), 2);
        QCOMPARE(notices.first().first().toString(), u"Local AI is not available in this build yet."_s);

        click(u"replyReviewSend"_s); // empty draft: the composer opens with an empty body
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.first().first().toString(), QString());
        // The button stays disabled until the panel is told that the composer has closed, which
        // mirrors the ignored second send() in handOver().
        QVERIFY(!item(u"replyReviewSend"_s)->isEnabled());
        QMetaObject::invokeMethod(panel(), "replyFinished", Q_ARG(QVariant, false));
        // replyFinished is called through the meta-object because it is a QML function; its
        // argument therefore travels as a QVariant. The wait leaves time for the enabled binding
        // to follow.
        QTRY_VERIFY(item(u"replyReviewSend"_s)->isEnabled());

        click(u"quickPhrase2"_s);
        const QString typed = draft();
        QCOMPARE(typed, u"Thanks, I’ll review it"_s);
        // Expand: back to the end of the draft, nothing selected, no composer.
        QMetaObject::invokeMethod(area(), "select", Q_ARG(int, 0), Q_ARG(int, 6));
        // "Thanks" is selected on purpose, so the checks can tell that Expand moves the caret to
        // 22, the end, and drops the selection without touching the text.
        click(u"replyExpand"_s);
        QCOMPARE(requests.count(), 1);
        QCOMPARE(caret(), typed.size());
        QCOMPARE(area()->property("selectedText").toString(), QString());
        QVERIFY(area()->hasActiveFocus());
        QCOMPARE(draft(), typed);

        click(u"replyReviewSend"_s); // the composer with the draft
        QCOMPARE(requests.count(), 2);
        QCOMPARE(requests.last().first().toString(), typed);
        QMetaObject::invokeMethod(panel(), "replyFinished", Q_ARG(QVariant, false));
        QCOMPARE(draft(), typed); // cancelled composer: nothing lost

        click(u"replyReviewSend"_s);
        // The sent path is separate from replyFinished: this call alone must empty the field.
        QMetaObject::invokeMethod(panel(), "replySent");
        QCOMPARE(draft(), QString());

        click(u"quickPhrase1"_s);
        panel()->setProperty("messageId", u"another"_s);
        QCOMPARE(draft(), QString()); // a new message, a fresh draft
    }

    // Each message keeps its own draft: typed, left for another message and
    // shown again, it comes back; the other message's starts empty.
    void panelKeepsTheDraftOfEachMessage()
    {
        // The folder must exist and be set before the first message id, so the draft typed under
        // msg-1 has a place to be kept.
        const QString folder = _dir->filePath(u"user"_s);
        QVERIFY(QDir().mkpath(folder));
        panel()->setProperty("draftFolder", folder);
        panel()->setProperty("messageId", u"msg-1"_s);
        click(u"quickPhrase1"_s);
        QCOMPARE(draft(), u"Can we schedule a call?"_s);

        // Created after msg-1 was opened, so the counts below cover just the later switches.
        QSignalSpy notices(panel(), SIGNAL(notice(QString)));
        panel()->setProperty("messageId", u"msg-2"_s);
        QCOMPARE(draft(), QString());
        // Switching messages leaves no send in progress, and msg-2 has nothing kept, so it brings
        // neither text nor a notice.
        QVERIFY(item(u"replyReviewSend"_s)->isEnabled());
        QCOMPARE(notices.count(), 0);
        panel()->setProperty("messageId", u"msg-1"_s);
        QCOMPARE(draft(), u"Can we schedule a call?"_s);
        // Coming back to a kept draft says so.
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), u"Your unsent draft is back."_s);

        // Cleared by hand, the draft is gone for good.
        QMetaObject::invokeMethod(area(), "clear");
        // Leaving and returning forces a reload; checking the field right after clear() would say
        // nothing about what is kept.
        panel()->setProperty("messageId", u"msg-2"_s);
        panel()->setProperty("messageId", u"msg-1"_s);
        QCOMPARE(draft(), QString());
    }

    // The composer opened from the panel keeps what it adds (recipients,
    // files) in the same draft; when it closes unsent, the panel goes on from
    // the composer's text, and a later panel finds both.
    void cancelledComposerHandsBackItsText()
    {
        const QString folder = _dir->filePath(u"user"_s);
        QVERIFY(QDir().mkpath(folder));
        // The panel's state and a real composer state work on one folder and one message id, which
        // is how they meet on the same kept draft.
        ReplyDraftState state;
        state.setDraftFolder(folder);
        state.setMessageId(u"msg-7"_s);
        // edited() reports the text to be kept, while send() hands it to the composer; the panel
        // does both, so the test does too.
        state.edited(u"Thanks"_s);
        QSignalSpy requests(&state, &ReplyDraftState::sendRequested);
        state.send(u"Thanks"_s);
        QCOMPARE(requests.count(), 1);

        MailMessage message;
        message.id = u"msg-7"_s;
        message.accountId = u"acc-1"_s;
        message.fromAddress = u"ann@corp.example"_s;
        message.subject = u"Hello"_s;
        // The account's id equals the message's accountId, so the composer can match the message
        // to an account in the list it is given.
        MailAccount account;
        account.id = u"acc-1"_s;
        account.emailAddress = u"me@work.example"_s;
        {
            // The inner scope destroys the composer before the panel's state goes on writing to
            // the same draft.
            ComposeDialogState composer;
            composer.setDraftFolder(folder);
            composer.start({ account }, message, u"Thanks"_s);
            // The second recipient exists only in the composer. It is the value that shows, at the
            // end, whether later edits of the text preserve the rest of the draft.
            composer.setTo(u"ann@corp.example, bob@corp.example"_s);
            composer.setBody(u"Thanks, both of you"_s);
            composer.closeUnsent();
        }
        // Both spies start here, after the first load of msg-7, so they see just what the closing
        // composer causes.
        QSignalSpy loaded(&state, &ReplyDraftState::draftLoaded);
        QSignalSpy restored(&state, &ReplyDraftState::draftRestored);
        // False means unsent: the state stops sending and passes the composer's text on through
        // draftLoaded, replacing "Thanks".
        state.composerClosed(false, u"Thanks, both of you"_s);
        QVERIFY(!state.sending());
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(loaded.first().first().toString(), u"Thanks, both of you"_s);
        state.edited(u"Thanks, both of you!"_s);
        // The draft has to be on disk before the next state reads the folder, and flush() has to
        // report success.
        QVERIFY(state.drafts().flush());

        QCOMPARE(restored.count(), 0); // handed back by the composer, not brought back

        ReplyDraftState later;
        QSignalSpy laterLoaded(&later, &ReplyDraftState::draftLoaded);
        QSignalSpy laterRestored(&later, &ReplyDraftState::draftRestored);
        later.setDraftFolder(folder);
        later.setMessageId(u"msg-7"_s);
        // The last load is checked because setting the folder and setting the id may each report
        // one.
        QCOMPARE(laterLoaded.last().first().toString(), u"Thanks, both of you!"_s);
        QCOMPARE(laterRestored.count(), 1);
        // A message without a kept draft brings nothing back.
        later.setMessageId(u"msg-8"_s);
        QCOMPARE(laterLoaded.last().first().toString(), QString());
        QCOMPARE(laterRestored.count(), 1);
        ComposeDialogState again;
        again.setDraftFolder(folder);
        again.start({ account }, message, u"Thanks, both of you!"_s);
        // The message alone would suggest ann only. Both addresses appear because the panel's edit
        // of the text left the recipients in the kept draft.
        QCOMPARE(again.to(), u"ann@corp.example, bob@corp.example"_s);
    }

    void compactForm()
    {
        setCompact(true);
        // The box takes 220 of the compact panel's 228 and 415 of the normal 455. Going back to
        // normal in the same test shows that the toolbar returns as well.
        QCOMPARE(item(u"replyBox"_s)->height(), 220.0);
        QVERIFY(!item(u"replyQuickPhrases"_s)->isVisible());
        QVERIFY(!item(u"replyToolbar"_s)->isVisible());
        QVERIFY(area()->isVisible());
        QVERIFY(item(u"replyAiChat"_s)->isVisible());
        QVERIFY(item(u"replyAskAi"_s)->isVisible());
        QVERIFY(item(u"replyReviewSend"_s)->isVisible());
        setCompact(false);
        QCOMPARE(item(u"replyBox"_s)->height(), 415.0);
        QVERIFY(item(u"replyToolbar"_s)->isVisible());
    }
};

// Supplies main() with the application object. The .moc include that follows is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestReplyDraft)
#include "test_reply_draft.moc"
