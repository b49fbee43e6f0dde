// The HTML view of a message in a real web engine: page loading and height,
// inline images, links, and the private scheme's refusals. Runs under Xvfb.

#include "features/mail/reading_pane.h"
#include "main/ondrel_mail_app.h"
#include "support/fake_secure_store.h"

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Looks for the library name in this process's own memory map, so it can tell whether the engine
// has been loaded without calling into it. A map that cannot be opened counts as not loaded.
bool webEngineMapped()
{
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngine");
}

// Resident memory of this process from the VmRSS line: "VmRSS:   2048 kB" loses its six-character
// label, is trimmed to "2048 kB" and gives 2048. The answer is -1 when the file or the line is not
// there.
qint64 residentKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Encodes a plain picture of the given size in memory. Tests recognise it later by its natural
// size in the page, so the size matters and the colour does not.
QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Its 50x10 size differs from the 40x30 PNG the loader answers with, so a test can tell from the
// size which picture was drawn.
const QByteArray svgBytes = QByteArrayLiteral(
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"50\" height=\"10\"><rect width=\"50\" height=\"10\" "
    "fill=\"#405BDD\"/></svg>");

// Fills in the fields that do not vary between tests. An empty contentId stands for an attachment
// that a cid: reference cannot match by id.
MailAttachment attachment(const QString &id, const QString &filename, const QString &type, const QString &contentId)
{
    MailAttachment result;
    result.id = id;
    result.filename = filename;
    result.contentType = type;
    result.contentId = contentId;
    result.sizeBytes = 100;
    result.downloadable = true;
    return result;
}

// What the fake repository answers for an attachment id.
enum class Answer
{
    Png,
    Svg,
    // The download succeeds but the bytes are no image, unlike Fails, where the download itself
    // throws.
    Garbage,
    Fails
};

} // namespace

// Stands outside the anonymous namespace because the macro specialises a Qt template and has to be
// used at global scope.
Q_DECLARE_METATYPE(Answer)

