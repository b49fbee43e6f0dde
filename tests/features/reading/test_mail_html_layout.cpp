// How the message view lays out mail markup where the layout engine alone
// would differ from what senders design for: layout tables capped by
// max-width or centred by an align attribute, text alignment inside such
// tables, images that cannot be shown (icon and alt text, or nothing for
// an empty alt text), line breaks, collapsing margins, cell padding, list
// numbers, line heights, and the length of text
// in the font and size a browser gives it. Each body is cleaned, wrapped and laid out as the view
// does it, every image answered as failed, and painted on white.

#include "features/reading/html/mail_html_container.h"
#include "features/reading/html/mail_html_document.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QColor marker(0, 255, 0);

struct Drawing
{
    QImage image;
    int height = 0;
};

Drawing draw(const QString &body, int width)
{
    const MailHtmlDocument document(body, {});
    MailHtmlDocument::Addresses addresses;
    addresses.image = [](int index) { return u"ondrel-inline:"_s + QString::number(index); };
    addresses.brokenImage = u"ondrel-broken:"_s;
    addresses.failed = [](int) { return true; };
    MailHtmlContainer container;
    QImage icon(MailHtmlContainer::brokenSize, MailHtmlContainer::brokenSize, QImage::Format_ARGB32);
    icon.fill(Qt::gray);
    container.setBrokenIcon(icon);
    container.imageRequested = [&container](const QString &source) {
        container.setImage(source, MailHtmlContainer::ImageState::Failed);
    };
    Drawing drawing;
    if (!container.setDocument(document.render(addresses)))
        return drawing;
    drawing.height = container.layout(width);
    drawing.image = QImage(width, std::max(1, std::min(drawing.height, 2000)), QImage::Format_RGB32);
    drawing.image.fill(Qt::white);
    QPainter painter(&drawing.image);
    container.paint(&painter, QRectF(0, 0, width, drawing.image.height()));
    return drawing;
}

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8
        && std::abs(a.blue() - b.blue()) < 8;
}

// The bounding box of the pixels of a colour, or of every pixel that is not white.
QRect boxOf(const QImage &image, std::optional<QColor> colour)
{
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (colour ? !near(pixel, *colour) : near(pixel, Qt::white))
                continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// A one-cell table around content, its cell aligned by attribute.
QString centredCell(const QString &content)
{
    return u"<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr><td align=\"center\" style=\"padding:0\">"_s
        + content + u"</td></tr></table>"_s;
}

// A block in the marker colour, to find where what comes before it ends.
const QString greenBlock = u"<div style=\"background:#00ff00;height:10px\"></div>"_s;

// The top of the marker-coloured pixels a body draws, or -1 when it draws none.
int greenTop(const QString &body, int width = 400)
{
    const QRect box = boxOf(draw(body, width).image, marker);
    return box.isEmpty() ? -1 : box.top();
}

const QString greenCell = u"<tr><td bgcolor=\"#00ff00\" height=\"20\" style=\"padding:0\">&nbsp;</td></tr>"_s;

} // namespace

class TestMailHtmlLayout : public QObject
{
    Q_OBJECT

private slots:
    void layoutTables_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("boxWidth"); // of the green cell

