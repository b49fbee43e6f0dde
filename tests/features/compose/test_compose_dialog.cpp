// The compose dialog: start values for new messages and replies, recipient
// splitting, the attachment limits, the send fingerprint and idempotency key,
// failures that keep everything, a send against the local service, the
// dialog on screen driven with a fake file chooser, and the drafts that keep
// unsent messages (on disk, through Escape, a send and a killed client).

#include "core/mail/mail_display.h"
#include "core/network/api_exceptions.h"
#include "features/compose/compose_dialog.h"
#include "features/reading/reply_draft.h"
#include "main/ondrel_mail_app.h"
#include "support/app_profile.h"
#include "support/demo_session.h"
#include "support/fake_file_chooser.h"
#include "support/fake_mail_repository.h"
#include "support/fake_secure_store.h"
#include "support/quick_find.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Fills in the id, address and status and leaves the other fields at their defaults, so a test
// that depends on another mailbox field has to set it itself.
MailAccount account(const QString &id, const QString &email)
{
    MailAccount a;
    a.id = id;
    a.emailAddress = email;
    a.status = u"ok"_s;
    return a;
}

// The order matters to the tests. A new message starts from the first entry, acc-1, while
// answered() belongs to acc-2 at index 1, so a reply that fell back to the first mailbox would
// show up at once.
QList<MailAccount> twoAccounts()
{
    return { account(u"acc-1"_s, u"me@work.example"_s), account(u"acc-2"_s, u"me@home.example"_s) };
}

// The sender carries a display name as well as an address, so a reply's To field shows whether the
// bare address was taken out of it. The account is the second of twoAccounts(), not the default
// one.
MailMessage answered(const QString &subject)
{
    MailMessage message;
    message.id = u"msg-7"_s;
    message.accountId = u"acc-2"_s;
    message.fromAddress = u"Ann Lee <ann@corp.example>"_s;
    message.subject = subject;
    return message;
}

// A file of `size` bytes in the test's folder; its content depends on `seed`.
QString makeFile(const QTemporaryDir &dir, const QString &name, qint64 size, char seed = 'a')
{
    // Returns an empty string when the file cannot be created. On success the QFile is destroyed
    // on return, which flushes and closes it, so the caller can read the full content straight
    // away.
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QByteArray bytes(size, seed);
    // Every 97th byte is varied on top of the constant fill. With seed 'a', byte 0 stays 'a', byte
    // 97 becomes 'g' (97 % 7 is 6) and byte 194 becomes 'f' (194 % 7 is 5). A size of 0 skips the
    // loop and leaves an empty file.
    for (qint64 i = 0; i < size; i += 97)
        bytes[i] = char(seed + i % 7);
    file.write(bytes);
    return path;
}

// The signed-in user's folder, there before any draft; open to others here
// (0755), so the test sees the drafts close it.
QString userFolder(const QTemporaryDir &dir)
{
    const QString folder = dir.filePath(u"user"_s);
    QDir().mkpath(folder);
    // The mode is set explicitly because what mkpath gives a new folder depends on the umask of
    // the process. With a strict umask the folder could start at 0700, and the later check for
    // 0700 would prove nothing.
    QFile::setPermissions(folder,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther);
    return folder;
}

// The permission bits of a file or folder, -1 when it is missing.
int modeOf(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // st_mode also holds the file type, so the mask is needed before comparing: a regular file
    // with mode 0100600 comes out as 0600.
    return int(info.st_mode & 0777);
}

// Lets queued continuations (worker results, signal resumes) run.
void settleState(const std::function<bool()> &done)
{
    // A timeout records the failure but returns from this helper alone, not from the test that
    // called it. Callers that need the condition to hold must check it again, as sendHeld() does.
    QTRY_VERIFY_WITH_TIMEOUT(done(), 10000);
}

// The dialog over an empty window, as the workspace opens it.
struct DialogHarness
{
    std::unique_ptr<OndrelMailApp> app;
    std::unique_ptr<QQuickView> view;
    std::unique_ptr<QQmlComponent> component;
    // Stays null when the constructor gives up early, so tests check it before they touch the
    // state or the screen. The object comes from the component without an owner, and the
    // destructor deletes it.
    QObject *dialog = nullptr;

    // Builds the app, then a window with an empty root item, then the dialog inside that window.
    // It cannot report a failure itself: if the host file cannot be written or the window never
    // becomes active, it returns with dialog still null.
    explicit DialogHarness(const QTemporaryDir &dir)
    {
        AppDependencies dependencies = profileDependencies(dir, u"http://127.0.0.1:9"_s, u"en"_s);
        app = std::make_unique<OndrelMailApp>(std::move(dependencies));
        // The instance is set before the engine is prepared and cleared only after the view has
        // gone, so it is in place for as long as QML in this window can run.
        OndrelMailApp::setInstance(app.get());
        view = std::make_unique<QQuickView>();
        OndrelMailApp::prepareEngine(view->engine());
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(900, 800);
        const QString host = dir.filePath(u"host.qml"_s);
        QFile file(host);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write("import QtQuick\nItem {}\n");
        // QFile buffers its writes, so the file has to be closed before the view loads it.
        // Otherwise the engine could read an empty document and there would be no root item to use
        // as the dialog's parent.
        file.close();
        view->setSource(QUrl::fromLocalFile(host));
        view->show();
        view->requestActivate();
        // Keyboard focus depends on an active window. Without this wait the focus check in type()
        // could fail and Escape might never reach the dialog.
        if (!QTest::qWaitForWindowActive(view.get()))
            return;
        component = std::make_unique<QQmlComponent>(
            view->engine(), QUrl(u"qrc:/qt/qml/Ondrel/Compose/ComposeDialog.qml"_s));
        // The parent is given at creation so that the dialog has its place in the window from the
        // start. With destroyOnClose off, it outlives being closed, which lets a test read its
        // properties afterwards, open it again and leave the deletion to the harness.
        dialog = component->createWithInitialProperties(
            { { u"parent"_s, QVariant::fromValue(view->rootObject()) }, { u"destroyOnClose"_s, false } });
        if (!dialog)
            qWarning() << component->errorString();
    }

    ~DialogHarness()
    {
        // The dialog goes first, while the view that holds its parent item and its engine still
        // exists. Deleting the view first would pull both away from under it.
        delete dialog;
        view.reset();
        OndrelMailApp::setInstance(nullptr);
    }

    // Goes through the dialog's own property, so the dialog must not be null. This is a different
    // object from the fixture's _state: tests on screen have to hand it their fakes and call
    // start() on it.
    ComposeDialogState *state() const { return dialog->property("state").value<ComposeDialogState *>(); }
    // Looks the item up afresh on each call, and gives null when it finds none. Attachment rows
    // come and go during a test, so a pointer kept from an earlier call could be stale.
    QQuickItem *item(const QString &name) const { return findShownItem(view->contentItem(), name); }

