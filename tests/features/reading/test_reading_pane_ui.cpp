// The reading pane on screen, fed a prepared content object: the states it
// shows, the header, the copy button and its notice, the attachment cards, the
// HTML toggle, link chips and the compact height.

#include "core/messages/message_list_model.h"
#include "features/reading/reading_pane_content.h"
#include "main/ondrel_mail_app.h"
#include "support/app_profile.h"
#include "support/fake_secure_store.h"
#include "support/fake_url_launcher.h"
#include "support/quick_find.h"
#include "support/user_input.h"

#include <QClipboard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QFontMetricsF>
#include <QFile>
#include <QGuiApplication>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Walks the visual tree depth first through childItems, so it also reaches items made by repeaters
// and loaders, hidden ones included. Matches are appended in tree order and the list is never
// cleared, so several calls can gather into one list, as attachmentCards does. A null root adds
// nothing.
void findAll(QQuickItem *root, const QString &name, QList<QQuickItem *> &found)
{
    if (!root)
        return;
    if (root->objectName() == name)
        found.append(root);
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        findAll(child, name, found);
}

// The id is built from the file name ("att-invoice.pdf"), so two attachments of one message need
// different names to have different ids. A non-empty contentId marks an image that belongs to the
// body, which the pane leaves out of its cards.
MailAttachment attachment(const QString &filename, qint64 size, const QString &contentId, bool downloadable)
{
    MailAttachment a;
    a.id = u"att-"_s + filename;
    a.filename = filename;
    a.contentId = contentId;
    a.sizeBytes = size;
    a.downloadable = downloadable;
    return a;
}

// The shared fixture; the tests depend on its details. The sender has both a name and an address,
// the text holds a spaced code and a link followed by a full stop, and of the three attachments
// one is inline and one cannot be downloaded. Changing any of these changes the expected values
// below.
MailMessage sampleMessage()
{
    MailMessage message;
    message.id = u"m1"_s;
    message.fromAddress = u"Ann Lee <ann@corp.example>"_s;
    message.toAddresses = {u"me@home.example"_s};
    message.subject = u"Your order"_s;
    message.bodyText = u"Your verification code is 123 456. Total $25.00\nDetails: https://www.shop.example/orders/42."_s;
    message.bodyHtml = u"<p>Your verification code is 123 456.</p>"_s;
    message.sentAt = QDateTime(QDate(2024, 3, 5), QTime(14, 30), Qt::UTC);
    message.attachments = {attachment(u"invoice.pdf"_s, 1536, {}, true), attachment(u"logo.png"_s, 900, u"logo@x"_s, true),
                           attachment(u"terms.pdf"_s, 1572864, {}, false)};
    return message;
}

} // namespace

// Qt Test runs init before and cleanup after each test slot, so every test starts with its own
// profile, app, content and window, and nothing set on the pane carries over.
class TestReadingPaneUi : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<OndrelMailApp> _app;
    // The view's QML holds this as a plain pointer, so it has to outlive the view.
    std::unique_ptr<ReadingPaneContent> _content;
    std::unique_ptr<QQuickView> _view;

    // The root object of ReadingPane.qml. Tests play the part of its owner: they set its
    // properties from outside and spy on its signals.
    QQuickItem *pane() const { return _view->rootObject(); }
    // Looks the item up afresh on each call, starting from the window's content item.
    QQuickItem *item(const QString &name) const { return findItem(_view->contentItem(), name); }
    QList<QQuickItem *> items(const QString &name) const
    {
        QList<QQuickItem *> found;
        findAll(_view->contentItem(), name, found);
        return found;
    }

    // Lets the layouts place everything: a change shows after the next frames.
    void settle() { UserInput::waitForFrames(_view.get()); }

    // The point is in the target's own coordinates; a negative x, as in the default, means the
    // centre. Frames are awaited first because the position is turned into window coordinates,
    // which are right only after layout. Visibility here is the effective one, so a hidden parent
    // also fails the check.
    void click(QQuickItem *target, QPointF at = QPointF(-1, -1))
    {
        settle();
        QVERIFY(target);
        QVERIFY2(target->isVisible(), qPrintable(target->objectName()));
        if (at.x() < 0)
            at = QPointF(target->width() / 2, target->height() / 2);
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, target->mapToScene(at).toPoint());
    }