        const QString capped = u"<table width=\"100%\" cellspacing=\"0\" style=\"max-width:600px\">"_s
            + greenCell + u"</table>"_s;
        QTest::newRow("capped table in a centred cell") << centredCell(capped) << 800 << 100 << 600;
        QTest::newRow("capped table in a narrower view") << centredCell(capped) << 500 << 0 << 500;
        QTest::newRow("capped table outside a centred cell stays left") << capped << 800 << 0 << 600;
        QTest::newRow("capped table centred by its own align")
            << u"<table align=\"center\" width=\"100%\" cellspacing=\"0\" style=\"max-width:600px\">"_s
                + greenCell + u"</table>"_s
            << 800 << 100 << 600;
        QTest::newRow("fixed-width table in a centred cell")
            << centredCell(u"<table width=\"600\" cellspacing=\"0\">"_s + greenCell + u"</table>"_s) << 800
            << 100 << 600;
        QTest::newRow("margins the mail sets are kept") << centredCell(
            u"<table width=\"600\" cellspacing=\"0\" style=\"margin:0\">"_s + greenCell + u"</table>"_s)
                                                        << 800 << 0 << 600;
        QTest::newRow("capped block in a center element")
            << u"<center><div style=\"max-width:400px;height:20px;background:#00ff00\"></div></center>"_s
            << 800 << 200 << 400;
    }
    void layoutTables()
    {
        QFETCH(QString, body);
        QFETCH(int, width);
        QFETCH(int, left);
        QFETCH(int, boxWidth);
        const QRect box = boxOf(draw(body, width).image, marker);
        QVERIFY2(!box.isEmpty(), "the green cell is not drawn");
        // Within the cell spacing and rounding of the layout.
        QVERIFY2(std::abs(box.left() - left) <= 3 && std::abs(box.width() - boxWidth) <= 4,
            qPrintable(u"green cell at %1, %2 wide"_s.arg(box.left()).arg(box.width())));
    }

    void textInNestedTables_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("centred");

        const QString text = u"<span style=\"background:#00ff00\">Some words</span>"_s;
        QTest::newRow("cell aligned by attribute") << centredCell(text) << true;
        QTest::newRow("table inside a cell aligned by attribute")
            << centredCell(u"<table width=\"100%\"><tr><td>"_s + text + u"</td></tr></table>"_s) << false;
        QTest::newRow("table inside a cell centred by its style")
            << u"<table width=\"100%\"><tr><td style=\"text-align:center\"><table width=\"100%\"><tr><td>"_s
                + text + u"</td></tr></table></td></tr></table>"_s
            << true;
        QTest::newRow("inner cell aligned by its own attribute") << centredCell(
            u"<table width=\"100%\"><tr><td align=\"center\">"_s + text + u"</td></tr></table>"_s)
                                                                 << true;
    }
    void textInNestedTables()
    {
        QFETCH(QString, body);
        QFETCH(bool, centred);
        const QRect box = boxOf(draw(body, 800).image, marker);
        QVERIFY2(!box.isEmpty(), "the text is not drawn");
        if (centred)
            QVERIFY2(std::abs(box.center().x() - 400) <= 4,
                qPrintable(u"text centred at %1"_s.arg(box.center().x())));
        else
            QVERIFY2(box.left() <= 6, qPrintable(u"text starts at %1"_s.arg(box.left())));
    }

    void brokenImages_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<int>("minWidth"); // of what is drawn; 0: nothing is
        QTest::addColumn<int>("maxWidth");
        QTest::addColumn<int>("lines"); // of alt text

        const int icon = MailHtmlContainer::brokenSize;
        QTest::newRow("alt text beside the icon")
            << u"<img src=\"cid:missing@x\" alt=\"Company logo\">"_s << icon + 60 << icon + 200 << 1;
        QTest::newRow("alt text of an image without a source")
            << u"<img alt=\"Company logo\">"_s << icon + 60 << icon + 200 << 1;
        QTest::newRow("alt text of a full-width remote image")
            << u"<img src=\"https://example.com/hero.png\" alt=\"Spring sale\" style=\"width:100%\" width=\"600\">"_s
            << icon + 40 << icon + 200 << 1;
        QTest::newRow("no alt text: the icon") << u"<img src=\"cid:missing@x\">"_s << icon / 2 << icon << 1;
        QTest::newRow("no alt text, a pixel's size: nothing")
            << u"<img src=\"https://example.com/open.gif\" width=\"1\" height=\"1\">"_s << 0 << 0 << 0;
        QTest::newRow("empty alt text: nothing") << u"<img src=\"cid:missing@x\" alt=\"\">"_s << 0 << 0 << 0;
        QTest::newRow("empty alt text, full width: nothing")
            << u"<img src=\"https://example.com/hero.png\" alt=\"\" style=\"display:block;width:100%\" width=\"600\">"_s
            << 0 << 0 << 0;
        QTest::newRow("alt text wraps within the width the style gives")
            << u"<img src=\"cid:missing@x\" alt=\"Company logo\" style=\"width:80px\" width=\"300\">"_s
            << icon + 20 << 80 << 2;
    }
    void brokenImages()
    {
        QFETCH(QString, image);
        QFETCH(int, minWidth);
        QFETCH(int, maxWidth);
        QFETCH(int, lines);
        const Drawing drawing = draw(u"<div>"_s + image + u"</div>"_s, 800);
        // As many lines as the alt text takes: no band as tall as the image is wide.
        QVERIFY2(drawing.height <= 30 * std::max(1, lines) && (lines < 2 || drawing.height > 30),
            qPrintable(u"%1 pixels tall"_s.arg(drawing.height)));
        const QRect box = boxOf(drawing.image, std::nullopt);
        if (minWidth == 0) {
            QVERIFY2(box.isEmpty(), "something is drawn for an image that means nothing");
            return;
        }
        QVERIFY2(box.width() >= minWidth && box.width() <= maxWidth,
            qPrintable(u"%1 pixels drawn across"_s.arg(box.width())));
        QCOMPARE(box.left(), 0);
    }

    // Alt text that wraps in the box the page gives the image goes on from
    // the box's left edge, below the icon, on lines as tall as the text's.
    void wrappedAltText()
    {
        const Drawing drawing
            = draw(u"<div style=\"font-size:16px;line-height:30px\"><img alt=\"Logo and more "
                   "words\" style=\"display:block;width:120px\"></div>"_s
                    + greenBlock,
                400);
        QCOMPARE(boxOf(drawing.image, marker).top(), 60);
        const QRect secondLine = boxOf(drawing.image.copy(0, 30, 400, 30), std::nullopt);
        QVERIFY(!secondLine.isEmpty());
        QVERIFY2(
            secondLine.left() <= 1, qPrintable(u"the second line starts at %1"_s.arg(secondLine.left())));
    }

    // Line breaks make as many lines as in a browser: one that ends a line of
    // text right before a block adds no empty line; one first on its line
    // (alone in a block, or before text) makes an empty line.
    void lineBreaks_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("lines"); // above the green block

        const QString &block = greenBlock;
        QTest::newRow("text, a break, a block") << u"Text<br>"_s + block << 1;
        QTest::newRow("text, a break, white space, a block") << u"Text<br>\n  "_s + block << 1;
        QTest::newRow("text, two breaks, a block") << u"Text<br><br>"_s + block << 2;
        QTest::newRow("two lines of text, a break, a block") << u"One<br>Two<br>"_s + block << 2;
        QTest::newRow("a break that ends an inline element")
            << u"<span>Text<br></span><!-- c -->"_s + block << 1;
        QTest::newRow("a break before a table")
            << u"Text<br><table cellspacing=\"0\" cellpadding=\"0\"><tr><td style=\"padding:0;width:50px\">"_s
                + block + u"</td></tr></table>"_s
            << 1;
        QTest::newRow("a break alone in its block") << u"<br>"_s + block << 1;
        QTest::newRow("a break after a block") << u"<div>Text</div><br>"_s + block << 2;
        QTest::newRow("breaks before the end of a block") << u"<div>Text<br><br></div>"_s + block << 2;
        QTest::newRow("a break alone in a block") << u"<div><br></div>"_s + block << 1;
        QTest::newRow("a break before text at the start of a block") << u"<div><br>Text</div>"_s + block << 2;
        QTest::newRow("two breaks before text") << u"<div><br><br>Text</div>"_s + block << 3;
        QTest::newRow("a break after a block, before text") << u"<div>One</div><br>Two"_s + block << 3;
        QTest::newRow("a break first in an inline element") << u"<span><br>Text</span>"_s + block << 2;
        QTest::newRow("breaks that clear nothing, after a blank")
            << u"<div><strong> <br clear=\"none\">\n<br clear=\"NONE\"></strong></div>"_s + block << 2;
        QTest::newRow("a block its style makes inline keeps the break")
            << u"Text<br><div style=\"display:inline\">more</div>"_s + block << 2;
    }
    void lineBreaks()
    {
        QFETCH(QString, content);
        QFETCH(int, lines);
        QCOMPARE(
            greenTop(u"<div style=\"font-size:16px;line-height:20px;color:#000\">"_s + content + u"</div>"_s),
            20 * lines);
    }

    // A broken image that shows its alt text sets that text on the line's
    // baseline, as a browser does: its line is as tall as a line of text.
    void brokenImageKeepsItsLine_data()
    {
        QTest::addColumn<QString>("style");
        QTest::newRow("the view's own text") << u""_s;
        QTest::newRow("a fixed line height") << u"font-size:16px;line-height:20px"_s;
        QTest::newRow("a larger font") << u"font-size:22px"_s;
    }
    void brokenImageKeepsItsLine()
    {
        QFETCH(QString, style);
        const auto belowLine = [&](const QString &line) {
            return greenTop(u"<div style=\""_s + style + u"\">"_s + line + u"</div>"_s + greenBlock);
        };
        const int textOnly = belowLine(u"Read the issue"_s);
        QVERIFY(textOnly > 0);
        QCOMPARE(belowLine(u"Read <img src=\"cid:missing@x\" alt=\"the logo\"> the issue"_s), textOnly);
    }

    // Vertical margins collapse as in a browser: through blocks without a
    // border or padding of their own, between siblings whatever their
    // borders, and never across a padded edge.
    void marginsCollapse_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("top"); // of the green block, inside 10px of padding

        const auto green = [](const QString &style) -> QString {
            return u"<div style=\"background:#00ff00;height:10px;"_s + style + u"\"></div>"_s;
        };
        const QString grey = u"<div style=\"background:#ccc;height:10px;margin-bottom:16px\"></div>"_s;
        const QString bordered = u"border-top:1px solid #00ff00;margin-top:8px"_s;
        QTest::newRow("a bordered first child in a wrapper keeps its margin")
            << u"<div>"_s + green(bordered) + u"</div>"_s << 18;
        QTest::newRow("a rule in two wrappers keeps its margin")
            << u"<div><div>"_s + green(bordered) + u"</div></div>"_s << 18;
        QTest::newRow("a wrapper's margin from its child collapses with the one above")
            << grey + u"<div>"_s + green(u"margin-top:8px"_s) + u"</div>"_s << 36;
        QTest::newRow("through two wrappers, the larger margin wins")
            << grey + u"<div><div>"_s + green(u"margin-top:24px"_s) + u"</div></div>"_s << 44;
        QTest::newRow("a bordered block's bottom margin collapses with the next")
            << u"<div style=\"border-bottom:1px solid #ccc;height:9px;margin-bottom:16px\"></div>"_s
                + green(u"margin-top:8px"_s)
            << 36;
        QTest::newRow("a bordered last child's margin collapses with its wrapper's")
            << u"<div style=\"margin-bottom:4px\"><div style=\"border-bottom:1px solid #ccc;height:9px;"
               "margin-bottom:16px\"></div></div>"_s
                + green(QString())
            << 36;
        QTest::newRow("a table cell keeps its first child's margin")
            << u"<table cellspacing=\"0\" cellpadding=\"0\"><tr><td style=\"padding:0;width:50px\">"_s
                + green(bordered) + u"</td></tr></table>"_s
            << 18;
        QTest::newRow("a padded edge keeps the child's margin inside")
            << u"<div style=\"padding-top:4px\">"_s + green(u"margin-top:8px"_s) + u"</div>"_s << 22;
        QTest::newRow("siblings: the larger margin wins")
            << u"<div style=\"height:10px;margin-bottom:8px\"></div>"_s + green(u"margin-top:20px"_s) << 40;
    }
    void marginsCollapse()
    {
        QFETCH(QString, content);
        QFETCH(int, top);
        QCOMPARE(greenTop(u"<div style=\"padding:10px\">"_s + content + u"</div>"_s), top);
    }

    // A table's cellpadding pads its cells, below a padding their style
    // gives; without it a cell has the default pixel.
    void tableCellPadding_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<int>("top");

        QTest::newRow("none given: the default pixel") << u"cellspacing=\"0\""_s << QString() << 1;
        QTest::newRow("cellpadding 0") << u"cellspacing=\"0\" cellpadding=\"0\""_s << QString() << 0;
        QTest::newRow("cellpadding 6") << u"cellspacing=\"0\" cellpadding=\"6\""_s << QString() << 6;
        QTest::newRow("the cell's style wins")
            << u"cellspacing=\"0\" cellpadding=\"6\""_s << u"style=\"padding:3px\""_s << 3;
        QTest::newRow("a nested table's own")
            << u"cellspacing=\"0\" cellpadding=\"6\""_s
            << u"style=\"padding:0\"><table cellspacing=\"0\" cellpadding=\"2\"><tr><td"_s << 2;
        QTest::newRow("not a number") << u"cellspacing=\"0\" cellpadding=\"x\""_s << QString() << 1;
    }
    void tableCellPadding()
    {
        QFETCH(QString, table);
        QFETCH(QString, cell);
        QFETCH(int, top);
        QCOMPARE(greenTop(u"<table %1><tr><td %2><div style=\"background:#00ff00;width:20px;height:10px\">"
                          "</div></td></tr></table></td></tr></table>"_s.arg(table, cell)),
            top);
    }

    // Lines whose height is a fraction of a pixel add up as in a browser:
    // five lines of 24.8 px take 124, not five times 24.
    void fractionalLineHeights_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("top"); // of the green block under five lines

        QTest::newRow("a number") << u"font-size:16px;line-height:1.55"_s << 124;
        QTest::newRow("a percentage") << u"font-size:16px;line-height:155%"_s << 124;
        QTest::newRow("whole pixels") << u"font-size:16px;line-height:1.5"_s << 120;
        QTest::newRow("inherited as a number")
            << u"font-size:10px;line-height:1.55\"><div style=\"font-size:16px"_s << 124;
    }
    void fractionalLineHeights()
    {
        QFETCH(QString, style);
        QFETCH(int, top);
        QCOMPARE(
            greenTop(u"<div><div style=\"%1\">One<br>Two<br>Three<br>Four<br>Five</div></div>"_s.arg(style)
                + greenBlock),
            top);
    }

    // A list's marker sits on the item's first line as in a browser: a
    // bullet centred on the lower-case letters, a number on the baseline.
    void listMarkersSitOnTheLine_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("bullet");

        QTest::newRow("bullet, tall lines") << u"<ul style=\"line-height:40px\">%1</ul>"_s << true;
        QTest::newRow("bullet, a font with a line gap")
            << u"<ul style=\"font-family:'Nimbus Sans';line-height:1.625\">%1</ul>"_s << true;
        QTest::newRow("number, tall lines") << u"<ol style=\"line-height:40px\">%1</ol>"_s << false;
        QTest::newRow("number, a font with a line gap")
            << u"<ol style=\"font-family:'Nimbus Sans';line-height:1.625\">%1</ol>"_s << false;
    }
    void listMarkersSitOnTheLine()
    {
        QFETCH(QString, list);
        QFETCH(bool, bullet);
        // The marker takes the item's colour, the text its own.
        const QString item = u"<li><span style=\"color:#000\">x</span></li>"_s;
        const Drawing drawing
            = draw(u"<div style=\"font-size:32px;color:#00ff00\">"_s + list.arg(item) + u"</div>"_s, 300);
        const QRect marker = boxOf(drawing.image, ::marker);
        const QRect text = boxOf(drawing.image, QColor(Qt::black));
        QVERIFY(!marker.isEmpty() && !text.isEmpty());
        if (bullet)
            QVERIFY2(std::abs(marker.center().y() - text.center().y()) <= 1,
                qPrintable(u"bullet centred at %1, the letter at %2"_s.arg(marker.center().y())
                               .arg(text.center().y())));
        else
            QVERIFY2(std::abs(marker.bottom() - text.bottom()) <= 1,
                qPrintable(u"number ends at %1, the letter at %2"_s.arg(marker.bottom()).arg(text.bottom())));
    }

    // Items of an ordered list count on from the list's start.
    void orderedListsCount()
    {
        const auto list = [](int start, const QString &items) -> QString {
            return u"<ol style=\"margin:0\" start=\"%1\">%2</ol>"_s.arg(start).arg(items);
        };
        const auto image = [&](const QString &markup) { return draw(markup, 300).image; };
        const QString counted = list(3, u"<li>one</li><li>two</li>"_s);
        const QString apart = list(3, u"<li>one</li>"_s) + list(4, u"<li>two</li>"_s);
        const QString same = list(3, u"<li>one</li>"_s) + list(3, u"<li>two</li>"_s);
        QCOMPARE(image(counted), image(apart));
        QVERIFY(image(counted) != image(same));
    }

    // Text on a normal line height stacks as in a browser, which takes a
    // font's line metrics from its horizontal header, for a family installed
    // in more than one format too (the stand-in for Helvetica).
    void normalLineHeight_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("lineHeight"); // as a browser lays it out

        QTest::newRow("Helvetica stand-in, 16px") << u"Nimbus Sans"_s << 16 << 19;
        QTest::newRow("Helvetica stand-in, 12px") << u"Nimbus Sans"_s << 12 << 14;
        QTest::newRow("Times stand-in, 22px") << u"Nimbus Roman"_s << 22 << 26;
        QTest::newRow("Arial stand-in, 16px") << u"Liberation Sans"_s << 16 << 18;
    }
    void normalLineHeight()
    {
        QFETCH(QString, family);
        QFETCH(int, size);
        QFETCH(int, lineHeight);
        if (!QFontDatabase::hasFamily(family))
            QSKIP("the font is not installed");
        // Ten lines more, ten line heights more.
        auto height = [&](int count) {
            QString lines = u"x"_s;
            for (int i = 1; i < count; ++i)
                lines += u"<br>x"_s;
            return draw(
                u"<div style=\"font-family:'%1';font-size:%2px;line-height:normal\">%3</div>"_s.arg(family)
                    .arg(size)
                    .arg(lines),
                400)
                .height;
        };
        QCOMPARE(height(20) - height(10), 10 * lineHeight);
    }

    // A line of words is as long as its text, though the layout places each
    // word and space at whole pixels, in the font and size a browser gives
    // it (a font element's face and size included).
    void lineLength_data()
    {
        QTest::addColumn<QString>("markup"); // %1: the text
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("size");

        QTest::newRow("a line of words")
            << u"<div style=\"font-family:'Liberation Sans';font-size:16px\">%1</div>"_s
            << u"Liberation Sans"_s << 16;
        QTest::newRow("a font element's face")
            << u"<font face=\"Liberation Serif\">%1</font>"_s << u"Liberation Serif"_s << 15;
        QTest::newRow("a font element's size")
            << u"<font face=\"Liberation Sans\" size=\"2\">%1</font>"_s << u"Liberation Sans"_s << 13;
        QTest::newRow("a font element's larger size")
            << u"<font face=\"Liberation Sans\" size=\"5\">%1</font>"_s << u"Liberation Sans"_s << 24;
        QTest::newRow("a style's family wins over the face")
            << u"<font face=\"Liberation Serif\" style=\"font-family:'Liberation Sans'\">%1</font>"_s
            << u"Liberation Sans"_s << 15;
    }
    void lineLength()
    {
        QFETCH(QString, markup);
        QFETCH(QString, family);
        QFETCH(int, size);
        if (!QFontDatabase::hasFamily(u"Liberation Sans"_s)
            || !QFontDatabase::hasFamily(u"Liberation Serif"_s))
            QSKIP("the fonts are not installed");
        const QString text = u"Working with templates, you will occasionally need to put some code in your "
                             "templates to show what the reader needs to see"_s;
        QFont font(family);
        font.setPixelSize(size);
        const qreal expected = QFontMetricsF(font).horizontalAdvance(text);
        const Drawing drawing
            = draw(u"<div style=\"white-space:nowrap\">"_s + markup.arg(text) + u"</div>"_s, 1400);
        const QRect ink = boxOf(drawing.image, std::nullopt);
        QVERIFY2(std::abs(ink.right() + 1 - expected) <= 4,
            qPrintable(u"text ends at %1, its advance is %2"_s.arg(ink.right() + 1).arg(expected)));
    }
};

QTEST_MAIN(TestMailHtmlLayout)
#include "test_mail_html_layout.moc"