    // Call start() on the state first, as the tests do, so that the fields have their values when
    // the dialog appears. The call returns once the dialog reports itself opened, not merely on
    // its way.
    void open()
    {
        QMetaObject::invokeMethod(dialog, "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
    }

    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target && target->isVisible(), qPrintable(name));
        // The centre is mapped from the item to the scene because the mouse event goes to the
        // window. An item of 100 by 40 at scene position (200, 300) is clicked at (250, 320).
        // Going through the window also means that a disabled or covered button reacts as it would
        // for a user.
        const QPoint centre
            = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre);
    }

    void type(const QString &name, const QString &text)
    {
        QQuickItem *input = item(name);
        QVERIFY2(input && input->isVisible(), qPrintable(name));
        // The click gives the field its focus, and the wait after it is needed because key events
        // go to whichever item has the focus. Typing too early would lose characters or put them
        // in another field.
        click(name);
        QTRY_VERIFY2(input->hasActiveFocus(), qPrintable(name));
        // Each character is its own key event that carries the text with an unknown key code.
        // Characters such as '@' therefore need no keyboard mapping, and the state sees the field
        // grow one character at a time.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, view.get(), Qt::Key_unknown, c, Qt::NoModifier);
    }
};

} // namespace

// QtTest runs the private slots as tests, with init() and cleanup() around each one and around
// each row of a _data function. Tests of the logic use _state with the fakes. Tests on screen
// build a DialogHarness, and the draft tests also make composers of their own to play the next
// session.
class TestComposeDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    // The state is given raw pointers to the repository and the chooser, so both must outlive it.
    // Declaring them before _state keeps that order even when members are destroyed without
    // cleanup().
    std::unique_ptr<FakeMailRepository> _repo;
    std::unique_ptr<FakeFileChooser> _chooser;
    std::unique_ptr<ComposeDialogState> _state;

    // A state for a new message with two mailboxes and "To/body" filled in.
    void newReadyState()
    {
        // start() must come before the setters because it puts the start values in place: a To
        // typed earlier would be replaced by the empty one of a new message. The mailbox is left
        // at acc-1.
        _state->start(twoAccounts(), std::nullopt, u"Hello there"_s);
        _state->setTo(u"bob@x.example"_s);
        _state->setSubject(u"Plans"_s);
    }

    void attach(const QStringList &paths)
    {
        // The answer is queued before the pick begins. Waiting on _attach() rather than calling
        // attach() means that the files are read, or the pick refused, by the time this returns.
        // An empty list plays a cancelled pick.
        _chooser->answers.push_back(paths);
        waitTask(_state->_attach());
    }

    // Presses Send and waits until the fake repository holds the call.
    std::shared_ptr<HeldVoid> sendHeld()
    {
        // The repository keeps the calls of earlier attempts, so the new one is recognised by the
        // count. On a retry, before is 1 and the wait ends at 2, with back() being the second
        // call. If none arrives the result is null. The caller settles the send with answer() or
        // fail().
        const size_t before = _repo->sendCalls.size();
        _state->send();
        settleState([&] { return _repo->sendCalls.size() > before; });
        return _repo->sendCalls.size() > before ? _repo->sendCalls.back() : nullptr;
    }