private slots:
    // The order matters: the app instance is set before the engine is prepared and the QML loaded,
    // and the content is handed over before setSource, because initial properties are applied only
    // while the root object is being created.
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        // The server address is on the loopback interface, and the language is fixed to English
        // because the tests compare interface texts word for word.
        AppDependencies dependencies = profileDependencies(*_dir, u"http://127.0.0.1:9"_s, u"en"_s);
        // Replaced before the dependencies are moved into the app, so a link opened through the
        // app starts no real browser.
        dependencies.urlLauncher = std::make_unique<FakeUrlLauncher>();
        _app = std::make_unique<OndrelMailApp>(std::move(dependencies));
        OndrelMailApp::setInstance(_app.get());

        _content = std::make_unique<ReadingPaneContent>();
        _content->setTimeContext(TimeLabelContext::current(u"en"_s));
        _view = std::make_unique<QQuickView>();
        OndrelMailApp::prepareEngine(_view->engine());
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        _view->setInitialProperties({{u"content"_s, QVariant::fromValue(_content.get())}});
        // Taller than the compact limit, so tests see the full layout unless they resize the
        // window.
        _view->resize(900, 900);
        _view->setSource(QUrl(u"qrc:/qt/qml/Ondrel/Reading/ReadingPane.qml"_s));
        QCOMPARE(_view->status(), QQuickView::Ready);
        _view->show();
        _view->requestActivate();
        // An active window is needed for keyboard focus, which the Return key checks in
        // linkChipOpensItsLink rely on.
        QVERIFY(QTest::qWaitForWindowActive(_view.get()));
    }

    // Takes things down in the reverse order of init. The view goes before the content it points
    // to, the global instance is cleared before the app it refers to is destroyed, and the profile
    // directory goes last.
    void cleanup()
    {
        _view.reset();
        _content.reset();
        OndrelMailApp::setInstance(nullptr);
        _app.reset();
        _dir.reset();
    }

    // Steps through the pane's states in turn: empty, loading, then error. The checks follow each
    // property change without waiting, so the visibility has to follow the properties directly.
    void statesBeforeAMessage()
    {
        QVERIFY(item(u"readingEmpty"_s)->isVisible());
        QVERIFY(!item(u"readingMessage"_s)->isVisible());

        pane()->setProperty("loading", true);
        QVERIFY(item(u"readingLoading"_s)->isVisible());
        QVERIFY(!item(u"readingEmpty"_s)->isVisible());

        pane()->setProperty("loading", false);
        pane()->setProperty("error", u"Message not found"_s);
        _content->setMessage(sampleMessage()); // the error replaces the whole pane
        QVERIFY(item(u"readingError"_s)->isVisible());
        QCOMPARE(item(u"readingError"_s)->property("text").toString(), u"Message not found"_s);
        QVERIFY(!item(u"readingMessage"_s)->isVisible());
    }

    void headerAndCard()
    {
        _content->setMessage(sampleMessage());
        QVERIFY(item(u"readingMessage"_s)->isVisible());
        QCOMPARE(item(u"subjectText"_s)->property("text").toString(), u"Your order"_s);
        QCOMPARE(item(u"senderNameText"_s)->property("text").toString(), u"Ann Lee"_s);
        QVERIFY(item(u"senderEmailText"_s)->isVisible());
        QCOMPARE(item(u"toLineText"_s)->property("text").toString(), u"To: me@home.example"_s);
        QVERIFY(!item(u"fullTimeText"_s)->property("text").toString().isEmpty());

        QVERIFY(item(u"smartCard"_s)->isVisible());
        QCOMPARE(item(u"smartCardLabel"_s)->property("text").toString(), u"Verification code"_s);
        // The card shows the code as the sender spaced it, while the copy button below puts it on
        // the clipboard without the space: "123 456" is shown, "123456" is copied.
        QCOMPARE(item(u"smartCardValue"_s)->property("text").toString(), u"123 456"_s);
        {
            // Tabular figures: every digit of the code takes the same width.
            const QFontMetricsF metrics(item(u"smartCardValue"_s)->property("font").value<QFont>());
            // Compares 1 to 9 with 0 in the font the item really uses, so a change of font or of
            // its features in the QML is caught here.
            for (char16_t digit = u'1'; digit <= u'9'; ++digit)
                QCOMPARE(metrics.horizontalAdvance(QChar(digit)), metrics.horizontalAdvance(u'0'));
        }
        // Emptied first so that text left from earlier cannot satisfy the comparison after the
        // click.
        QGuiApplication::clipboard()->clear();
        click(item(u"smartCardCopy"_s));
        QCOMPARE(QGuiApplication::clipboard()->text(), u"123456"_s);
        // The notice appears some time after the click, so its text and state are polled. The last
        // wait allows 4 s, which leaves room for the 2 s display time on a slow machine.
        QTRY_COMPARE(item(u"copiedNotice"_s)->property("currentText").toString(), u"Copied"_s);
        QTRY_VERIFY(item(u"noticeBox"_s)->property("shown").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!item(u"noticeBox"_s)->property("shown").toBool(), 4000); // gone after 2 s

        // A text without a code brings up no card, even with digits in the sender's address. A
        // bare address has no separate name, so the second line, which would only repeat it, stays
        // hidden.
        MailMessage plain = sampleMessage();
        plain.bodyText = u"Nothing to copy here."_s;
        plain.fromAddress = u"12345@gmail.com"_s;
        _content->setMessage(plain);
        QVERIFY(!item(u"smartCard"_s)->isVisible());
        QVERIFY(!item(u"senderEmailText"_s)->isVisible());
    }

    // Markup from a sender is text: a hostile message shows its tags as
    // written, fetches nothing (no tracking beacon) and hides no recipient,
    // in the reading pane and in the list.
    void hostileMarkupIsShownAsText()
    {
        // A real listener on this machine stands for the tracking server. Any connection counts as
        // a fetch, whatever it asks for.
        QTcpServer beacon;
        QVERIFY(beacon.listen(QHostAddress::LocalHost));
        int fetches = 0;
        // One signal may stand for several waiting connections, so the loop drains the queue until
        // nextPendingConnection returns null.
        connect(&beacon, &QTcpServer::newConnection, &beacon, [&] {
            while (QTcpSocket *socket = beacon.nextPendingConnection()) {
                ++fetches;
                socket->close();
            }
        });
        // Built only after listen has succeeded, because the system picks the port and serverPort
        // has no value to offer before that.
        const QString tag = u"<img src=\"http://127.0.0.1:%1/t.gif\">"_s.arg(beacon.serverPort());
        MailMessage message = sampleMessage();
        message.fromAddress = tag + u"<b>Mallory</b> <mallory@evil.example>"_s;
        message.subject = tag + u"<i>Invoice</i>"_s;
        message.toAddresses = {tag + u"hidden@evil.example"_s, u"me@home.example"_s};
        // Read as markup, the part between the comment marks would vanish and the name would look
        // like "invoice.pdf". Shown as text, the ".exe" stays visible.
        message.attachments = {attachment(tag + u"invoice.pdf<!--.exe-->"_s, 1536, {}, true)};
        _content->setMessage(message);
        settle();

        QCOMPARE(item(u"subjectText"_s)->property("text").toString(), message.subject);
        const QString toLine = item(u"toLineText"_s)->property("text").toString();
        // Markup in the first recipient must not swallow that address or the one after it.
        QVERIFY2(toLine.contains(u"hidden@evil.example"_s) && toLine.contains(u"me@home.example"_s), qPrintable(toLine));
        QVERIFY(item(u"attachmentName"_s)->property("text").toString().contains(u"<!--.exe-->"_s));

        // The list row of the same message.
        MessageListModel model;
        MessageListItem row;
        // Sender, subject, snippet and account address all carry tags, so each text the row may
        // show is put to the test.
        row.id = u"m1"_s;
        row.fromAddress = message.fromAddress;
        row.subject = message.subject;
        row.snippet = tag + u"<u>snippet</u>"_s;
        row.accountEmail = tag + u"box@home.example"_s;
        row.category = u"finance"_s;
        model.setItems({row});
        // Declared after the model so that it is destroyed first; its QML points to the model
        // until then.
        QQuickView list;
        OndrelMailApp::prepareEngine(list.engine());
        list.setResizeMode(QQuickView::SizeRootObjectToView);
        list.setInitialProperties({{u"model"_s, QVariant::fromValue(&model)}, {u"showMailboxes"_s, true}});
        list.resize(700, 400);
        list.setSource(QUrl(u"qrc:/qt/qml/Ondrel/List/MessageList.qml"_s));
        QCOMPARE(list.status(), QQuickView::Ready);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));

        // Anything the views were going to fetch has had its chance.
        QTest::qWait(500);
        // The wait before this runs the event loop, which the listener shares with the views.
        // Without it a connection could be pending and still not be counted.
        QCOMPARE(fetches, 0);
        // Every text item that shows a part of the message shows it as plain text.
        const auto checkPlain = [&](QQuickItem *root) {
            // An explicit stack takes the place of recursion; the order of the visit does not
            // matter. Items without a text property give an empty string and pass.
            QList<QQuickItem *> pending{root};
            while (!pending.isEmpty()) {
                QQuickItem *current = pending.takeLast();
                pending.append(current->childItems());
                // The skip comes after the children were added to the stack, so only this item is
                // exempt and anything inside it is still checked.
                if (current->objectName() == u"readableBody") // our own markup, from escaped text
                    continue;
                const QString text = current->property("text").toString();
                // Zero is the plain text value of Qt's text formats. A Text item left on its
                // default detects the format by itself and would render the tags, so it fails
                // here.
                if (text.contains(u"<img"_s) || text.contains(u"<b>"_s) || text.contains(u"<u>"_s))
                    QVERIFY2(current->property("textFormat").toInt() == 0 /* plain */,
                             qPrintable(current->objectName() + u": "_s + text));
            }
        };
        checkPlain(_view->contentItem());
        checkPlain(list.contentItem());
    }

    void attachmentCards()
    {
        // The signal is declared in QML and has no C++ member to point to, so the spy needs the
        // string form with the exact signature.
        QSignalSpy save(pane(), SIGNAL(saveAttachment(int)));
        _content->setMessage(sampleMessage());
        // Two of the three attachments count: logo.png has a contentId and is left out of both the
        // title and the cards.
        QCOMPARE(item(u"attachmentsTitle"_s)->property("text").toString(), u"2 Attachments"_s);
        const QList<QQuickItem *> cards = items(u"attachmentCard"_s);
        QCOMPARE(cards.size(), 2);
        QList<QQuickItem *> icons;
        // Both searches append to the same list, so with one icon per card, index 0 belongs to the
        // first card and index 1 to the second. The second icon is found although it is hidden.
        findAll(cards.at(0), u"attachmentDownloadIcon"_s, icons);
        findAll(cards.at(1), u"attachmentDownloadIcon"_s, icons);
        QCOMPARE(icons.size(), 2);
        QVERIFY(icons.at(0)->isVisible());
        QVERIFY(!icons.at(1)->isVisible());

        // A pane tall enough for the body and the reply panel below it; then tap the cards.
        _view->resize(900, 1500);
        QQuickItem *body = item(u"readingBody"_s);
        // Compares the lower edges of the second card and of the scrolling body in window
        // coordinates. Until the card lies inside the body, a click at its centre could land on
        // something else.
        QTRY_VERIFY(cards.at(1)->mapToScene(QPointF(0, cards.at(1)->height())).y()
                    <= body->mapToScene(QPointF(0, body->height())).y());
        click(cards.at(1));
        QCOMPARE(save.size(), 0); // not downloadable: the tap does nothing
        click(cards.at(0));
        QCOMPARE(save.size(), 1);
        // The signal carries the index of the attachment; 0 is invoice.pdf, the first one.
        QCOMPARE(save.at(0).at(0).toInt(), 0);

        MailMessage none = sampleMessage();
        // With only an inline image left there is nothing to list, so the whole section goes,
        // title included.
        none.attachments = {attachment(u"logo.png"_s, 900, u"logo@x"_s, true)};
        _content->setMessage(none);
        QVERIFY(!item(u"attachmentsSection"_s)->isVisible());
    }

    void htmlToggle()
    {
        QSignalSpy toggled(pane(), SIGNAL(toggleHtml()));
        _content->setMessage(sampleMessage());
        QQuickItem *toggle = item(u"htmlToggle"_s);
        QVERIFY(toggle->isVisible());
        QCOMPARE(toggle->property("text").toString(), u"Original view"_s);
        QVERIFY(item(u"readableBody"_s)->isVisible());
        // The loader stays inactive while the readable text is shown, so no HTML view is built
        // until one is wanted.
        QVERIFY(!item(u"htmlBodyLoader"_s)->property("active").toBool());
        click(toggle);
        // The click is checked for its signal alone; the switch itself is made further down by
        // setting showHtml, as the pane's owner would.
        QCOMPARE(toggled.size(), 1);

        // A stand-in for the HTML view (the web engine stays out of this test).
        QTemporaryDir fakeDir;
        const QString fake = fakeDir.filePath(u"FakeHtmlBody.qml"_s);
        {
            // The inner scope closes the file and so flushes it before the loader reads it.
            QFile file(fake);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("import QtQuick\nItem { property var content; signal openLink(string url); implicitHeight: 321 }\n");
        }
        QQuickItem *loader = item(u"htmlBodyLoader"_s);
        // Has to come before showHtml is set, since turning that on makes the loader active and it
        // would build whatever source it has at that moment.
        loader->setProperty("source", QUrl::fromLocalFile(fake));
        QSignalSpy opened(pane(), SIGNAL(openLink(QString)));

        pane()->setProperty("showHtml", true);
        QCOMPARE(toggle->property("text").toString(), u"Readable text"_s);
        QVERIFY(loader->property("active").toBool());
        QVERIFY(!item(u"readableBody"_s)->isVisible());
        QTRY_VERIFY(loader->property("item").value<QObject *>()); // built asynchronously
        QObject *html = loader->property("item").value<QObject *>();
        // The loader has to hand the pane's own content object to the view it built.
        QCOMPARE(html->property("content").value<QObject *>(), _content.get());
        QTRY_COMPARE(loader->height(), 321.0);
        QTRY_COMPARE(loader->width(), item(u"readingBody"_s)->width() - 56);
        // Invoking a signal by name emits it, as if a link had been followed inside the HTML view;
        // the pane must send it on as its own openLink.
        QMetaObject::invokeMethod(html, "openLink", Q_ARG(QString, u"https://example.com/"_s));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), u"https://example.com/"_s);

        // showHtml is still true here, yet without any HTML the loader turns inactive and the
        // placeholder text takes over.
        MailMessage neither = sampleMessage();
        neither.bodyText.clear();
        neither.bodyHtml.clear();
        _content->setMessage(neither);
        QVERIFY(!toggle->isVisible());
        QVERIFY(!item(u"htmlBodyLoader"_s)->property("active").toBool());
        QVERIFY(item(u"noContentText"_s)->isVisible());
        QCOMPARE(item(u"noContentText"_s)->property("text").toString(), u"(no content)"_s);
    }

    void linkChipOpensItsLink()
    {
        QSignalSpy opened(pane(), SIGNAL(openLink(QString)));
        _content->setMessage(sampleMessage());
        QQuickItem *body = item(u"readableBody"_s);
        QTRY_VERIFY(body->height() > 0);
        // Find the chip by asking the text where its link lies.
        QPointF hit(-1, -1);
        // Tries a grid of points 4 pixels apart and stops at the first one over a link; the
        // hit.x() test ends the outer loop too. Chip positions depend on the fonts of the machine,
        // so they cannot be written down as fixed numbers.
        for (qreal y = 2; y < body->height() && hit.x() < 0; y += 4) {
            for (qreal x = 2; x < body->width(); x += 4) {
                QString link;
                QMetaObject::invokeMethod(body, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x), Q_ARG(qreal, y));
                if (!link.isEmpty()) {
                    // Moves 6 pixels to the right, off the chip's left edge: a link first met at x
                    // = 42 is clicked at x = 48.
                    hit = QPointF(x + 6, y);
                    break;
                }
            }
        }
        QVERIFY(hit.x() >= 0);
        click(body, hit);
        QCOMPARE(opened.size(), 1);
        // The full stop that ends the sentence in the sample text is not part of the link.
        QCOMPARE(opened.at(0).at(0).toString(), u"https://www.shop.example/orders/42"_s);

        // From the keyboard: Return with the cursor on a chip opens it, elsewhere nothing.
        QString plain;
        // getText returns the characters without markup, counted the same way as cursor positions,
        // so an index found in this string can be used as a cursorPosition.
        QMetaObject::invokeMethod(body, "getText", Q_RETURN_ARG(QString, plain), Q_ARG(int, 0),
                                  Q_ARG(int, body->property("length").toInt()));
        const qsizetype chip = plain.indexOf(u"shop.example"_s);
        QVERIFY(chip > 0);
        click(body, QPointF(4, 4)); // into the text, away from the chip
        QTRY_VERIFY(body->hasActiveFocus());
        // Position 3 lies within the first word, "Your", so Return must leave the count at one.
        body->setProperty("cursorPosition", 3);
        QTest::keyClick(_view.get(), Qt::Key_Return);
        QCOMPARE(opened.size(), 1);
        // Two characters into the chip's visible text, so the cursor is clearly inside the link
        // and not on its border.
        body->setProperty("cursorPosition", int(chip + 2));
        QTest::keyClick(_view.get(), Qt::Key_Return);
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.at(1).at(0).toString(), u"https://www.shop.example/orders/42"_s);
    }

    void newMessageStartsAtTheTop()
    {
        MailMessage first = sampleMessage();
        first.bodyText = QStringList(200, u"A line of a long message."_s).join(u'\n');
        _content->setMessage(first);
        settle();
        QQuickItem *body = item(u"readingBody"_s);
        // Makes sure that there is something to scroll; otherwise the position set next would
        // prove nothing.
        QVERIFY(body->property("contentHeight").toReal() > body->height());
        body->setProperty("contentY", 600);
        MailMessage second = first;
        // Only the id differs. With the same long text the old position would still be valid, so
        // the return to the top must come from the change of message and not from a shorter
        // content. It is checked without waiting, so it has to happen within setMessage.
        second.id = u"m2"_s;
        _content->setMessage(second);
        QCOMPARE(body->property("contentY").toReal(), 0.0);
    }

    void compactBelow760()
    {
        _content->setMessage(sampleMessage());
        QQuickItem *reply = item(u"replyDraftPanel"_s);
        QVERIFY(reply);
        // The two heights, 700 and 800, lie on either side of the limit. The window change is
        // awaited, but the reply panel is checked at once because it must change together with the
        // pane.
        _view->resize(900, 700);
        QTRY_VERIFY(pane()->property("compact").toBool());
        QVERIFY(reply->property("compact").toBool()); // the reply panel follows
        _view->resize(900, 800);
        QTRY_VERIFY(!pane()->property("compact").toBool());
        QVERIFY(!reply->property("compact").toBool());
    }

    void briefWithAndWithoutAnalytics()
    {
        // The brief is a component of its own, so it gets its own window and uses neither the pane
        // nor the content made in init.
        QQuickView view;
        OndrelMailApp::prepareEngine(view.engine());
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(700, 800);
        view.setSource(QUrl(u"qrc:/qt/qml/Ondrel/Analytics/MailBrief.qml"_s));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        view.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QQuickItem *brief = view.rootObject();
        const auto find = [&](const QString &name) { return findItem(view.contentItem(), name); };

        // No analytics yet: the title and the shortcuts hint only.
        QVERIFY(find(u"briefTitle"_s)->isVisible());
        QCOMPARE(find(u"briefTitle"_s)->property("text").toString(), u"Your mail at a glance"_s);
        QVERIFY(find(u"shortcutsHint"_s)->isVisible());
        QVERIFY(!find(u"briefNumbers"_s)->isVisible());
        QVERIFY(!find(u"briefInsights"_s)->isVisible());
        QVERIFY(!find(u"briefAnalyticsButton"_s)->isVisible());

        QSignalSpy open(brief, SIGNAL(openAnalytics()));
        brief->setProperty("hasAnalytics", true);
        brief->setProperty("unread", 7);
        brief->setProperty("today", 3);
        brief->setProperty("total", 120);
        // Four are given but only the first three are shown, in their order; "four" is dropped.
        brief->setProperty("insights", QStringList {u"one"_s, u"two"_s, u"three"_s, u"four"_s});
        QVERIFY(find(u"briefNumbers"_s)->isVisible());
        QList<QQuickItem *> insights;
        findAll(view.contentItem(), u"briefInsight"_s, insights);
        QCOMPARE(insights.size(), 3);
        QCOMPARE(insights.at(2)->property("text").toString(), u"three"_s);
        QList<QQuickItem *> numbers;
        // Searches below briefUnread only, so that a value belonging to another number cannot be
        // picked up.
        findAll(find(u"briefUnread"_s), u"briefNumberValue"_s, numbers);
        QCOMPARE(numbers.size(), 1);
        QCOMPARE(numbers.at(0)->property("text").toString(), u"7"_s);

        QQuickItem *button = find(u"briefAnalyticsButton"_s);
        // The button has only just become visible and gets its place with the next frame. The spy
        // is set up before the update is requested so that this frame cannot be missed; settle
        // would wait on the other window.
        QSignalSpy swapped(&view, &QQuickWindow::frameSwapped);
        view.update();
        QVERIFY(swapped.wait(2000));
        QTest::mouseClick(&view, Qt::LeftButton, {},
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QCOMPARE(open.size(), 1);
    }

    void mirroredForRightToLeft()
    {
        _content->setMessage(sampleMessage());
        settle();
        QQuickItem *name = item(u"senderNameText"_s);
        QQuickItem *subject = item(u"subjectText"_s);
        const qreal nameLeftToRight = name->mapToScene(QPointF(0, 0)).x();
        // Gives the x of the first character inside the item. The item's own position would not
        // show on which side its text starts.
        const auto firstLetterX = [](QQuickItem *edit) {
            QRectF rect;
            QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, 0));
            return rect.x();
        };
        QVERIFY(firstLetterX(subject) < subject->width() / 2);

        // As the root does for Arabic: the interface language and the mirroring change together.
        _app->localeStore()->chooseLocale(u"ar"_s);
        // An attached property has to be resolved through the item's QML context, which a plain
        // setProperty by name does not do.
        QQmlProperty(pane(), u"LayoutMirroring.enabled"_s, qmlContext(pane())).write(true);
        // Without this the mirroring would stop at the pane itself and not reach the header items
        // measured below.
        QQmlProperty(pane(), u"LayoutMirroring.childrenInherit"_s, qmlContext(pane())).write(true);
        QTRY_VERIFY(name->mapToScene(QPointF(0, 0)).x() < nameLeftToRight); // the avatar moved to the right
        QTRY_VERIFY(firstLetterX(subject) > subject->width() / 2);          // the subject starts at the right
    }
};

// Creates the application object that windows and the clipboard need, then runs the test slots.
// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TestReadingPaneUi)
#include "test_reading_pane_ui.moc"
