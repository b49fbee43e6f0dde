// The HTML view of a message, laid out and painted in process: height, links,
// inline images (placeholder, image, broken icon with tooltip), selection and
// copying, and documents that cannot be shown. Runs offscreen, software scene
// graph; what a user sees is read from a grab of the window.

#include "features/reading/reading_pane_content.h"
#include "main/ondrel_mail_app.h"
#include "support/fake_secure_store.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroSignal>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Shows one HTML message after another in a single QML window and checks the result through item
// properties, signals, the clipboard and measured colour boxes. initTestCase builds the app, the
// window and the harness once, and the tests share them. A test calls show(), which hands a new
// message to _content and waits until the view reports it as loaded or failed. Images are fetched
// through the loader set on _content, which answers from _answers and counts in _calls, so
// _answers must be filled before show(). Points and pictures use the document's own coordinates,
// through at() and picture().
const QColor pngColour(0, 128, 128); // Qt::darkCyan
// The same colour as the fill in svgBytes. It is far from pngColour, so a picture tells which of
// the two images was drawn.
const QColor svgColour(0x40, 0x5B, 0xDD);

// Encodes a plain image in memory. PNG is lossless, so the colour comes back exactly and the box
// measured in a picture has the width and height given here.
QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(pngColour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Its 50 by 10 size differs from the loader's 40 by 30 PNG, so the measured size alone also tells
// them apart.
const QByteArray svgBytes = QByteArrayLiteral(
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"50\" height=\"10\"><rect width=\"50\" height=\"10\" "
    "fill=\"#405BDD\"/></svg>");

// The size is a fixed 100, whatever number of bytes the loader later returns for the attachment.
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
    Garbage,
    // Also the answer for an id that has no entry in _answers.
    Fails,
    Later, // a PNG once the test releases it
};

// Each channel may differ by up to 7, and alpha is ignored. The placeholder grey 0xEE, 0xEF, 0xF3
// is 17, 16 and 12 away from white, so it still counts as drawn.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 && std::abs(a.blue() - b.blue()) < 8;
}