private slots:
    void init()
    {
        // The folder is new for each row, so no draft or file carries over. No draft folder is set
        // here: a test about drafts sets one before start(), which is where a stored draft is
        // picked up.
        _dir = std::make_unique<QTemporaryDir>();
        _repo = std::make_unique<FakeMailRepository>();
        _chooser = std::make_unique<FakeFileChooser>();
        _state = std::make_unique<ComposeDialogState>();
        _state->setRepository(_repo.get());
        _state->setFileChooser(_chooser.get());
    }

    void cleanup()
    {
        // The state goes first because it still points to the chooser and the repository. This
        // also ends a send or pick that a test left pending while its fakes are still there.
        _state.reset();
        _chooser.reset();
        _repo.reset();
        _dir.reset();
    }

    void recipients_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("expected");
        // Splitting at both separators gives four pieces: the two addresses, a single space and an
        // empty one. The last two are blank after trimming and are dropped, so a trailing
        // separator adds no recipient.
        QTest::newRow("comma, then semicolon space semicolon")
            << u"a@x.example,b@y.example; ;"_s << QStringList { u"a@x.example"_s, u"b@y.example"_s };
        QTest::newRow("only separators is no recipient") << u" ,;, ; "_s << QStringList {};
        QTest::newRow("pieces are trimmed, not checked")
            << u"  Ann <ann@x.example> ;not-an-address"_s
            << QStringList { u"Ann <ann@x.example>"_s, u"not-an-address"_s };
        QTest::newRow("empty") << QString() << QStringList {};
    }

    void recipients()
    {
        QFETCH(QString, to);
        QFETCH(QStringList, expected);
        QCOMPARE(splitRecipients(to), expected);
    }

    void replyStartValues_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("expected");
        QTest::newRow("upper-case RE: is kept") << u"RE: Hello"_s << u"RE: Hello"_s;
        QTest::newRow("plain subject gets Re: ") << u"Hello"_s << u"Re: Hello"_s;
        QTest::newRow("mixed case without space is kept") << u"rE:Hello"_s << u"rE:Hello"_s;
        QTest::newRow("re without colon is not a reply prefix") << u"Re Hello"_s << u"Re: Re Hello"_s;
        // The prefix is added even with nothing to put it before, and its trailing space stays.
        QTest::newRow("empty subject") << QString() << u"Re: "_s;
    }

    void replyStartValues()
    {
        QFETCH(QString, subject);
        QFETCH(QString, expected);
        QSignalSpy changed(_state.get(), &ComposeDialogState::changed);
        _state->start(twoAccounts(), answered(subject), u"my draft"_s);
        QCOMPARE(_state->subject(), expected);
        QVERIFY(_state->isReply());
        QCOMPARE(_state->to(), u"ann@corp.example"_s);
        QCOMPARE(_state->body(), u"my draft"_s);
        // The reply goes from the mailbox that received the message.
        QCOMPARE(_state->accountId(), u"acc-2"_s);
        QCOMPARE(_state->accountIndex(), 1);
        // A reply is bound to its mailbox. This call would otherwise switch to acc-1, and the
        // check after it shows that it was ignored.
        _state->chooseAccount(0);
        QCOMPARE(_state->accountId(), u"acc-2"_s);
        // The exact number of signals is left open, since setting several start values may
        // announce more than one change.
        QVERIFY(changed.count() >= 1);
    }

    void newMessageStartValues()
    {
        _state->start(twoAccounts(), std::nullopt, QString());
        QVERIFY(!_state->isReply());
        QCOMPARE(_state->accountId(), u"acc-1"_s);
        QCOMPARE(_state->to(), QString());
        QCOMPARE(_state->subject(), QString());
        // Sending is possible although To and the text are still empty. canSend() reflects the
        // mailbox and the busy states, while missing fields are refused by the send itself, so the
        // user can press the button and read what is missing.
        QVERIFY(_state->canSend());
        _state->chooseAccount(1);
        QCOMPARE(_state->accountId(), u"acc-2"_s);

        ComposeDialogState none;
        none.start({}, std::nullopt, QString());
        QCOMPARE(none.accountId(), QString());
        // An index of -1 means that no mailbox is selected. The From box on screen takes the same
        // value in replyOnScreenAndCancel().
        QCOMPARE(none.accountIndex(), -1);
        QVERIFY(!none.canSend()); // no mailbox: Send is disabled
    }

    void sizeLabels_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        // The label divides by 1024 and keeps one decimal: 1536 / 1024 is 1.5. The unit stays KB
        // for larger files too, so 2097152 bytes give 2048.0 and not 2.0 MB.
        QTest::newRow("one and a half KB") << qint64(1536) << u"1.5 KB"_s;
        QTest::newRow("2 MiB stays in KB") << qint64(2 * 1024 * 1024) << u"2048.0 KB"_s;
        QTest::newRow("empty file") << qint64(0) << u"0.0 KB"_s;
    }

    void sizeLabels()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(kilobyteSizeLabel(bytes), expected);
    }

    void sendKeys()
    {
        // The anchors \A and \z tie the match to the whole string. A plain $ would also accept a
        // key that ends in a line break.
        static const QRegularExpression shape(u"\\A[0-9a-f]{24}\\z"_s);
        QSet<QString> keys;
        for (int i = 0; i < 50; ++i) {
            const QString key = newMailSendKey();
            QVERIFY2(shape.match(key).hasMatch(), qPrintable(key));
            keys.insert(key);
        }
        // The set drops duplicates, so 50 entries mean 50 different keys. A repeated key would
        // make two separate messages look like one message sent twice.
        QCOMPARE(keys.size(), 50);
    }

    // What is refused before anything is sent; the text stays as typed.
    void refusedBeforeSending_data()
    {
        QTest::addColumn<bool>("withAccounts");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("error");
        const QString required = u"Select a mailbox, recipient and message text."_s;
        // The limit of 1048576 counts UTF-8 bytes, not characters. The last row has 524289
        // characters, about half of the limit, but at two bytes each they make 1048578 bytes and
        // are refused.
        const QString tooLong = u"The message text is too long to send (at most 1 MiB)."_s;
        QTest::newRow("no mailbox") << false << u"bob@x.example"_s << u"Hi"_s << required;
        QTest::newRow("only separators in To") << true << u" ;, "_s << u"Hi"_s << required;
        QTest::newRow("body of only spaces") << true << u"bob@x.example"_s << u"  \n\t "_s << required;
        QTest::newRow("one byte over 1 MiB")
            << true << u"bob@x.example"_s << QString(1024 * 1024 + 1, u'a') << tooLong;
        // Half a million characters, but two bytes each in UTF-8.
        QTest::newRow("over 1 MiB in UTF-8")
            << true << u"bob@x.example"_s << QString(512 * 1024 + 1, u'\u00e9') << tooLong;
    }

    void refusedBeforeSending()
    {
        QFETCH(bool, withAccounts);
        QFETCH(QString, to);
        QFETCH(QString, body);
        QFETCH(QString, error);
        _state->start(withAccounts ? twoAccounts() : QList<MailAccount>(), std::nullopt, body);
        _state->setTo(to);
        // The task is awaited directly because a refused send never reaches the repository, and
        // sendHeld() would wait for a call that does not come.
        waitTask(_state->_send());
        QCOMPARE(_state->error(), error);
        QVERIFY(_repo->sentDrafts.isEmpty());
        QVERIFY(!_state->sending());
        // The text must come back unchanged, including the row with only blanks: trimming serves
        // the check and must not alter what the user typed.
        QCOMPARE(_state->body(), body);
    }

    void sendsExactly1MiB()
    {
        // Exactly 1048576 one-byte characters, so the limit itself is still allowed. The call is
        // never answered, and cleanup() destroys the state while that send is pending.
        _state->start(twoAccounts(), std::nullopt, QString(1024 * 1024, u'a'));
        _state->setTo(u"bob@x.example"_s);
        QVERIFY(sendHeld());
        QCOMPARE(_repo->sentDrafts.size(), 1);
    }

    void sendsAsTyped()
    {
        _state->start(twoAccounts(), answered(u"Hello"_s), u"  Thanks!  \n"_s);
        _state->setTo(u"ann@corp.example; cc@corp.example"_s);
        _state->setSubject(QString()); // a subject may be empty
        attach({ makeFile(*_dir, u"notes.txt"_s, 1536) });
        QSignalSpy notices(_state.get(), &ComposeDialogState::notice);
        QSignalSpy sent(_state.get(), &ComposeDialogState::sent);

        const auto call = sendHeld();
        QVERIFY(call);
        QVERIFY(_state->sending());
        QVERIFY(!_state->canSend());
        // This is a reference into the repository's list, so it holds only while no further send
        // is added to that list. The test sends once.
        const OutgoingDraft &draft = _repo->sentDrafts.last();
        QCOMPARE(draft.accountId, u"acc-2"_s);
        QCOMPARE(draft.to, (QStringList { u"ann@corp.example"_s, u"cc@corp.example"_s }));
        QCOMPARE(draft.subject, QString());
        // The blanks around the text are sent as they are. Trimming is used to detect an empty
        // message, not to tidy up a real one.
        QCOMPARE(draft.bodyText, u"  Thanks!  \n"_s);
        QCOMPARE(draft.replyToMessageId, std::optional<QString>(u"msg-7"_s));
        QCOMPARE(draft.attachments.size(), 1);
        QCOMPARE(draft.attachments[0].filename, u"notes.txt"_s);
        QCOMPARE(draft.attachments[0].bytes.size(), 1536);
        QCOMPARE(draft.idempotencyKey, _state->sendKey());

        // The checks below do not wait, so they rely on the held send being resumed within
        // answer(), up to its signals. The spies have to be connected before this point.
        call->answer();
        QCOMPARE(sent.count(), 1);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), u"Accepted by mail server"_s);
        QVERIFY(!_state->sending());
    }

    // A key belongs to the content of a message, not to one attempt. Attempts one and two send the
    // same content and share a key; the changed text and then the changed mailbox each bring a new
    // one. If the key changed on a plain retry, a message whose answer was lost could be sent
    // twice.
    void retryKeepsKeyAndChangeMakesNewOne()
    {
        newReadyState();
        auto call = sendHeld();
        const QString first = _repo->sentDrafts.last().idempotencyKey;
        call->fail(std::make_exception_ptr(ServerUnreachableException(u"http://127.0.0.1:9"_s)));
        QCOMPARE(_state->error(), u"Cannot reach the Ondrel server at http://127.0.0.1:9"_s);
        // Everything stays for the retry.
        QCOMPARE(_state->to(), u"bob@x.example"_s);
        QCOMPARE(_state->body(), u"Hello there"_s);
        QVERIFY(!_state->sending());

        call = sendHeld();
        QVERIFY(_state->error().isEmpty()); // cleared at the next attempt
        QCOMPARE(_repo->sentDrafts.last().idempotencyKey, first);
        call->fail(std::make_exception_ptr(ApiException(502, u"mail server said no"_s)));
        QCOMPARE(_state->error(), u"mail server said no"_s);

        _state->setBody(u"Hello there!"_s);
        call = sendHeld();
        const QString second = _repo->sentDrafts.last().idempotencyKey;
        QVERIFY(second != first);
        // The error line shows only the message. The second argument, 30, does not appear in it.
        call->fail(std::make_exception_ptr(RateLimitedException(u"slow down"_s, 30)));
        QCOMPARE(_state->error(), u"slow down"_s);

        _state->chooseAccount(1);
        call = sendHeld();
        // The mailbox counts as part of the message, so changing it alone is enough for a new key.
        QVERIFY(_repo->sentDrafts.last().idempotencyKey != second);
        call->answer();
    }

    void sameFileAgainGivesSameFingerprint()
    {
        newReadyState();
        const QString a = makeFile(*_dir, u"a.bin"_s, 4000, 'a');
        const QString b = makeFile(*_dir, u"b.bin"_s, 3000, 'b');
        // The order of the list matters from here on. Removing index 1 and picking b again
        // restores [a, b], so fingerprint and key return. Removing index 0 and picking a again
        // gives [b, a], which counts as different content. Whether a file was removed in between
        // makes no difference.
        attach({ a, b });
        auto call = sendHeld();
        // Fingerprint and key are read while the call is held, so they are the ones this attempt
        // was sent with.
        const QByteArray fingerprint = _state->sendFingerprint();
        const QString key = _state->sendKey();
        QVERIFY(fingerprint.contains("\"a.bin\""));
        call->fail(std::make_exception_ptr(ApiException(500, u"boom"_s)));

        _state->removeAttachment(1);
        QCOMPARE(_state->attachments().size(), 1);
        attach({ b });
        call = sendHeld();
        QCOMPARE(_state->sendFingerprint(), fingerprint);
        QCOMPARE(_state->sendKey(), key);
        call->fail(std::make_exception_ptr(ApiException(500, u"boom"_s)));

        // The same file in another position is another message.
        _state->removeAttachment(0);
        attach({ a });
        call = sendHeld();
        QVERIFY(_state->sendFingerprint() != fingerprint);
        QVERIFY(_state->sendKey() != key);
        call->answer();
    }

    void attachmentLimits_data()
    {
        QTest::addColumn<QList<qint64>>("present");
        QTest::addColumn<QList<qint64>>("picked");
        QTest::addColumn<bool>("accepted");
        // The parentheses matter: this is nine entries of 10 bytes each. With braces it would be a
        // list of the two numbers 9 and 10.
        const QList<qint64> nine(9, 10);
        // The first of the two files would still fit, as 9 + 1 is 10, but the pick is judged as a
        // whole: 11 files are too many, so neither is added.
        QTest::newRow("nine plus two files refused as a whole") << nine << QList<qint64> { 10, 10 } << false;
        QTest::newRow("nine plus one makes ten") << nine << QList<qint64> { 10 } << true;
        // 4 + 1 + 5 MiB is exactly 10485760 bytes, and the limit is inclusive. The next row adds a
        // single byte and is refused. The files already attached count towards the total.
        QTest::newRow("exactly 10 MiB in total")
            << QList<qint64> { 4 * 1024 * 1024 } << QList<qint64> { 1024 * 1024, 5 * 1024 * 1024 } << true;
        QTest::newRow("one byte over 10 MiB") << QList<qint64> { 4 * 1024 * 1024 }
                                              << QList<qint64> { 1024 * 1024, 5 * 1024 * 1024 + 1 } << false;
        QTest::newRow("one file of 10 MiB + 1")
            << QList<qint64> {} << QList<qint64> { 10 * 1024 * 1024 + 1 } << false;
    }

    void attachmentLimits()
    {
        QFETCH(QList<qint64>, present);
        QFETCH(QList<qint64>, picked);
        QFETCH(bool, accepted);
        newReadyState();
        QStringList presentPaths;
        for (qsizetype i = 0; i < present.size(); ++i)
            presentPaths.append(makeFile(*_dir, u"present%1.bin"_s.arg(i), present[i]));
        if (!presentPaths.isEmpty())
            attach(presentPaths);
        // Makes sure that the preparation itself was accepted. Otherwise a refusal below could
        // come from the wrong pick.
        QCOMPARE(_state->attachments().size(), present.size());
        QVERIFY(_state->error().isEmpty());

        QStringList pickedPaths;
        for (qsizetype i = 0; i < picked.size(); ++i)
            pickedPaths.append(makeFile(*_dir, u"picked%1.bin"_s.arg(i), picked[i]));
        attach(pickedPaths);
        QVERIFY(!_state->attaching());
        if (accepted) {
            QVERIFY(_state->error().isEmpty());
            QCOMPARE(_state->attachments().size(), present.size() + picked.size());
            // Comparing the last entry shows that the file was read in full and that the files
            // were appended in the order of the pick.
            QCOMPARE(_state->attachments().last().bytes.size(), picked.last());
        } else {
            QCOMPARE(_state->error(), u"Up to 10 files, 10 MiB in total."_s);
            QCOMPARE(_state->attachments().size(), present.size()); // unchanged
        }
    }

    void attachFailures()
    {
        newReadyState();
        attach({ makeFile(*_dir, u"kept.txt"_s, 10) });

        // A file that cannot be read: its error, and nothing of the pick added.
        attach({ makeFile(*_dir, u"fine.txt"_s, 10), _dir->filePath(u"missing.txt"_s) });
        // fine.txt comes first in the pick and can be read, yet it is not added either: the count
        // stays at 1 for kept.txt. The error begins with the name of the file at fault, and only
        // that beginning is checked.
        QVERIFY2(_state->error().startsWith(u"missing.txt: "_s), qPrintable(_state->error()));
        QCOMPARE(_state->attachments().size(), 1);

        // The chooser itself fails.
        _chooser->failure = std::make_exception_ptr(std::runtime_error("no portal"));
        waitTask(_state->_attach());
        // What the chooser's exception says is for developers; the line is in
        // the interface language.
        QCOMPARE(_state->error(), u"Unexpected error"_s);
        QVERIFY(!_state->attaching());

        // A cancelled pick changes nothing but clears the error line.
        attach({});
        QVERIFY(_state->error().isEmpty());
        QCOMPARE(_state->attachments().size(), 1);
        QCOMPARE(_state->attachmentRows().at(0).name, u"kept.txt"_s);
    }

    void busyStatesBlockEachOther()
    {
        newReadyState();
        // Holding the chooser keeps the pick open until release(), which gives the test time to
        // try other actions while the state is attaching.
        _chooser->hold = true;
        _state->attach();
        QVERIFY(_state->attaching());
        QVERIFY(!_state->canSend());
        _state->send(); // ignored while attaching
        _state->attach(); // ignored too
        // One pick although attach() was called twice, so the second call stopped before it
        // reached the chooser.
        QCOMPARE(_chooser->picks, 1);
        _chooser->answers.push_back({ makeFile(*_dir, u"late.txt"_s, 5) });
        _chooser->release();
        settleState([&] { return !_state->attaching(); });
        QCOMPARE(_state->attachments().size(), 1);
        QVERIFY(_repo->sentDrafts.isEmpty());

        auto call = sendHeld();
        _state->removeAttachment(0); // ignored while sending
        _state->chooseAccount(1); // ignored while sending
        // This awaits the task behind attach() and still returns at once, so the guard sits in the
        // task itself. No answer is queued, and the number of picks stays at 1.
        waitTask(_state->_attach()); // ignored while sending
        QCOMPARE(_state->attachments().size(), 1);
        QCOMPARE(_state->accountId(), u"acc-1"_s);
        QCOMPARE(_chooser->picks, 1);
        call->answer();
    }

    void closedDialogIgnoresLateAnswers()
    {
        newReadyState();
        _chooser->hold = true;
        _state->attach();
        // The pick is still waiting when its state is destroyed. The release below then delivers
        // an answer to a dialog that is gone, and the test passes if nothing touches the freed
        // object.
        _state.reset(); // the dialog goes away during the pick
        _chooser->answers.push_back({ makeFile(*_dir, u"x.txt"_s, 5) });
        _chooser->release();

        _state = std::make_unique<ComposeDialogState>();
        _state->setRepository(_repo.get());
        newReadyState();
        QSignalSpy notices(_state.get(), &ComposeDialogState::notice);
        auto call = sendHeld();
        _state.reset(); // closed while sending
        // The test shares ownership of the held call, so it can be answered after the state has
        // gone. The spy keeps its count after its sender is destroyed, which makes the check below
        // possible.
        call->answer();
        QCOMPARE(notices.count(), 0);
    }

    // The dialog on screen with a fake chooser: the required-fields message,
    // attaching and removing, a failed send that keeps everything, Escape
    // ignored while sending, then a send that closes it with true.
    void dialogOnScreen()
    {
        DialogHarness ui(*_dir);
        QVERIFY(ui.dialog);
        ComposeDialogState *state = ui.state();
        state->setRepository(_repo.get());
        state->setFileChooser(_chooser.get());
        state->start(twoAccounts(), std::nullopt, QString());
        // The string form of the signal is needed because the dialog is known here only as a
        // QObject, with no C++ member to point to.
        QSignalSpy finished(ui.dialog, SIGNAL(finished(bool, QString)));
        QSignalSpy notices(ui.dialog, SIGNAL(notice(QString)));
        ui.open();

        QCOMPARE(ui.item(u"composeTitle"_s)->property("text").toString(), u"Compose"_s);
        QVERIFY(ui.item(u"composeFrom"_s)->isEnabled());
        QCOMPARE(ui.item(u"composeFrom"_s)->property("currentText").toString(), u"me@work.example"_s);
        ui.type(u"composeTo"_s, u"bob@x.example"_s);
        QCOMPARE(state->to(), u"bob@x.example"_s);
        // The button works although the text is still empty, and pressing it leads to the error
        // line instead of a send.
        ui.click(u"composeSend"_s);
        QTRY_VERIFY(ui.item(u"composeError"_s)->isVisible());
        QCOMPARE(ui.item(u"composeError"_s)->property("text").toString(),
            u"Select a mailbox, recipient and message text."_s);

        ui.type(u"composeBody"_s, u"Hi Bob"_s);
        QCOMPARE(state->body(), u"Hi Bob"_s);
        _chooser->answers.push_back({ makeFile(*_dir, u"sheet.csv"_s, 1536) });
        ui.click(u"composeAttach"_s);
        // The pick and the reading of the file finish some time after the click, so the row has to
        // be waited for.
        QTRY_VERIFY(ui.item(u"composeAttachment0"_s));
        QVERIFY(!ui.item(u"composeError"_s)->isVisible());
        QCOMPARE(findItem(ui.item(u"composeAttachment0"_s), u"attachmentSize"_s)->property("text").toString(),
            u"1.5 KB"_s);
        QCOMPARE(findItem(ui.item(u"composeAttachment0"_s), u"attachmentName"_s)->property("text").toString(),
            u"sheet.csv"_s);
        QCOMPARE(ui.item(u"removeAttachment0"_s)->property("tip").toString(), u"Remove attachment"_s);
        ui.click(u"removeAttachment0"_s);
        QTRY_VERIFY(!ui.item(u"composeAttachment0"_s));
        QVERIFY(state->attachments().isEmpty());

        ui.click(u"composeSend"_s);
        QTRY_COMPARE(_repo->sendCalls.size(), size_t(1));
        QTRY_COMPARE(ui.item(u"composeSend"_s)->property("text").toString(), u"Sending…"_s);
        QVERIFY(!ui.item(u"composeSend"_s)->isEnabled());
        QVERIFY(!ui.item(u"composeCancel"_s)->isEnabled());
        QVERIFY(!ui.item(u"composeTo"_s)->isEnabled());
        // Closing here would leave the user without the outcome of a send that is already on its
        // way, so Escape has to be ignored until the answer arrives.
        QTest::keyClick(ui.view.get(), Qt::Key_Escape);
        QVERIFY(ui.dialog->property("opened").toBool());

        _repo->sendCalls.back()->fail(std::make_exception_ptr(ApiException(502, u"Mail server refused"_s)));
        QTRY_COMPARE(ui.item(u"composeError"_s)->property("text").toString(), u"Mail server refused"_s);
        QCOMPARE(ui.item(u"composeTo"_s)->property("text").toString(), u"bob@x.example"_s);
        QCOMPARE(ui.item(u"composeSend"_s)->property("text").toString(), u"Send"_s);
        QVERIFY(ui.item(u"composeCancel"_s)->isEnabled());

        ui.click(u"composeSend"_s);
        QTRY_COMPARE(_repo->sendCalls.size(), size_t(2));
        // Nothing was edited after the failure, so the retry from the screen must carry the same
        // key as the first attempt.
        QCOMPARE(_repo->sentDrafts[1].idempotencyKey, _repo->sentDrafts[0].idempotencyKey);
        _repo->sendCalls.back()->answer();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        // The spy has been listening since before the dialog opened, so the refused send, the
        // attachment and the failed send have produced no notice of their own.
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), u"Accepted by mail server"_s);
        QTRY_VERIFY(!ui.dialog->property("visible").toBool());
    }

    // A reply: its title, the fixed From, the reply start values on screen;
    // Cancel closes with false. Without mailboxes Send is disabled.
    void replyOnScreenAndCancel()
    {
        DialogHarness ui(*_dir);
        QVERIFY(ui.dialog);
        ui.state()->start(twoAccounts(), answered(u"Hello"_s), u"draft text"_s);
        QSignalSpy finished(ui.dialog, SIGNAL(finished(bool, QString)));
        ui.open();
        QCOMPARE(ui.item(u"composeTitle"_s)->property("text").toString(), u"Reply"_s);
        QVERIFY(!ui.item(u"composeFrom"_s)->isEnabled());
        QCOMPARE(ui.item(u"composeFrom"_s)->property("currentText").toString(), u"me@home.example"_s);
        QCOMPARE(ui.item(u"composeTo"_s)->property("text").toString(), u"ann@corp.example"_s);
        QCOMPARE(ui.item(u"composeSubject"_s)->property("text").toString(), u"Re: Hello"_s);
        QCOMPARE(ui.item(u"composeBody"_s)->property("text").toString(), u"draft text"_s);
        ui.click(u"composeCancel"_s);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), false);

        // The dialog must be fully closed before it is opened again below. It may stay visible for
        // a moment after finished has been emitted.
        QTRY_VERIFY(!ui.dialog->property("visible").toBool());

        // The same state is started a second time, now as a new message without mailboxes, so
        // start() must also replace the mailbox and the reply that were there before.
        ui.state()->start({}, std::nullopt, QString());
        ui.open();
        QVERIFY(!ui.item(u"composeSend"_s)->isEnabled());
        QVERIFY(ui.item(u"composeCancel"_s)->isEnabled());
        QCOMPARE(ui.item(u"composeFrom"_s)->property("currentIndex").toInt(), -1);
    }

    // Without a chooser of its own the dialog opens the system's file dialog
    // for several files; what it hands back is attached, a cancel adds nothing.
    void systemFileDialog()
    {
        DialogHarness ui(*_dir);
        QVERIFY(ui.dialog);
        ComposeDialogState *state = ui.state();
        state->start(twoAccounts(), std::nullopt, QString());
        ui.open();
        auto *fileDialog = ui.dialog->property("fileDialog").value<QObject *>();
        QVERIFY(fileDialog);
        QCOMPARE(fileDialog->property("fileMode").toInt(), 1); // FileDialog.OpenFiles

        ui.click(u"composeAttach"_s);
        QTRY_VERIFY(fileDialog->property("visible").toBool());
        QVERIFY(state->attaching());
        QVERIFY(!ui.item(u"composeAttach"_s)->isEnabled());
        // Rejecting the file dialog is the cancel path. It must end the waiting pick, or the
        // composer would stay in its attaching state and Send would remain disabled.
        QMetaObject::invokeMethod(fileDialog, "reject");
        QTRY_VERIFY(!state->attaching());
        QVERIFY(state->attachments().isEmpty());

        ui.click(u"composeAttach"_s);
        QTRY_VERIFY(fileDialog->property("visible").toBool());
        const QString path = makeFile(*_dir, u"report.pdf"_s, 3000);
        // The choice is handed to the chooser directly because a test cannot rely on operating the
        // platform's own file dialog. The dialog window is then closed separately, since accept()
        // is called past it.
        state->systemChooser()->accept({ QUrl::fromLocalFile(path) });
        QMetaObject::invokeMethod(fileDialog, "close");
        QTRY_VERIFY(!state->attaching());
        QCOMPARE(state->attachments().size(), 1);
        QCOMPARE(state->attachments().first().filename, u"report.pdf"_s);
    }

    // The whole way to the local service: a reply with an attachment, stored
    // as typed; a retry with the same key stores nothing new.
    void sendThroughService()
    {
        QTemporaryDir dir;
        // Declared before the app, so the app is destroyed first and the service is still running
        // while the app shuts down.
        DemoService service;
        QVERIFY2(service.start(), qPrintable(service.process.output.join(u'\n')));
        AppDependencies dependencies = profileDependencies(dir, service.baseUrl());
        OndrelMailApp app(std::move(dependencies));
        service.signIn(app);
        MailRepository &repository = app.mailRepository();

        const QList<MailAccount> accounts = waitTask(repository.listAccounts());
        QVERIFY(!accounts.isEmpty());
        const MessagePage inbox = waitTask(repository.listInbox());
        QVERIFY(!inbox.items.isEmpty());
        const MailMessage original = waitTask(repository.getMessage(inbox.items.first().id));
        // The service may already hold sent messages, so later counts are compared with this
        // number and not with fixed ones.
        const int before = int(waitTask(repository.listOutgoing()).items.size());

        ComposeDialogState state;
        state.setRepository(&repository);
        state.setFileChooser(_chooser.get());
        state.start(accounts, original, u"Thanks,\n  see you  "_s);
        // The trailing comma leaves an empty last piece that must be dropped: the stored message
        // has exactly two recipients, the original sender and the added address.
        state.setTo(state.to() + u"; second@example.test,"_s);
        const QString file = makeFile(dir, u"plan.txt"_s, 2048, 'p');
        _chooser->answers.push_back({ file });
        waitTask(state._attach());
        QCOMPARE(state.attachments().size(), 1);
        QSignalSpy sent(&state, &ComposeDialogState::sent);
        waitTask(state._send());
        QVERIFY2(state.error().isEmpty(), qPrintable(state.error()));
        QCOMPARE(sent.count(), 1);

        // The page is used both parsed and as raw JSON. The raw form is needed for
        // reply_to_message_id, and the loop below finds the entry with the same id as the first
        // parsed message. The pointer it keeps stays valid because page lives to the end of the
        // test.
        const Json page = waitTask(app.api().authGet(u"/v1/dashboard/mail/sent"_s));
        const QList<OutgoingMessage> stored = OutgoingPage::fromJson(page).items;
        QCOMPARE(int(stored.size()), before + 1);
        const Json *newest = nullptr;
        for (const Json &item : page.at("data"))
            if (QString::fromStdString(item.at("id").get<std::string>()) == stored.first().id)
                newest = &item;
        QVERIFY(newest);
        const OutgoingMessage &message = stored.first();
        QCOMPARE(message.to, (QStringList { senderEmailOf(original), u"second@example.test"_s }));
        QCOMPARE(message.subject, state.subject());
        QCOMPARE(message.bodyText, u"Thanks,\n  see you  "_s);
        QCOMPARE(message.attachments.size(), 1);
        QCOMPARE(message.attachments.first().filename, u"plan.txt"_s);
        QCOMPARE(message.attachments.first().sizeBytes, 2048);
        QCOMPARE(QString::fromStdString(newest->at("reply_to_message_id").get<std::string>()), original.id);

        // Sent again unchanged, with the same key: the service recognises it.
        waitTask(state._send());
        QVERIFY2(state.error().isEmpty(), qPrintable(state.error()));
        // A successful send leaves the fields in place, so the second one has the same content and
        // key. The state reports no error, and the service still holds one new message rather than
        // two.
        QCOMPARE(int(waitTask(repository.listOutgoing()).items.size()), before + 1);
    }

    // What the user wrote comes back in a new composer: the mailbox,
    // recipients, subject, text and the attached files, read again from
    // their paths. A reply's text comes back through its reply panel, which
    // shares the draft. The file and the user's folder are owner-only.
    void draftRoundTrip_data()
    {
        QTest::addColumn<bool>("reply");
        QTest::newRow("new message") << false;
        QTest::newRow("reply") << true;
    }

    void draftRoundTrip()
    {
        QFETCH(bool, reply);
        const QString folder = userFolder(*_dir);
        const QString file = makeFile(*_dir, u"notes.txt"_s, 1536);
        // With no message to answer, the composer looks for the draft of a new message; with msg-7
        // it looks for the draft of that reply. The same value is passed to both composers, so
        // they meet at the same draft.
        const std::optional<MailMessage> replyTo
            = reply ? std::optional<MailMessage>(answered(u"Hello"_s)) : std::nullopt;
        const QString body = u"Thanks,\nsee you at ten"_s;
        QString path;
        {
            ComposeDialogState first;
            first.setFileChooser(_chooser.get());
            // The folder has to be set before start(), which looks there for an earlier draft. On
            // this first run there is none, so draftRestored() is false.
            first.setDraftFolder(folder);
            first.start(twoAccounts(), replyTo, QString());
            QVERIFY(!first.draftRestored());
            // A reply is already bound to acc-2. Choosing it by hand for a new message lets both
            // rows expect acc-2 later, and shows that the mailbox is restored rather than reset to
            // the first one.
            if (!reply)
                first.chooseAccount(1);
            first.setTo(u"bob@x.example; eve@y.example"_s);
            first.setSubject(u"Plans"_s);
            first.setBody(body);
            _chooser->answers.push_back({ file });
            waitTask(first._attach());
            QCOMPARE(first.attachments().size(), 1);
            // Writes what is still pending, so the file exists for the checks that follow without
            // waiting for a delayed save.
            first.closeUnsent();
            path = first.drafts().path();
            QCOMPARE(modeOf(path), 0600);
            // userFolder() left the folder at 0755, so 0700 here means that keeping the draft
            // closed it to the group and to others.
            QCOMPARE(modeOf(folder), 0700);
        }
        // Nothing of the message names the file.
        QVERIFY(!path.contains(u"msg-7"_s));

        QString initialBody;
        if (reply) {
            ReplyDraftState panel;
            QSignalSpy loaded(&panel, &ReplyDraftState::draftLoaded);
            panel.setDraftFolder(folder);
            panel.setMessageId(u"msg-7"_s);
            QVERIFY(!loaded.isEmpty());
            // The last signal counts, since the panel may report once for the folder and again for
            // the message. Its text is then passed to the composer as the starting text, the way a
            // reply panel hands it over.
            initialBody = loaded.last().first().toString();
            QCOMPARE(initialBody, body);
        }
        ComposeDialogState second;
        second.setDraftFolder(folder);
        second.start(twoAccounts(), replyTo, initialBody);
        QVERIFY(second.draftRestored());
        QCOMPARE(second.accountId(), u"acc-2"_s);
        QCOMPARE(second.to(), u"bob@x.example; eve@y.example"_s);
        QCOMPARE(second.subject(), u"Plans"_s);
        QCOMPARE(second.body(), body);
        // The text is there as soon as start() returns, but the attached files are read again in
        // the background. This composer has no chooser: the stored paths are enough.
        settleState([&] { return !second.attaching(); });
        QCOMPARE(second.attachmentPaths(), QStringList { file });
        QCOMPARE(second.attachments().size(), 1);
        QCOMPARE(second.attachments().first().filename, u"notes.txt"_s);
        QCOMPARE(second.attachments().first().bytes.size(), 1536);
        QCOMPARE(second.error(), QString());
    }

    // A draft whose attached file has gone since comes back without it, and
    // the error says which file.
    void restoredDraftWithAMissingFile()
    {
        const QString folder = userFolder(*_dir);
        const QString file = makeFile(*_dir, u"gone.pdf"_s, 10);
        {
            ComposeDialogState first;
            first.setFileChooser(_chooser.get());
            first.setDraftFolder(folder);
            first.start(twoAccounts(), std::nullopt, QString());
            first.setBody(u"See the file"_s);
            _chooser->answers.push_back({ file });
            waitTask(first._attach());
            first.closeUnsent();
        }
        // Removed after the first composer has gone and before the second starts, so the draft
        // still names a file that no longer exists.
        QVERIFY(QFile::remove(file));
        ComposeDialogState second;
        second.setDraftFolder(folder);
        second.start(twoAccounts(), std::nullopt, QString());
        settleState([&] { return !second.attaching(); });
        QCOMPARE(second.body(), u"See the file"_s);
        QVERIFY(second.attachments().isEmpty());
        QVERIFY2(second.error().startsWith(u"gone.pdf: "_s), qPrintable(second.error()));
    }

    // A sent message leaves no draft behind, for a new message and for a
    // reply (whose panel starts empty again).
    void sendingRemovesTheDraft_data()
    {
        QTest::addColumn<bool>("reply");
        QTest::newRow("new message") << false;
        QTest::newRow("reply") << true;
    }

    void sendingRemovesTheDraft()
    {
        QFETCH(bool, reply);
        const QString folder = userFolder(*_dir);
        const std::optional<MailMessage> replyTo
            = reply ? std::optional<MailMessage>(answered(u"Hello"_s)) : std::nullopt;
        _state->setDraftFolder(folder);
        _state->start(twoAccounts(), replyTo, QString());
        _state->setTo(u"bob@x.example"_s);
        _state->setBody(u"On my way"_s);
        // Writes the pending change now. Without it there might be no file yet, and its absence
        // after the send would prove nothing.
        QVERIFY(_state->drafts().flush());
        const QString path = _state->drafts().path();
        QVERIFY(QFile::exists(path));

        const std::shared_ptr<HeldVoid> call = sendHeld();
        QVERIFY(call);
        call->answer();
        settleState([&] { return !_state->sending(); });
        QVERIFY(!QFile::exists(path));
        // Destroying the composer is one more moment at which a pending draft could be written.
        // Doing so would bring back a message that has already been sent.
        _state.reset(); // nothing is written on the way out either
        QVERIFY(!QFile::exists(path));

        ComposeDialogState next;
        next.setDraftFolder(folder);
        next.start(twoAccounts(), replyTo, QString());
        QVERIFY(!next.draftRestored());
        QCOMPARE(next.body(), QString());
        ReplyDraftState panel;
        QSignalSpy loaded(&panel, &ReplyDraftState::draftLoaded);
        panel.setDraftFolder(folder);
        panel.setMessageId(u"msg-7"_s);
        QCOMPARE(loaded.last().first().toString(), QString());
    }

    // Escape with unsent text closes the dialog, keeps the draft and says so;
    // the composer opened again shows it with its notice, and Discard draft
    // starts afresh.
    void escapeKeepsTheDraft()
    {
        const QString folder = userFolder(*_dir);
        QString path;
        {
            // The first harness lives in its own block because the app instance is a single slot.
            // If it outlived the creation of the second harness, its destructor would clear the
            // instance that the second one had set.
            DialogHarness ui(*_dir);
            QVERIFY(ui.dialog);
            ui.state()->setDraftFolder(folder);
            ui.state()->start(twoAccounts(), std::nullopt, QString());
            QSignalSpy notices(ui.dialog, SIGNAL(notice(QString)));
            ui.open();
            QVERIFY(!ui.item(u"draftRestoredNotice"_s)->isVisible());
            ui.type(u"composeTo"_s, u"bob@x.example"_s);
            ui.type(u"composeBody"_s, u"Half a thought"_s);
            QTest::keyClick(ui.view.get(), Qt::Key_Escape);
            QTRY_VERIFY(!ui.dialog->property("visible").toBool());
            QCOMPARE(notices.count(), 1);
            QCOMPARE(notices.first().first().toString(),
                u"Draft saved. It will be back when you open it again."_s);
            // The path is taken while the dialog still exists and is used after the block to check
            // that discarding really removes this file.
            path = ui.state()->drafts().path();
            QVERIFY(QFile::exists(path));
        }
        DialogHarness ui(*_dir);
        QVERIFY(ui.dialog);
        ui.state()->setDraftFolder(folder);
        ui.state()->start(twoAccounts(), std::nullopt, QString());
        ui.open();
        QVERIFY(ui.item(u"draftRestoredNotice"_s)->isVisible());
        QCOMPARE(
            ui.item(u"draftRestoredText"_s)->property("text").toString(), u"Your unsent draft is back."_s);
        QCOMPARE(ui.item(u"composeTo"_s)->property("text").toString(), u"bob@x.example"_s);
        QCOMPARE(ui.item(u"composeBody"_s)->property("text").toString(), u"Half a thought"_s);

        ui.click(u"discardDraftButton"_s);
        QTRY_VERIFY(!ui.item(u"draftRestoredNotice"_s)->isVisible());
        QCOMPARE(ui.item(u"composeTo"_s)->property("text").toString(), QString());
        QCOMPARE(ui.item(u"composeBody"_s)->property("text").toString(), QString());
        // Discarding removes the file at once, before the dialog is closed, so a client that
        // stopped here would not bring the draft back.
        QVERIFY(!QFile::exists(path));
        // Closing an empty composer keeps nothing and says nothing.
        QSignalSpy notices(ui.dialog, SIGNAL(notice(QString)));
        ui.click(u"composeCancel"_s);
        QTRY_VERIFY(!ui.dialog->property("visible").toBool());
        QCOMPARE(notices.count(), 0);
        QVERIFY(!QFile::exists(path));
    }

    // After sign-out has removed the user's folder, a change still pending
    // writes nothing and the closing composer claims nothing.
    void nothingIsKeptAfterSignOut()
    {
        const QString folder = userFolder(*_dir);
        _state->setDraftFolder(folder);
        _state->start(twoAccounts(), std::nullopt, QString());
        _state->setBody(u"Typed just before signing out"_s);
        // The text above may still be waiting to be written. With the folder gone, a late save
        // must not create it again, or it would leave private text behind after sign-out.
        QVERIFY(QDir(folder).removeRecursively());
        QSignalSpy notices(_state.get(), &ComposeDialogState::notice);
        _state->closeUnsent();
        // The notice promises that the draft will be back, so it must not appear when nothing was
        // stored.
        QCOMPARE(notices.count(), 0);
        _state.reset();
        // Checks the folder and not just the draft file: even an empty folder would mean that a
        // late write had recreated it.
        QVERIFY(!QFileInfo::exists(folder));
    }

    // A client killed while the user types keeps what was written up to a
    // moment before: a writer process types into a composer, reports once
    // its draft has reached the disk, and is killed outright.
    void killedClientKeepsTheDraft()
    {
        const QString folder = userFolder(*_dir);
        QProcess writer;
        // Error output goes straight to the test's own, so the writer's standard output holds
        // nothing but its report and the first line can be compared exactly.
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(
            QStringLiteral(COMPOSE_DRAFT_WRITER), { folder, u"bob@x.example"_s, u"Typed before the end"_s });
        QVERIFY(writer.waitForStarted());
        // Waits for a complete line, which the writer prints when its store announces a save. The
        // writer starts its event loop only after typing the last character, so a save made by
        // that loop holds the whole text.
        QTRY_VERIFY_WITH_TIMEOUT(writer.canReadLine(), 60000);
        QCOMPARE(writer.readLine().trimmed(), QByteArray("kept"));
        writer.kill(); // SIGKILL: no clean-up runs
        QVERIFY(writer.waitForFinished());
        // QProcess reports a process ended by a signal as a crash. This rules out a writer that
        // had already left by itself, for example with code 2 for wrong arguments.
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        ComposeDialogState next;
        next.setDraftFolder(folder);
        next.start(twoAccounts(), std::nullopt, QString());
        QVERIFY(next.draftRestored());
        QCOMPARE(next.to(), u"bob@x.example"_s);
        QCOMPARE(next.body(), u"Typed before the end"_s);
        QCOMPARE(modeOf(next.drafts().path()), 0600);
    }

private:
    // Takes the address out of the sender line with the application's own function, so the
    // expected recipient follows from whichever message the service lists first.
    static QString senderEmailOf(const MailMessage &message) { return senderEmail(message.fromAddress); }
};

// Supplies main() with the application object that the windows in these tests need. The moc file
// is included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestComposeDialog)
#include "test_compose_dialog.moc"