class TestHtmlMailBody : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    // The app is created before the view and released after it; cleanupTestCase keeps that order.
    std::unique_ptr<OndrelMailApp> _app;
    std::unique_ptr<QQuickView> _view;
    // The object the QML harness shows. QML gets a plain pointer to it, so it has to outlive the
    // view.
    ReadingPaneContent _content;
    // Answer per attachment id, read at the moment of the download. An id without an entry fails.
    QHash<QString, Answer> _answers;
    // Downloads per attachment id since the last show(), failed ones included.
    QHash<QString, int> _calls;
    // Root item of the QML scene, set in initTestCase and not to be used once the view is gone.
    QQuickItem *_harness = nullptr;
    // Numbers the messages so that each show() presents a new message id, even for identical HTML.
    int _shown = 0;

    // Null until the asynchronous loader has finished, which initTestCase uses to wait for it.
    QQuickItem *body() const { return _harness->property("body").value<QQuickItem *>(); }
    QQuickItem *webView() const { return body()->findChild<QQuickItem *>(u"htmlMailView"_s); }
    // Finds the page object by class name among the body's direct children, so the test needs no
    // header for it. Null if there is none.
    QObject *page() const
    {
        for (QObject *child : body()->children())
            if (child->inherits("HtmlMailPage"))
                return child;
        return nullptr;
    }

    void show(const QString &html, const QList<MailAttachment> &attachments = {})
    {
        MailMessage message;
        message.id = u"m-"_s + QString::number(++_shown);
        message.fromAddress = u"news@example.com"_s;
        message.subject = u"Subject"_s;
        message.bodyHtml = html;
        message.attachments = attachments;
        // Cleared before the message is set, because setting it can start downloads that belong to
        // the new count.
        _calls.clear();
        const QUrl before = page()->property("documentUrl").toUrl();
        _content.setMessage(message);
        // The address has to change at once. Otherwise the waits below could be met by the
        // previous message, which is already loaded and has a height.
        QVERIFY(page()->property("documentUrl").toUrl() != before);
        QTRY_VERIFY_WITH_TIMEOUT(body()->property("loaded").toBool(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(body()->property("contentHeight").toReal() > 0, 10000);
        // A positive height is not yet the final one, so tests that compare heights or click at
        // positions need it to come to rest first.
        settle();
    }

    // Waits until the measured height stays the same for a moment.
    void settle()
    {
        // Compares the height with that of 250 ms before and returns on the first equal pair.
        // After 40 rounds, about 10 seconds, it gives up without failing, and the caller's own
        // checks decide.
        qreal last = body()->implicitHeight();
        for (int round = 0; round < 40; ++round) {
            QTest::qWait(250);
            const qreal now = body()->implicitHeight();
            if (qFuzzyCompare(now, last))
                return;
            last = now;
        }
    }

    // Runs a script in the view's isolated world and answers its result.
    QJsonValue evaluate(const QString &script)
    {
        // The result comes back through a callback that raises this counter. Waiting for the
        // counter, not for a changed result, also works when two scripts in a row give the same
        // text.
        const int answers = _harness->property("answers").toInt();
        // The script becomes the body of a function, so callers write "return ..." and may declare
        // variables. JSON.stringify turns any result into one string that fits the harness's
        // string property.
        QMetaObject::invokeMethod(_harness, "run", Q_ARG(QVariant, QVariant::fromValue(webView())),
                                  Q_ARG(QVariant, QVariant(QString(u"JSON.stringify((function(){"_s + script + u"})())"_s))));
        // A timeout gives Undefined, while a script that returns nothing gives Null, since the
        // harness stores "null" for it.
        if (!QTest::qWaitFor([&] { return _harness->property("answers").toInt() > answers; }, 10000))
            return QJsonValue(QJsonValue::Undefined);
        const QString text = _harness->property("result").toString();
        // QJsonDocument parses arrays and objects at the top level, not bare values. The brackets
        // make "true" into "[true]", and the first element is the answer.
        return QJsonDocument::fromJson(u"["_s.toUtf8() + text.toUtf8() + "]").array().at(0);
    }

    // The page's images once all have finished loading: width, height, title.
    QJsonArray images()
    {
        QJsonArray result;
        // Asks the page again on each poll until every image reports complete, which holds for
        // failed images too. After ten seconds the last list is returned with a warning, so the
        // caller's comparison shows what was there.
        const bool finished = QTest::qWaitFor(
            [&] {
                result = evaluate(u"return Array.from(document.images).map(function(i){"
                                  "return {done:i.complete,w:i.naturalWidth,h:i.naturalHeight,title:i.title};})"_s)
                             .toArray();
                for (const QJsonValue &image : std::as_const(result))
                    if (!image[u"done"_s].toBool())
                        return false;
                return true;
            },
            10000);
        if (!finished)
            qWarning("the images did not finish loading");
        return result;
    }

    // Scene position of an element's centre, ready for mouse events. The rectangle is relative to
    // the web view, and mapToScene adds where the view stands in the scrolled pane.
    QPointF centreOf(const QString &selector)
    {
        // The selector goes in as a JSON array that the script indexes, as in
        // querySelector(["#web"][0]), so JSON does the quoting and escaping.
        const QJsonArray box = evaluate(u"var r=document.querySelector("_s
                                        + QString::fromUtf8(QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact))
                                        + u"[0]).getBoundingClientRect();return [r.left+r.width/2,r.top+r.height/2];"_s)
                                   .toArray();
        return webView()->mapToScene(QPointF(box.at(0).toDouble(), box.at(1).toDouble()));
    }

private slots:
    void initTestCase()
    {
        AppDependencies dependencies;
        // Settings and fallback storage live in the temporary directory, so a run does not touch
        // the user's own files.
        dependencies.preferences = std::make_unique<QSettings>(_dir.filePath(u"p.ini"_s), QSettings::IniFormat);
        dependencies.secureStore = std::make_unique<FakeSecureStore>();
        dependencies.fallbackDirectory = _dir.filePath(u"f"_s);
        dependencies.systemColorScheme = std::make_unique<SystemColorScheme>();
        _app = std::make_unique<OndrelMailApp>(std::move(dependencies));
        OndrelMailApp::setInstance(_app.get());

        // Stands in for the repository. It takes the attachment by value, so the coroutine keeps
        // its own copy.
        _content.setAttachmentLoader([this](MailAttachment attachment) -> QCoro::Task<QByteArray> {
            // Counted before the answer is chosen, so a download that fails still shows up in the
            // count.
            ++_calls[attachment.id];
            const Answer answer = _answers.value(attachment.id, Answer::Fails);
            switch (answer) {
            case Answer::Png:
                co_return pngBytes(40, 30);
            case Answer::Svg:
                co_return svgBytes;
            case Answer::Garbage:
                co_return QByteArrayLiteral("not an image at all");
            case Answer::Fails:
                break;
            }
            // Reached through Answer::Fails; the exception goes to whoever awaits the task.
            throw std::runtime_error("download failed");
        });

        _view = std::make_unique<QQuickView>();
        OndrelMailApp::prepareEngine(_view->engine());
        // Ties the harness width, and through it the loader's width, to the window.
        // heightFollowsContent relies on this when it resizes the view to make text wrap.
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        _view->resize(900, 700);
        QQmlComponent component(_view->engine());
        // The reading pane's arrangement: a scroll area with the HTML view in
        // an asynchronous loader that is activated on demand.
        component.setData(R"(
            import QtQuick
            Flickable {
                id: harness
                property QtObject content
                property bool open: false
                property Item body: loader.item
                property string result
                property int answers: 0
                signal linkOpened(string url)
                contentHeight: loader.height
                clip: true
                Loader {
                    id: loader
                    width: harness.width
                    asynchronous: true
                    active: harness.open
                    source: "qrc:/qt/qml/Ondrel/MailHtml/HtmlMailBody.qml"
                    onLoaded: item.content = harness.content
                }
                Connections {
                    target: loader.item
                    ignoreUnknownSignals: true
                    function onOpenLink(url) { harness.linkOpened(url) }
                }
                function run(view, script) {
                    view.runJavaScript(script, 1, function (value) {
                        harness.result = value === undefined ? "null" : value
                        harness.answers += 1
                    })
                }
            }
        )",
                          QUrl(u"qrc:/test/Harness.qml"_s));
        // The content is passed as an initial property so that it is already in place when the
        // loader's onLoaded hands it to the HTML view.
        QObject *created = component.createWithInitialProperties({{u"content"_s, QVariant::fromValue(&_content)}});
        QVERIFY2(created, qPrintable(component.errorString()));
        _harness = qobject_cast<QQuickItem *>(created);
        _view->setContent(QUrl(), &component, created);
        _view->show();
        QVERIFY(QTest::qWaitForWindowExposed(_view.get()));

        // Nothing of the web engine is loaded before the view opens.
        QVERIFY(!webEngineMapped());

        // The message is set before the view opens, so the time measured below covers loading the
        // engine and showing a first message.
        MailMessage first;
        first.id = u"first"_s;
        first.bodyHtml = u"<p>Hello <b>there</b></p>"_s;
        _content.setMessage(first);
        const qint64 rssBefore = residentKiB();
        QElapsedTimer timer;
        timer.start();
        // Activates the loader. It works asynchronously, so the body is still null here and has to
        // be waited for.
        _harness->setProperty("open", true);
        QTRY_VERIFY2_WITH_TIMEOUT(body(), "the HTML view did not load", 30000);
        QTRY_VERIFY_WITH_TIMEOUT(body()->property("loaded").toBool(), 60000);
        const qint64 firstOpenMs = timer.elapsed();
        // Counterpart to the check before opening: together they show that opening the view is
        // what brings the engine in.
        QVERIFY(webEngineMapped());
        qInfo("first open: %lld ms; resident memory %lld KiB before, %lld KiB after (+%lld KiB)", firstOpenMs,
              rssBefore, residentKiB(), residentKiB() - rssBefore);
    }

    void heightFollowsContent()
    {
        show(u"<p>One line.</p>"_s);
        const qreal shortHeight = body()->implicitHeight();
        // The view is 40 taller than the page it holds; a change of its surrounding space has to
        // be matched here.
        QCOMPARE(shortHeight, body()->property("contentHeight").toReal() + 40);
        QString longBody;
        for (int i = 0; i < 60; ++i)
            longBody += u"<p>Paragraph "_s + QString::number(i) + u" of a long newsletter.</p>"_s;
        show(longBody);
        // Sixty paragraphs against one. The margin of 1000 makes sure the height follows the
        // content and not just some small change.
        QTRY_VERIFY(body()->implicitHeight() > shortHeight + 1000);
        QCOMPARE(webView()->height(), body()->property("contentHeight").toReal());
        // The pane scrolls the whole view; the page itself has nothing to scroll.
        QCOMPARE(_harness->property("contentHeight").toReal(), body()->implicitHeight());
        // One pixel of tolerance allows for rounding between the page's height and the view's.
        QCOMPARE(evaluate(u"return document.documentElement.scrollHeight <= window.innerHeight + 1;"_s), QJsonValue(true));

        // Narrower, the text wraps and the view grows; wider again, it shrinks back.
        QString wrapping;
        for (int i = 0; i < 40; ++i)
            wrapping += u"A sentence long enough to wrap when the pane is narrow. "_s;
        show(u"<p>"_s + wrapping + u"</p>"_s);
        const qreal wide = body()->implicitHeight();
        _view->resize(400, 700);
        // From 900 to 400 the width shrinks by a factor of 2.25, so the text needs roughly that
        // many more lines. Asking for 1.5 leaves room for the parts of the height that do not
        // grow.
        QTRY_VERIFY(body()->implicitHeight() > wide * 1.5);
        // Lets the narrow layout finish before widening, so the return to the old height starts
        // from a settled state.
        settle();
        _view->resize(900, 700);
        QTRY_COMPARE(body()->implicitHeight(), wide);
    }

    void wheelScrollsThePane()
    {
        QString html;
        for (int i = 0; i < 80; ++i)
            html += u"<p>Line "_s + QString::number(i) + u"</p>"_s;
        show(html);
        // Tests share one harness, so the scroll position is reset before it is measured.
        _harness->setProperty("contentY", 0);
        const QPoint inside = webView()->mapToScene(QPointF(100, 100)).toPoint();
        // Puts the pointer over the web view first, so the wheel events arrive where a user's
        // would.
        QTest::mouseMove(_view.get(), inside);
        QTest::qWait(300);
        for (int i = 0; i < 3; ++i) {
            // An angle delta of -120 is one notch downwards on an ordinary wheel. The events land
            // on the web view, yet it is the pane's contentY that has to move.
            QWheelEvent wheel(inside, _view->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(_view.get(), &wheel);
            QTest::qWait(200);
        }
        QTRY_VERIFY(_harness->property("contentY").toReal() > 0);
    }

    void selectionAndCopy()
    {
        show(u"<p id=\"text\">Your code is 481516.</p>"_s);
        QGuiApplication::clipboard()->clear();
        const QPoint point = centreOf(u"#text"_s).toPoint();
        // The click gives the web view keyboard focus, without which the shortcuts below would not
        // reach the page.
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, point);
        QTest::keyClick(_view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(_view.get(), Qt::Key_C, Qt::ControlModifier);
        QTRY_COMPARE(QGuiApplication::clipboard()->text().trimmed(), u"Your code is 481516."_s);

        // The context menu offers Copy and Select all, and nothing that navigates.
        QGuiApplication::clipboard()->clear();
        // The selection made with Ctrl+A has to survive the right click, because Copy is expected
        // to be enabled.
        QTest::mouseClick(_view.get(), Qt::RightButton, {}, point);
        QObject *copy = nullptr;
        // Looks the entry up again on each attempt, since it may not exist until the menu has
        // opened. The assignment inside the condition keeps the pointer for the checks that
        // follow.
        QTRY_VERIFY((copy = body()->findChild<QObject *>(u"htmlMailCopy"_s)) && copy->property("visible").toBool());
        QVERIFY(copy->property("enabled").toBool());
        QVERIFY(!copy->property("text").toString().isEmpty());
        QVERIFY(!body()->findChild<QObject *>(u"htmlMailSelectAll"_s)->property("text").toString().isEmpty());
        // Emits the entry's signal directly, so the test does not depend on where the menu is
        // drawn.
        QMetaObject::invokeMethod(copy, "triggered");
        QTRY_COMPARE(QGuiApplication::clipboard()->text().trimmed(), u"Your code is 481516."_s);
    }

    void inlineImages_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QList<MailAttachment>>("attachments");
        QTest::addColumn<QStringList>("expected"); // per image: "WxH" or "broken:<title>"
        QTest::addColumn<QStringList>("downloads"); // attachment ids downloaded, once each

        const MailAttachment logo = attachment(u"a1"_s, u"logo.png"_s, u"image/png"_s, u"id@x"_s);
        // Brackets, percent-encoding and letter case must not matter: both references lead to
        // id@x. Two images but one download of a1, and a0 is not fetched at all.
        QTest::newRow("content id in brackets and upper case, used twice")
            << u"<img src=\"cid:<ID@X>\" alt=\"Logo\"><p>text</p><img src=\"cid:%3CID@X%3E\">"_s
            << QList<MailAttachment>{attachment(u"a0"_s, u"other.png"_s, u"image/png"_s, u"other@x"_s), logo}
            << QStringList{u"40x30"_s, u"40x30"_s} << QStringList{u"a1"_s};
        // No content id matches here, but the message has one reference and one image without an
        // id, so the two are paired.
        QTest::newRow("single reference, single image without content id")
            << u"<p>Hi</p><img src=\"cid:unrelated@host\">"_s
            << QList<MailAttachment>{attachment(u"p1"_s, u"photo.png"_s, u"image/png"_s, QString())}
            << QStringList{u"40x30"_s} << QStringList{u"p1"_s};
        QTest::newRow("no such attachment: alt, else source as tooltip")
            << u"<img src=\"cid:missing@x\" alt=\"Company logo\"><img src=\"cid:gone@x\">"_s
            << QList<MailAttachment>{logo} << QStringList{u"broken:Company logo"_s, u"broken:cid:gone@x"_s}
            << QStringList{};
        // Both end as broken images, but both were tried, so f1 and g1 each count as one download.
        QTest::newRow("failed download and undecodable bytes")
            << u"<img src=\"cid:fails@x\" alt=\"Chart\"><img src=\"cid:garbage@x\">"_s
            << QList<MailAttachment>{attachment(u"f1"_s, u"chart.png"_s, u"image/png"_s, u"fails@x"_s),
                                     attachment(u"g1"_s, u"junk.png"_s, u"image/png"_s, u"garbage@x"_s)}
            << QStringList{u"broken:Chart"_s, u"broken:cid:garbage@x"_s} << QStringList{u"f1"_s, u"g1"_s};
        QTest::newRow("svg attachment drawn as vector graphics")
            << u"<img src=\"cid:drawing@x\">"_s
            << QList<MailAttachment>{attachment(u"s1"_s, u"drawing.svg"_s, u"image/svg+xml"_s, u"drawing@x"_s)}
            << QStringList{u"50x10"_s} << QStringList{u"s1"_s};
    }
    void inlineImages()
    {
        QFETCH(QString, html);
        QFETCH(QList<MailAttachment>, attachments);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, downloads);
        // Set before show(), since the loader looks the answers up while the message loads.
        _answers = {{u"a0"_s, Answer::Png}, {u"a1"_s, Answer::Png}, {u"p1"_s, Answer::Png}, {u"f1"_s, Answer::Fails},
                    {u"g1"_s, Answer::Garbage}, {u"s1"_s, Answer::Svg}};
        show(html, attachments);
        const QJsonArray shown = images();
        QStringList actual;
        for (const QJsonValue &image : shown) {
            const QString size = QString::number(image[u"w"_s].toInt()) + u"x"_s + QString::number(image[u"h"_s].toInt());
            // A broken image shows up as a 22x22 placeholder whose title holds the tooltip. Test
            // pictures must therefore not be 22x22, or they would be taken for broken.
            actual.append(size == u"22x22"_s ? u"broken:"_s + image[u"title"_s].toString() : size);
        }
        QCOMPARE(actual, expected);
        QStringList downloaded = _calls.keys();
        // QHash returns its keys in no fixed order, so they are sorted; the expected ids in the
        // data rows have to be listed in sorted order too.
        downloaded.sort();
        QCOMPARE(downloaded, downloads);
        for (const QString &id : downloads)
            QCOMPARE(_calls.value(id), 1);
    }

    void links_data()
    {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QString>("opened"); // empty: nothing may open

        QTest::newRow("https link") << u"#web"_s << u"https://example.com/offer?x=1"_s;
        QTest::newRow("mailto link") << u"#mail"_s << u"mailto:team@example.com"_s;
        QTest::newRow("link with a target opens no window") << u"#blank"_s << u"https://example.org/"_s;
        QTest::newRow("javascript link") << u"#script"_s << QString();
        QTest::newRow("relative link") << u"#relative"_s << QString();
        QTest::newRow("in-document anchor") << u"#anchor"_s << QString();
    }
    void links()
    {
        QFETCH(QString, selector);
        QFETCH(QString, opened);
        QString html = u"<p><a id=\"web\" href=\"https://example.com/offer?x=1\">Offer</a></p>"
                       "<p><a id=\"mail\" href=\"mailto:team@example.com\">Write</a></p>"
                       "<p><a id=\"blank\" href=\"https://example.org/\" target=\"_blank\">Elsewhere</a></p>"
                       "<p><a id=\"script\" href=\"javascript:alert(1)\">Script</a></p>"
                       "<p><a id=\"relative\" href=\"page.html\">Relative</a></p>"
                       "<p><a id=\"anchor\" href=\"#end\">Down</a></p>"_s;
        // The filler pushes the anchor's target far below the links, so that jumping to it has to
        // scroll the pane by more than 500.
        for (int i = 0; i < 40; ++i)
            html += u"<p>filler</p>"_s;
        html += u"<h2 id=\"end\">End</h2>"_s;
        show(html);
        const QUrl page = webView()->property("url").toUrl();
        // linkOpened is declared in QML and has no C++ member to point to, hence the string form
        // of the signal.
        QSignalSpy spy(_harness, SIGNAL(linkOpened(QString)));
        const QPointF point = centreOf(selector);
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, point.toPoint());
        if (opened.isEmpty()) {
            // That nothing happens cannot be polled for, so the test gives a wrong signal 700 ms
            // to arrive before it counts.
            QTest::qWait(700);
            QCOMPARE(spy.count(), 0);
        } else {
            QTRY_COMPARE(spy.count(), 1);
            QCOMPARE(spy.at(0).at(0).toString(), opened);
        }
        // The view stays on the message.
        QTest::qWait(200);
        // The fragment is dropped because following the in-document anchor may add #end to the
        // address without leaving the message.
        QCOMPARE(webView()->property("url").toUrl().adjusted(QUrl::RemoveFragment), page);
        QCOMPARE(evaluate(u"return document.querySelector('#web') !== null;"_s), QJsonValue(true));
        // The page has no scroll range of its own, so the jump has to reach the surrounding pane.
        if (selector == u"#anchor"_s)
            QTRY_VERIFY(_harness->property("contentY").toReal() > 500);
    }

    void schemeRefusesForeignRequests()
    {
        _answers = {{u"a1"_s, Answer::Png}};
        show(u"<p>Old</p><img src=\"cid:id@x\">"_s, {attachment(u"a1"_s, u"logo.png"_s, u"image/png"_s, u"id@x"_s)});
        // Without its path the address keeps scheme and host, and the host is what differs from
        // one shown message to the next.
        const QString oldBase = webView()->property("url").toUrl().toString(QUrl::RemovePath);
        // Same image and attachment as before, so the old address fails below because its view was
        // replaced, not because the content differs.
        show(u"<p>New</p><img src=\"cid:id@x\">"_s, {attachment(u"a1"_s, u"logo.png"_s, u"image/png"_s, u"id@x"_s)});
        const QString base = webView()->property("url").toUrl().toString(QUrl::RemovePath);
        QVERIFY(base != oldBase);
        // The page's own image address works from the page; the old view's
        // address, a made-up token and an index out of range do not.
        const QStringList sources{base + u"/image/0"_s, oldBase + u"/image/0"_s,
                                  u"ondrel-mail://00112233445566778899aabbccddeeff/image/0"_s, base + u"/image/7"_s,
                                  base + u"/../etc/passwd"_s};
        QJsonArray list;
        for (const QString &source : sources)
            list.append(source);
        // Adds the addresses as new images from inside the page. The class name keeps them apart
        // from the message's own image.
        evaluate(u"var s="_s + QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))
                 + u";s.forEach(function(u){var i=document.createElement('img');i.className='probe';i.src=u;"
                   "document.body.appendChild(i);});return s.length;"_s);
        QJsonArray probes;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Reports -1 while an image is loading, 0 once it has failed and its real width
                // once it has loaded, so the wait ends when no -1 is left.
                probes = evaluate(u"return Array.from(document.querySelectorAll('img.probe')).map(function(i){"
                                  "return i.complete?i.naturalWidth:-1;});"_s)
                             .toArray();
                for (const QJsonValue &probe : std::as_const(probes))
                    if (probe.toInt() < 0)
                        return false;
                return true;
            },
            10000));
        // In the order of the sources: the page's own address gives the 40 pixel wide picture, the
        // other four give nothing, not even the 22 pixel placeholder.
        QCOMPARE(probes, (QJsonArray{40, 0, 0, 0, 0}));
    }

    void cleanupTestCase()
    {
        // Takes down in reverse order of setup: first the HTML view, then the window with the
        // harness, and last the app.
        _harness->setProperty("open", false);
        _view.reset();
        _app.reset();
    }
};

int main(int argc, char **argv)
{
    // What the host does before its application object exists: the web
    // engine shares OpenGL contexts with Qt Quick.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Has to be chosen before the first Quick window is created. A backend named in the
    // environment takes precedence.
    if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
#ifdef Q_OS_UNIX
    // The engine's sandbox does not run as root (test machines only).
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
#endif
    // Created before the test object, and so destroyed after it, because the test's members
    // include windows and other objects that need a running application.
    QGuiApplication application(argc, argv);
    TestHtmlMailBody test;
    // Runs the private slots in the order they are declared, with initTestCase first and
    // cleanupTestCase last. Each slot ending in _data supplies the rows for the test of the same
    // name.
    return QTest::qExec(&test, argc, argv);
}

#include "test_html_mail_body.moc"