// The bounding box of the pixels near a colour (or, without one, of every
// pixel that is not white) inside a band of a picture.
QRect boxOf(const QImage &image, QRect band, std::optional<QColor> colour)
{
    // A band may reach past the picture, which ends at the bottom of the window. Clipping keeps
    // pixelColor in range, and a band wholly outside becomes empty and gives an empty box.
    band = band.intersected(image.rect());
    // The start values lie outside any picture, so the first hit replaces all four; a right edge
    // still at -1 afterwards means that nothing was hit.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const bool hit = colour ? near(pixel, *colour) : !near(pixel, Qt::white);
            if (!hit)
                continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    // Both corners are inside the box: hits from x 0 to x 39 give a width of 40, not 39.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

Q_DECLARE_METATYPE(Answer)

class TestHtmlMailBody : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    // Declared before _view, so that it is destroyed after it; cleanupTestCase keeps the same
    // order.
    std::unique_ptr<OndrelMailApp> _app;
    std::unique_ptr<QQuickView> _view;
    // The harness holds only a pointer to this member, so the view has to be gone before it is.
    ReadingPaneContent _content;
    // Looked up by attachment id at the moment the loader is called, not when the message is
    // shown.
    QHash<QString, Answer> _answers;
    // Loader calls per attachment id since the last show().
    QHash<QString, int> _calls;
    // Root object of _view, which deletes it; the pointer is of no use after _view is reset.
    QQuickItem *_harness = nullptr;
    int _shown = 0;

signals:
    // Resumes a loader call that is waiting in Answer::Later. An emission before that wait begins
    // is not seen by it.
    void release();

private:
    // Null until the asynchronous loader has created the view. initTestCase waits for that, so the
    // tests and htmlView() can use the result directly.
    QQuickItem *body() const { return _harness->property("body").value<QQuickItem *>(); }
    QQuickItem *htmlView() const { return body()->findChild<QQuickItem *>(u"htmlMailView"_s); }

    void show(const QString &html, const QList<MailAttachment> &attachments = {})
    {
        MailMessage message;
        // Ids run m-1, m-2 and so on, so no two messages of a run share one, even with the same
        // HTML.
        message.id = u"m-"_s + QString::number(++_shown);
        message.fromAddress = u"news@example.com"_s;
        message.subject = u"Subject"_s;
        message.bodyHtml = html;
        message.attachments = attachments;
        // Cleared before the message is set, because setting it may already start downloads that
        // have to be counted.
        _calls.clear();
        _content.setMessage(message);
        // An earlier test may have left the pane scrolled, as the anchor row of links() does. Back
        // at the top, at() gives points inside the window.
        _harness->setProperty("contentY", 0);
        // Either outcome ends the wait, since some documents are meant to fail. A test that
        // depends on which one it was checks the property itself.
        QTRY_VERIFY(body()->property("loaded").toBool() || body()->property("failed").toBool());
    }

    // A point of the view (document coordinates) in the window.
    QPoint at(qreal x, qreal y) const { return htmlView()->mapToScene(QPointF(x, y)).toPoint(); }

    // The view as drawn, in its own coordinates (first screen only).
    QImage picture()
    {
        // Gives the scene time to draw changes that have reached the properties but not yet the
        // window.
        QTest::qWait(50);
        const QImage window = _view->grabWindow();
        const QPointF origin = htmlView()->mapToScene(QPointF(0, 0));
        // Cuts from the view's top left corner to the bottom of the window, so that a pixel found
        // in the picture can be passed to at() unchanged. Content below the window's edge is
        // missing.
        return window.copy(QRect(origin.toPoint(), QSize(int(htmlView()->width()), int(_view->height() - origin.y()))))
            .convertToFormat(QImage::Format_RGB32);
    }

private slots:
    void initTestCase()
    {
        AppDependencies dependencies;
        // Settings go to a file in the temporary directory, so a run neither reads nor changes
        // those of the user.
        dependencies.preferences = std::make_unique<QSettings>(_dir.filePath(u"p.ini"_s), QSettings::IniFormat);
        dependencies.secureStore = std::make_unique<FakeSecureStore>();
        dependencies.fallbackDirectory = _dir.filePath(u"f"_s);
        dependencies.systemColorScheme = std::make_unique<SystemColorScheme>();
        _app = std::make_unique<OndrelMailApp>(std::move(dependencies));
        // Set before the engine is prepared and the QML is created, so that code asking for the
        // instance there finds this one.
        OndrelMailApp::setInstance(_app.get());

        // The attachment is taken by value: the coroutine keeps its own copy, which stays valid
        // while it is suspended in the Later case.
        _content.setAttachmentLoader([this](MailAttachment attachment) -> QCoro::Task<QByteArray> {
            // Counted before the answer is chosen, so failed downloads count as well.
            ++_calls[attachment.id];
            const Answer answer = _answers.value(attachment.id, Answer::Fails);
            switch (answer) {
            case Answer::Png:
                co_return pngBytes(40, 30);
            case Answer::Svg:
                co_return svgBytes;
            case Answer::Garbage:
                co_return QByteArrayLiteral("not an image at all");
            case Answer::Later: {
                // Suspends this download until the test emits release(), which keeps the image
                // pending for as long as the test needs.
                auto released = qCoro(this, &TestHtmlMailBody::release);
                co_await std::move(released);
                co_return pngBytes(40, 30);
            }
            case Answer::Fails:
                break;
            }
            // The task keeps the exception and throws it again where it is awaited, so the caller
            // meets a failed download and not an empty result.
            throw std::runtime_error("download failed");
        });

        _view = std::make_unique<QQuickView>();
        OndrelMailApp::prepareEngine(_view->engine());
        // The harness takes the window's width and the loader takes the harness's, so resizing the
        // window is enough to lay the message out anew.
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
                property Item body: loader.item
                signal linkOpened(string url)
                contentHeight: loader.height
                clip: true
                Loader {
                    id: loader
                    width: harness.width
                    asynchronous: true
                    source: "qrc:/qt/qml/Ondrel/MailHtml/HtmlMailBody.qml"
                    onLoaded: item.content = harness.content
                }
                Connections {
                    target: loader.item
                    function onOpenLink(url) { harness.linkOpened(url) }
                }
            }
        )",
                          QUrl(u"qrc:/test/Harness.qml"_s));
        // Given as an initial property so that the content is already there when the loader
        // finishes and onLoaded passes it on to the view.
        QObject *created = component.createWithInitialProperties({{u"content"_s, QVariant::fromValue(&_content)}});
        // A failure in initTestCase keeps the tests from running at all, so they need not check
        // _harness again.
        QVERIFY2(created, qPrintable(component.errorString()));
        _harness = qobject_cast<QQuickItem *>(created);
        _view->setContent(QUrl(), &component, created);
        _view->show();
        // Grabs and pointer events need a window that is really on screen, or what the offscreen
        // platform counts as one.
        QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
        QTRY_VERIFY2(body(), "the HTML view did not load");
    }

    void heightFollowsContent()
    {
        show(u"<p>One line.</p>"_s);
        const qreal shortHeight = body()->implicitHeight();
        QVERIFY(body()->property("contentHeight").toReal() > 10);
        // The view is exactly 40 taller than the document it holds, whatever the document's
        // length.
        QCOMPARE(shortHeight, body()->property("contentHeight").toReal() + 40);
        QString longBody;
        for (int i = 0; i < 60; ++i)
            longBody += u"<p>Paragraph "_s + QString::number(i) + u" of a long newsletter.</p>"_s;
        show(longBody);
        // There are 59 more paragraphs than before. At 17 pixels each they add 1003, so the bound
        // holds without knowing the font's exact line height.
        QVERIFY(body()->implicitHeight() > shortHeight + 1000);
        // The pane scrolls the whole view.
        QCOMPARE(_harness->property("contentHeight").toReal(), body()->implicitHeight());

        // Narrower, the text wraps and the view grows; wider again, it shrinks back.
        QString wrapping;
        for (int i = 0; i < 40; ++i)
            wrapping += u"A sentence long enough to wrap when the pane is narrow. "_s;
        show(u"<p>"_s + wrapping + u"</p>"_s);
        const qreal wide = body()->implicitHeight();
        _view->resize(400, 700);
        // How far the text grows depends on where the font wraps, so a factor is checked and not
        // an exact height. The layout follows the resize with a delay, hence the polling.
        QTRY_VERIFY(body()->implicitHeight() > wide * 1.5);
        _view->resize(900, 700);
        // Going back to 900 must give the very same height. It also restores the width for later
        // tests, which use points as far right as x 600.
        QTRY_COMPARE(body()->implicitHeight(), wide);
    }

    void links_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("opened"); // empty: nothing may open

        QTest::newRow("https link") << u"https://example.com/offer?x=1"_s << u"https://example.com/offer?x=1"_s;
        QTest::newRow("http link") << u"http://example.com/"_s << u"http://example.com/"_s;
        QTest::newRow("mailto link") << u"mailto:team@example.com"_s << u"mailto:team@example.com"_s;
        QTest::newRow("tel link") << u"tel:+15551234"_s << u"tel:+15551234"_s;
        QTest::newRow("javascript link") << u"javascript:alert(1)"_s << QString();
        QTest::newRow("file link") << u"file:///etc/passwd"_s << QString();
        QTest::newRow("web link without a host") << u"https:///path"_s << QString();
        QTest::newRow("relative link") << u"page.html"_s << QString();
        // Nothing is opened, yet the link works: links() tells this row apart by its href and
        // expects a hand cursor and a scrolled pane.
        QTest::newRow("in-document anchor") << u"#end"_s << QString();
    }
    void links()
    {
        QFETCH(QString, href);
        QFETCH(QString, opened);
        // Without the paragraph's margin the link starts at the document's top left corner, so the
        // point 30, 10 lies on its text.
        QString html = u"<p style=\"margin:0\"><a href=\""_s + href + u"\">Follow this link</a></p>"_s;
        // The filler puts the anchor's target far below the 700 pixel window, so reaching it takes
        // a long scroll.
        for (int i = 0; i < 80; ++i)
            html += u"<p>filler</p>"_s;
        html += u"<h2 id=\"end\">End</h2>"_s;
        show(html);
        // The signal is declared in QML and has no C++ member to point to, so the spy finds it by
        // its signature.
        QSignalSpy spy(_harness, SIGNAL(linkOpened(QString)));
        QTest::mouseMove(_view.get(), at(30, 10));
        // The cursor already shows whether a link does anything: an arrow for one that will not
        // open, a hand for one that opens or scrolls.
        QTRY_COMPARE(htmlView()->cursor().shape(), opened.isEmpty() && href != u"#end"_s ? Qt::ArrowCursor
                                                                                           : Qt::PointingHandCursor);
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, at(30, 10));
        if (opened.isEmpty()) {
            // That nothing happens cannot be polled for, so a late signal is given 300 ms to
            // arrive before the count is checked.
            QTest::qWait(300);
            QCOMPARE(spy.count(), 0);
        } else {
            QTRY_COMPARE(spy.count(), 1);
            QCOMPARE(spy.at(0).at(0).toString(), opened);
            // The same wait after a success catches a link that is opened twice by one click.
            QTest::qWait(300);
            QCOMPARE(spy.count(), 1);
        }
        // An anchor scrolls the pane to its target; nothing else moves it.
        if (href == u"#end"_s)
            QTRY_VERIFY(_harness->property("contentY").toReal() > 1500);
        else
            QCOMPARE(_harness->property("contentY").toReal(), 0.0);
    }

    void copyLinkFromTheMenu()
    {
        show(u"<p style=\"margin:0\"><a href=\"https://example.com/a\">Follow this link</a> and text.</p>"_s);
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(_view.get(), Qt::RightButton, {}, at(30, 10));
        QObject *copyLink = nullptr;
        // The entry is looked up anew on each attempt, since it may not exist before the menu has
        // opened.
        QTRY_VERIFY((copyLink = body()->findChild<QObject *>(u"htmlMailCopyLink"_s)) && copyLink->property("visible").toBool());
        // The client's own texts, in the interface language (English here).
        QCOMPARE(copyLink->property("text").toString(), u"Copy link"_s);
        QCOMPARE(body()->findChild<QObject *>(u"htmlMailSelectAll"_s)->property("text").toString(),
            u"Select all"_s);
        // Raises the entry's signal by name, so the test does not depend on where the menu is
        // drawn.
        QMetaObject::invokeMethod(copyLink, "triggered");
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), u"https://example.com/a"_s);
        // Closes the menu, so that it does not cover the window for the next test.
        QTest::keyClick(_view.get(), Qt::Key_Escape);
    }

    void selectionAndCopy()
    {
        show(u"<p style=\"margin:0\">Your code is 481516.</p><p>Second paragraph.</p>"_s);
        QGuiApplication::clipboard()->clear();
        // Dragging over the first line selects it; Ctrl+C copies it.
        QTest::mousePress(_view.get(), Qt::LeftButton, {}, at(0, 10));
        // The drag runs from the left edge to x 600, well past the end of this short line, so the
        // whole line is selected. It stays within the line's height, so the second paragraph is
        // not.
        QTest::mouseMove(_view.get(), at(60, 12));
        QTest::mouseMove(_view.get(), at(600, 12));
        QTest::mouseRelease(_view.get(), Qt::LeftButton, {}, at(600, 12));
        QTRY_VERIFY(htmlView()->property("hasSelection").toBool());
        QTest::keyClick(_view.get(), Qt::Key_C, Qt::ControlModifier);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), u"Your code is 481516."_s);

        // Ctrl+A takes everything, in lines.
        QTest::keyClick(_view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(_view.get(), Qt::Key_C, Qt::ControlModifier);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), u"Your code is 481516.\nSecond paragraph."_s);

        // The context menu's Copy does the same.
        QGuiApplication::clipboard()->clear();
        // The clipboard was emptied because Ctrl+C had left the very text expected here. The click
        // lands inside the selection and must keep it, or Copy would not return both paragraphs.
        QTest::mouseClick(_view.get(), Qt::RightButton, {}, at(20, 10));
        QObject *copy = nullptr;
        QTRY_VERIFY((copy = body()->findChild<QObject *>(u"htmlMailCopy"_s)) && copy->property("visible").toBool());
        QVERIFY(copy->property("enabled").toBool());
        // The pointer is on plain text, so the entry for links stays hidden.
        QVERIFY(!body()->findChild<QObject *>(u"htmlMailCopyLink"_s)->property("visible").toBool());
        QMetaObject::invokeMethod(copy, "triggered");
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), u"Your code is 481516.\nSecond paragraph."_s);
        QTest::keyClick(_view.get(), Qt::Key_Escape);
    }

    void inlineImages_data()
    {
        QTest::addColumn<QStringList>("images"); // one src a line of the message
        QTest::addColumn<QList<MailAttachment>>("attachments");
        // Per image: "WxH", or "broken:<tooltip>" for the broken-image icon
        // alone, "broken+alt:<tooltip>" for the icon with the alt text beside it.
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("downloads"); // attachment ids downloaded, once each

        const MailAttachment logo = attachment(u"a1"_s, u"logo.png"_s, u"image/png"_s, u"id@x"_s);
        // Brackets, their percent-encoded form and letter case must not matter when a content id
        // is matched. Both references share one download, and the other attachment is not fetched.
        QTest::newRow("content id in brackets and upper case, used twice")
            << QStringList{u"src=\"cid:<ID@X>\" alt=\"Logo\""_s, u"src=\"cid:%3CID@X%3E\""_s}
            << QList<MailAttachment>{attachment(u"a0"_s, u"other.png"_s, u"image/png"_s, u"other@x"_s), logo}
            << QStringList{u"40x30"_s, u"40x30"_s} << QStringList{u"a1"_s};
        // The reference matches nothing, but it is the only one and there is one image without a
        // content id, so that image is taken.
        QTest::newRow("single reference, single image without content id")
            << QStringList{u"src=\"cid:unrelated@host\""_s}
            << QList<MailAttachment>{attachment(u"p1"_s, u"photo.png"_s, u"image/png"_s, QString())}
            << QStringList{u"40x30"_s} << QStringList{u"p1"_s};
        // Here nothing may be guessed: there are two references, and the attachment has a content
        // id of its own. So nothing is downloaded either.
        QTest::newRow("no such attachment: alt, else source as tooltip")
            << QStringList{u"src=\"cid:missing@x\" alt=\"Company logo\""_s, u"src=\"cid:gone@x\""_s}
            << QList<MailAttachment>{logo} << QStringList{u"broken+alt:Company logo"_s, u"broken:cid:gone@x"_s}
            << QStringList{};
        // Bytes that arrive but cannot be decoded end like a failed download: one attempt, then
        // the broken icon.
        QTest::newRow("failed download and undecodable bytes")
            << QStringList{u"src=\"cid:fails@x\" alt=\"Chart\""_s, u"src=\"cid:garbage@x\""_s}
            << QList<MailAttachment>{attachment(u"f1"_s, u"chart.png"_s, u"image/png"_s, u"fails@x"_s),
                                     attachment(u"g1"_s, u"junk.png"_s, u"image/png"_s, u"garbage@x"_s)}
            << QStringList{u"broken+alt:Chart"_s, u"broken:cid:garbage@x"_s} << QStringList{u"f1"_s, u"g1"_s};
        QTest::newRow("svg attachment drawn as vector graphics")
            << QStringList{u"src=\"cid:drawing@x\""_s}
            << QList<MailAttachment>{attachment(u"s1"_s, u"drawing.svg"_s, u"image/svg+xml"_s, u"drawing@x"_s)}
            << QStringList{u"50x10"_s} << QStringList{u"s1"_s};
    }
    void inlineImages()
    {
        QFETCH(QStringList, images);
        QFETCH(QList<MailAttachment>, attachments);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, downloads);
        _answers = {{u"a0"_s, Answer::Png}, {u"a1"_s, Answer::Png}, {u"p1"_s, Answer::Png}, {u"f1"_s, Answer::Fails},
                    {u"g1"_s, Answer::Garbage}, {u"s1"_s, Answer::Svg}};
        // Each image on a band of its own, 80 pixels apart.
        QString html;
        // Fixed height and no margin put image i at rows 80 * i to 80 * i + 79, the band measured
        // below. Two images need 160 pixels, so both are within the first screen.
        for (const QString &image : images)
            html += u"<div style=\"height:80px;margin:0\"><img "_s + image + u"></div>"_s;
        show(html, attachments);
        // Wait for the downloads to end, whether in an image or a failure; before that, a
        // placeholder would be measured as if it were the result.
        QTRY_COMPARE(htmlView()->property("pendingImages").toInt(), 0);
        QTest::qWait(100);
        const QImage shown = picture();
        // With this variable naming a directory, the picture of each row is saved there under the
        // row's name, to be looked at by eye.
        if (qEnvironmentVariableIsSet("ONDREL_TEST_PICTURES"))
            shown.save(qEnvironmentVariable("ONDREL_TEST_PICTURES") + u"/"_s + QString::fromUtf8(QTest::currentDataTag()) + u".png"_s);
        QStringList actual;
        for (int i = 0; i < images.size(); ++i) {
            const QRect band(0, 80 * i, shown.width(), 80);
            QRect box = boxOf(shown, band, pngColour);
            if (box.isEmpty())
                box = boxOf(shown, band, svgColour);
            if (!box.isEmpty()) {
                actual.append(QString::number(box.width()) + u"x"_s + QString::number(box.height()));
                continue;
            }
            // Anything else drawn is the broken icon, with the alt text beside
            // it when there is one; hovering the icon shows its tooltip.
            const QRect drawn = boxOf(shown, band, std::nullopt);
            // An icon, even with one line of alt text beside it, is at most 24 pixels tall;
            // anything taller is something else.
            QVERIFY2(!drawn.isEmpty() && drawn.height() <= 24, "no broken-image icon");
            // The box may cover icon and alt text together, so only its first 22 pixels are taken
            // as the icon to hover over.
            const QRect icon(drawn.topLeft(), QSize(std::min(drawn.width(), 22), drawn.height()));
            // Ten pixels of slack beyond the icon: a box 18 wide is the icon alone, one 120 wide
            // is more than 32 and so includes alt text.
            const bool altShown = drawn.width() > 22 + 10;
            // The pointer comes from beside the icon, as a user's does.
            QTest::mouseMove(_view.get(), at(icon.right() + 40, icon.center().y()));
            QTest::mouseMove(_view.get(), at(icon.center().x(), icon.center().y()));
            QTRY_VERIFY2(!htmlView()->property("toolTip").toString().isEmpty(),
                         qPrintable(u"no tooltip over the icon at "_s + QString::number(icon.center().x()) + u","_s
                                    + QString::number(icon.center().y())));
            actual.append(
                (altShown ? u"broken+alt:"_s : u"broken:"_s) + htmlView()->property("toolTip").toString());
            // Moves off the icon but stays in its band. The wait above accepts any tooltip that is
            // not empty, so one left over from this image could pass for the next one's.
            QTest::mouseMove(_view.get(), at(600, 80 * i + 40));
        }
        QCOMPARE(actual, expected);
        QStringList downloaded = _calls.keys();
        // The hash has no fixed order, so the ids are sorted; the expected lists must be written
        // in sorted order too.
        downloaded.sort();
        QCOMPARE(downloaded, downloads);
        // The keys show only which attachments were fetched. The counts show that none was fetched
        // twice, not even one used by two images.
        for (const QString &id : downloads)
            QCOMPARE(_calls.value(id), 1);
    }

    void placeholderWhileLoading()
    {
        _answers = {{u"late"_s, Answer::Later}};
        show(u"<p style=\"margin:0\"><img src=\"cid:late@x\" alt=\"Later\"></p><p>After the image.</p>"_s,
             {attachment(u"late"_s, u"late.png"_s, u"image/png"_s, u"late@x"_s)});
        // The loader is still waiting for release(), so the image must count as pending although
        // the message itself is loaded.
        QCOMPARE(htmlView()->property("pendingImages").toInt(), 1);
        // A 48-pixel placeholder holds the image's place.
        const QRect placeholder = boxOf(picture(), QRect(0, 0, 200, 60), QColor(0xEE, 0xEF, 0xF3));
        QCOMPARE(placeholder.size(), QSize(48, 48));
        // Measured with the 48 pixel placeholder in place. The image is only 30 tall, so the
        // document has to get shorter when it arrives.
        const qreal before = htmlView()->property("contentHeight").toReal();
        emit release();
        QTRY_COMPARE(htmlView()->property("pendingImages").toInt(), 0);
        QTRY_VERIFY(htmlView()->property("contentHeight").toReal() < before);
        QCOMPARE(boxOf(picture(), QRect(0, 0, 200, 60), pngColour).size(), QSize(40, 30));
        // The image covers just 40 by 30 of the placeholder's 48 by 48, so this looks for grey
        // left over at the right and below.
        QVERIFY(boxOf(picture(), placeholder, QColor(0xEE, 0xEF, 0xF3)).isEmpty());
    }

    void brokenDocumentsFallBack_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("fallsBack");

        QTest::newRow("taller than any mail") << u"<div style=\"height:900000px\">Readable words</div>"_s << true;
        QString deep;
        // Each round opens four elements and closes none, which makes 20000 nested levels that
        // still have to be shown and not fall back.
        for (int i = 0; i < 5000; ++i)
            deep += u"<div><table><tr><td>"_s;
        QTest::newRow("deeply nested tables") << deep + u"Readable words"_s << false;
        QTest::newRow("huge column span") << u"<table><tr><td colspan=\"65534\">Readable words</td></tr></table>"_s << false;
        QTest::newRow("absurd sizes")
            << u"<p style=\"font-size:99999px;width:-5px;padding:99999999px;border:999999px solid red\">Readable words</p>"_s
            << true;
        QTest::newRow("unclosed and misnested markup") << u"<table><td><p><b><i></table></b>Readable words<li><tr>"_s << false;
        // Scripts the engine would lay out wrongly go to the readable text.
        QTest::newRow("right to left") << u"<p dir=\"rtl\">Readable words: مرحبا بكم</p>"_s << true;
        QTest::newRow("without spaces between words") << u"<p>Readable words 今日は良い天気です</p>"_s << true;
        QTest::newRow("Latin and Cyrillic") << u"<p>Readable words, Привет</p>"_s << false;
    }
    void brokenDocumentsFallBack()
    {
        QFETCH(QString, html);
        QFETCH(bool, fallsBack);
        show(html);
        QCOMPARE(body()->property("failed").toBool(), fallsBack);
        QObject *fallback = body()->findChild<QObject *>(u"htmlMailFallback"_s);
        // The fallback item exists in both cases; only its visibility follows the outcome.
        QCOMPARE(fallback->property("visible").toBool(), fallsBack);
        if (fallsBack) {
            // The readable text with a notice, in a view as tall as they are.
            QObject *text = body()->findChild<QObject *>(u"htmlMailFallbackText"_s);
            QVERIFY(text->property("text").toString().contains(u"Readable words"_s));
            QVERIFY(!body()->findChild<QObject *>(u"htmlMailFallbackNotice"_s)->property("text").toString().isEmpty());
            QVERIFY(body()->implicitHeight() > 60);
            // The height must be that of the fallback and not of the document, which asks for
            // 900000 pixels in the first row.
            QVERIFY(body()->implicitHeight() < 2000);
        }
        // Painting what is there does not take the client down either.
        QVERIFY(!_view->grabWindow().isNull());
        // The next message shows normally.
        show(u"<p>Next message</p>"_s);
        // show() also returns when a message has failed, so both properties are checked to see
        // that the last document's failure does not stick.
        QVERIFY(body()->property("loaded").toBool());
        QVERIFY(!body()->property("failed").toBool());
    }

    void cleanupTestCase()
    {
        // The view goes first, taking its engine and QML items with it, while the app and _content
        // they refer to still exist.
        _view.reset();
        _app.reset();
    }
};

QTEST_MAIN(TestHtmlMailBody)
#include "test_html_mail_body.moc"
