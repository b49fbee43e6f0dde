/*
 * Lays out and paints the HTML of a mail by answering litehtml's callbacks with Qt fonts, painters
 * and images. The calls go in order: setDocument parses, layout renders at a width and then draws
 * once in recording mode, where draw_text stores the text as runs, and paint draws the same
 * document at the same origin into a QPainter. Selection, copying and the highlight work on those
 * runs, so they need a layout first. The document's font handles and the runs are raw pointers
 * into _fonts. Images are kept by source in _images: load_image asks for one through
 * imageRequested, setImage supplies the result, and the next layout takes up its size.
 */
#include "features/reading/html/mail_html_container.h"

#include "features/reading/html/empty_line.h"
#include "features/reading/html/mail_element.h"
#include "features/reading/html/mail_html_document.h"
#include "features/reading/html/mail_image.h"
#include "features/reading/html/mail_list_item.h"
#include "features/reading/html/mail_table.h"
#include "features/reading/html/mail_table_cell.h"

#include <litehtml/el_anchor.h>
#include <litehtml/el_body.h>
#include <litehtml/el_div.h>
#include <litehtml/el_font.h>
#include <litehtml/el_para.h>

#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QStringList>
#include <QTextLayout>

#ifdef ONDREL_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The defaults of HTML elements the document's own styles build on.
constexpr char defaultStyleSheet[] = R"css(
html,address,blockquote,body,dd,div,dl,dt,fieldset,form,frame,frameset,h1,h2,h3,h4,h5,h6,noframes,ol,p,ul,center,
dir,hr,menu,pre,article,aside,footer,header,hgroup,main,nav,section,figure,figcaption,details,summary,legend{display:block}
head,style,script,title,meta,link,base,template,noscript{display:none}
body{margin:8px}
li{display:list-item}
table{display:table;border-collapse:separate;border-spacing:2px;text-indent:0}
thead{display:table-header-group;vertical-align:middle}
tbody{display:table-row-group;vertical-align:middle}
tfoot{display:table-footer-group;vertical-align:middle}
tr{display:table-row;vertical-align:inherit}
td,th{display:table-cell;vertical-align:inherit;padding:1px}
th{font-weight:bold;text-align:center}
caption{display:table-caption;text-align:center}
col{display:table-column}
colgroup{display:table-column-group}
img{display:inline-block}
h1{font-size:2em;margin:.67em 0;font-weight:bold}
h2{font-size:1.5em;margin:.83em 0;font-weight:bold}
h3{font-size:1.17em;margin:1em 0;font-weight:bold}
h4{margin:1.33em 0;font-weight:bold}
h5{font-size:.83em;margin:1.67em 0;font-weight:bold}
h6{font-size:.67em;margin:2.33em 0;font-weight:bold}
p,blockquote,figure,dl,fieldset{margin:1em 0}
blockquote{margin-left:40px;margin-right:40px}
figure{margin-left:40px;margin-right:40px}
dd{margin-left:40px}
ul,ol,menu,dir{margin:1em 0;padding-left:40px}
ul{list-style-type:disc}
ol{list-style-type:decimal}
ul ul,ol ul{list-style-type:circle}
ul ul ul,ol ul ul,ul ol ul,ol ol ul{list-style-type:square}
ul ul,ul ol,ol ul,ol ol{margin-top:0;margin-bottom:0}
b,strong{font-weight:bold}
i,cite,em,var,dfn,address{font-style:italic}
u,ins{text-decoration:underline}
s,strike,del{text-decoration:line-through}
small{font-size:smaller}
big{font-size:larger}
sub{vertical-align:sub;font-size:smaller}
sup{vertical-align:super;font-size:smaller}
pre,tt,code,kbd,samp,listing,xmp{font-family:monospace}
pre{white-space:pre;margin:1em 0}
center{text-align:center}
hr{border:1px inset #c0c0c0;margin:.5em auto;height:0}
a[href]{text-decoration:underline;cursor:pointer}
br{display:inline-block}
nobr{white-space:nowrap}
mark{background-color:yellow;color:black}
)css";

// A null string becomes an empty one, so callbacks such as create_font and set_cursor can pass on
// what the library hands them without a check.
QString fromUtf8(const litehtml::tchar_t *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QColor toColor(const litehtml::web_color &color)
{
    return QColor(color.red, color.green, color.blue, color.alpha);
}

QRectF toRect(const litehtml::position &position)
{
    return QRectF(position.x, position.y, position.width, position.height);
}

// Walks the outline clockwise from the top left corner. Qt measures angles counter-clockwise,
// hence the sweeps of -90 degrees.
QPainterPath roundedPath(const QRectF &box, const litehtml::border_radiuses &r)
{
    QPainterPath path;
    const qreal x = box.x(), y = box.y(), w = box.width(), h = box.height();
    // Half a side is the most a corner may take, so two neighbouring corners never overlap: a
    // radius of 30 on a 40 by 20 box becomes 20 across and 10 down. std::clamp needs an upper
    // bound of at least 0, so the box must not have a negative width or height.
    auto fit = [](qreal value, qreal limit) { return std::clamp<qreal>(value, 0, limit / 2); };
    const qreal tlx = fit(r.top_left_x, w), tly = fit(r.top_left_y, h);
    const qreal trx = fit(r.top_right_x, w), try_ = fit(r.top_right_y, h);
    const qreal brx = fit(r.bottom_right_x, w), bry = fit(r.bottom_right_y, h);
    const qreal blx = fit(r.bottom_left_x, w), bly = fit(r.bottom_left_y, h);
    path.moveTo(x + tlx, y);
    path.lineTo(x + w - trx, y);
    if (trx > 0 && try_ > 0)
        path.arcTo(QRectF(x + w - 2 * trx, y, 2 * trx, 2 * try_), 90, -90);
    path.lineTo(x + w, y + h - bry);
    if (brx > 0 && bry > 0)
        path.arcTo(QRectF(x + w - 2 * brx, y + h - 2 * bry, 2 * brx, 2 * bry), 0, -90);
    path.lineTo(x + blx, y + h);
    if (blx > 0 && bly > 0)
        path.arcTo(QRectF(x, y + h - 2 * bly, 2 * blx, 2 * bly), 270, -90);
    path.lineTo(x, y + tly);
    if (tlx > 0 && tly > 0)
        path.arcTo(QRectF(x, y, 2 * tlx, 2 * tly), 180, -90);
    path.closeSubpath();
    return path;
}

bool hasRadius(const litehtml::border_radiuses &r)
{
    return r.top_left_x > 0 || r.top_left_y > 0 || r.top_right_x > 0 || r.top_right_y > 0 || r.bottom_right_x > 0
        || r.bottom_right_y > 0 || r.bottom_left_x > 0 || r.bottom_left_y > 0;
}

// Whether the system has a font family (asked once per name).
bool installed(const QString &family)
{
    // Answers are kept for the life of the process, negative ones included, because create_font
    // asks for the same few names again and again.
    static QHash<QString, bool> known;
    const auto found = known.constFind(family);
    if (found != known.cend())
        return *found;
    const bool has = QFontDatabase::hasFamily(family);
    known.insert(family, has);
    return has;
}

// The installed family that stands in for a common one mail names but the
// system lacks (metric-compatible where there is one, as browsers choose).
QString standIn(const QString &lower)
{
    // The keys are lower case and the caller passes the name lowered. The order of each list is
    // the order of preference.
    static const QHash<QString, QStringList> table = {
        {u"helvetica"_s, {u"Nimbus Sans"_s, u"Liberation Sans"_s}},
        {u"arial"_s, {u"Liberation Sans"_s, u"Nimbus Sans"_s}},
        {u"helvetica neue"_s, {u"Nimbus Sans"_s, u"Liberation Sans"_s}},
        {u"times"_s, {u"Liberation Serif"_s, u"Nimbus Roman"_s}},
        {u"times new roman"_s, {u"Liberation Serif"_s, u"Nimbus Roman"_s}},
        {u"courier"_s, {u"Liberation Mono"_s, u"Nimbus Mono PS"_s}},
        {u"courier new"_s, {u"Liberation Mono"_s, u"Nimbus Mono PS"_s}},
        {u"georgia"_s, {u"Noto Serif"_s, u"DejaVu Serif"_s}},
    };
    for (const QString &family : table.value(lower))
        if (installed(family))
            return family;
    return QString();
}

// A font-family list as the style sheet writes it: families the system has,
// stand-ins for common ones it lacks, generic names mapped to the families the
// system offers for them.
QStringList families(const QString &list)
{
    // The order of the list is kept, as Qt tries the families from first to last. With Liberation
    // Sans installed and Arial not, "Arial, sans-serif" starts with Liberation Sans, names it
    // again for the generic family, and goes on with Noto Sans, DejaVu Sans and sans-serif before
    // the script fallbacks.
    QStringList result;
    for (QString name : list.split(u',')) {
        name = name.trimmed();
        // A single quote character is its own front and back, so the size check keeps it from
        // being taken for a quoted name.
        if (name.size() >= 2 && (name.front() == u'\'' || name.front() == u'"') && name.back() == name.front())
            name = name.mid(1, name.size() - 2).trimmed();
        // Stray commas, as in "Arial,,serif", leave empty names that no font can match.
        if (name.isEmpty())
            continue;
        const QString lower = name.toLower();
        // The generic families as browsers resolve them: sans-serif and serif
        // to the families metric-compatible with the ones senders design
        // with, the system's interface font for system-ui.
        if (lower == u"system-ui"_s || lower == u"-apple-system"_s)
            result << u"Noto Sans"_s << u"DejaVu Sans"_s << u"sans-serif"_s;
        else if (lower == u"sans-serif"_s)
            result << standIn(u"arial"_s) << u"Noto Sans"_s << u"DejaVu Sans"_s << u"sans-serif"_s;
        else if (lower == u"serif"_s)
            result << standIn(u"times new roman"_s) << u"Noto Serif"_s << u"DejaVu Serif"_s << u"serif"_s;
        else if (lower == u"monospace"_s)
            result << u"DejaVu Sans Mono"_s << u"Noto Sans Mono"_s << u"monospace"_s;
        else if (installed(name))
            result << name;
        else if (const QString substitute = standIn(lower); !substitute.isEmpty())
            result << substitute;
    }
    // standIn gives an empty string when neither substitute is installed, and the generic branches
    // above add it unchecked.
    result.removeAll(QString());
    // The view's own fallbacks for scripts a mail's fonts may not cover.
    for (const QString &fallback : {u"Noto Sans"_s, u"Noto Sans CJK SC"_s, u"Noto Sans Arabic"_s,
                                    u"Noto Sans Devanagari"_s, u"Noto Sans Bengali"_s, u"DejaVu Sans"_s})
        if (!result.contains(fallback))
            result << fallback;
    return result;
}

// Distances from the baseline, with descent counted positive downwards. headerMetrics fills it per
// unit of font size, browserMetrics in pixels.
struct LineMetrics
{
    qreal ascent = 0;
    qreal descent = 0;
    qreal lineGap = 0;
};

// Font tables store numbers with the high byte first: the bytes 03 84 read as 900. Nothing is
// checked here, so the caller must know that the table reaches offset + 1.
quint16 readUnsigned(const QByteArray &table, int offset)
{
    return quint16((quint8(table[offset]) << 8) | quint8(table[offset + 1]));
}

// The same two bytes as a two's complement number: FF 38 reads as 65336 and becomes -200.
qint16 readSigned(const QByteArray &table, int offset)
{
    return qint16(readUnsigned(table, offset));
}

// A font's line metrics as browsers read them: its horizontal header (its
// typographic values where the font asks for them), per unit of font size.
// Empty when the font has no usable header.
std::optional<LineMetrics> headerMetrics(const QRawFont &raw)
{
    // A unit count of zero would make the division below meaningless.
    if (!raw.isValid() || raw.unitsPerEm() <= 0)
        return std::nullopt;
    const qreal scale = 1 / raw.unitsPerEm();
    const QByteArray hhea = raw.fontTable("hhea");
    // The last field read from this table is the line gap in bytes 8 and 9, so ten bytes are
    // enough.
    if (hhea.size() < 10)
        return std::nullopt;
    // The header stores the descent as a negative number, so it is negated to fit LineMetrics. At
    // 1000 units per em, the values 900, -200 and 100 become 0.9, 0.2 and 0.1.
    LineMetrics metrics { readSigned(hhea, 4) * scale, -readSigned(hhea, 6) * scale,
        readSigned(hhea, 8) * scale };
    const QByteArray os2 = raw.fontTable("OS/2");
    constexpr quint16 useTypoMetrics = 1 << 7;
    // The typographic values replace the header's as a set, and only when the font sets the flag
    // in its selection bits. The last of them occupies bytes 72 and 73, hence the minimum of 74;
    // with a shorter table the header's values stand.
    if (os2.size() >= 74 && (readUnsigned(os2, 62) & useTypoMetrics))
        metrics = LineMetrics { readSigned(os2, 68) * scale, -readSigned(os2, 70) * scale,
            readSigned(os2, 72) * scale };
    // A font without any extent would give lines no height, so it counts as having no usable
    // header.
    if (metrics.ascent + metrics.descent <= 0)
        return std::nullopt;
    return metrics;
}

#ifdef ONDREL_HAVE_FONTCONFIG
// The TrueType or OpenType file of a family in a weight and slant, for a
// family the toolkit loaded from a format without a horizontal header
// (Type 1: the URW families standing in for Helvetica and Times come in both,
// and browsers use only the outline one). Empty when there is none.
QString outlineFile(const QString &family, int weight, bool italic)
{
    // Sorts the fonts by closeness to the wanted face and takes the first that is of the same
    // family and in an outline format. A face that is missing in the wanted weight may thus be
    // answered by the nearest one of the family.
    FcPattern *pattern = FcPatternCreate();
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // The sort expects a pattern that already went through the configuration's substitutions and
    // defaults. The substitution may add other families, which is why the loop compares the family
    // name itself.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // The set belongs to this function and may be null, so both the loop and the cleanup check it.
    FcFontSet *fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    QString file;
    for (int i = 0; fonts && i < fonts->nfont && file.isEmpty(); ++i) {
        FcChar8 *found = nullptr, *format = nullptr, *path = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &found) != FcResultMatch
            || QString::fromUtf8(reinterpret_cast<const char *>(found)).compare(family, Qt::CaseInsensitive)
                != 0)
            continue;
        // A file qualifies as TrueType or CFF only. Other formats are passed over, since the file
        // is wanted for its horizontal header.
        if (FcPatternGetString(fonts->fonts[i], FC_FONTFORMAT, 0, &format) != FcResultMatch
            || (qstrcmp(reinterpret_cast<const char *>(format), "TrueType") != 0
                && qstrcmp(reinterpret_cast<const char *>(format), "CFF") != 0))
            continue;
        // The strings got from a pattern belong to it. The path is copied into file before the set
        // is destroyed, and a non-empty file ends the loop.
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &path) == FcResultMatch)
            file = QString::fromUtf8(reinterpret_cast<const char *>(path));
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcPatternDestroy(pattern);
    return file;
}
#endif

// The vertical metrics browsers lay text out with, in pixels. The toolkit
// prefers a font's Windows values, which some fonts (the URW families among
// them) set far apart from the header's; for a font it loaded from a Type 1
// file, the header of the same face's outline file. Empty when there is none.
std::optional<LineMetrics> browserMetrics(const QFont &font)
{
    // Reads the header of the font Qt actually resolved, not of the first family asked for.
    // Without a result the caller stays with Qt's own metrics.
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return std::nullopt;
    std::optional<LineMetrics> metrics = headerMetrics(raw);
#ifdef ONDREL_HAVE_FONTCONFIG
    if (!metrics) {
        // Read once per face.
        static std::mutex guard;
        // An empty entry records a face for which no outline file or header was found, so the
        // costly search is not repeated for it.
        static QHash<QString, std::optional<LineMetrics>> outline;
        // Held through the search as well as the lookup, so two threads asking for the same face
        // do not both sort the system's fonts.
        const std::lock_guard lock(guard);
        // The size is left out of the key because the stored metrics are per unit of font size, so
        // one entry serves a face in all its sizes.
        const QString key = raw.familyName() + u'/' + QString::number(raw.weight()) + u'/'
            + QString::number(int(raw.style()));
        auto found = outline.find(key);
        if (found == outline.end()) {
            const QString file
                = outlineFile(raw.familyName(), raw.weight(), raw.style() != QFont::StyleNormal);
            // The 16 is merely a size to load the file at. headerMetrics divides by the font's
            // units per em, so the result does not depend on it.
            found = outline.insert(key, file.isEmpty() ? std::nullopt : headerMetrics(QRawFont(file, 16)));
        }
        metrics = *found;
    }
#endif
    if (!metrics)
        return std::nullopt;
    // Here the metrics become pixels: 0.9, 0.2 and 0.1 at 16 pixels give 14.4, 3.2 and 1.6. They
    // stay unrounded, as create_font rounds each one by itself.
    const qreal size = raw.pixelSize();
    return LineMetrics { metrics->ascent * size, metrics->descent * size, metrics->lineGap * size };
}

// Packs a position into one hash key, x in the upper half and y in the lower. The casts to 32
// unsigned bits come first, or a negative y would spread its sign over the half of x: (2, -1)
// gives 0x00000002FFFFFFFF.
quint64 positionKey(int x, int y)
{
    return (quint64(quint32(x)) << 32) | quint32(y);
}

QString listMarkerText(litehtml::list_style_type type, int index)
{
    // Counts as spreadsheet columns do, without a zero digit, which is why n is lowered by one
    // before each division. For 28, n becomes 27, which gives b and leaves 1; that becomes 0 and
    // gives a, so the text is "ab". An index of 0 or less gives no letters.
    auto alpha = [](int n, char16_t first) {
        QString text;
        while (n > 0) {
            --n;
            text.prepend(QChar(char16_t(first + n % 26)));
            n /= 26;
        }
        return text;
    };
    // Takes the largest value that still fits, again and again. This works because the table runs
    // downwards and holds the subtractive pairs: 1994 is m, cm, xc, iv. Outside 1 to 3999 the
    // number is written in digits.
    auto roman = [](int n) {
        static const std::pair<int, const char *> table[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
            {100, "c"}, {90, "xc"}, {50, "l"}, {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}};
        QString text;
        if (n <= 0 || n >= 4000)
            return QString::number(n);
        for (const auto &[value, digits] : table)
            while (n >= value) {
                text += QLatin1StringView(digits);
                n -= value;
            }
        return text;
    };
    switch (type) {
    // Pads to two digits: 7 gives "07." and 12 gives "12.".
    case litehtml::list_style_type_decimal_leading_zero:
        return (index < 10 ? u"0"_s : QString()) + QString::number(index) + u'.';
    case litehtml::list_style_type_lower_alpha:
    case litehtml::list_style_type_lower_latin:
        return alpha(index, u'a') + u'.';
    case litehtml::list_style_type_upper_alpha:
    case litehtml::list_style_type_upper_latin:
        return alpha(index, u'A') + u'.';
    case litehtml::list_style_type_lower_roman:
        return roman(index) + u'.';
    case litehtml::list_style_type_upper_roman:
        return roman(index).toUpper() + u'.';
    // Marker types without a case of their own are numbered in decimal.
    default:
        return QString::number(index) + u'.';
    }
}

} // namespace

MailHtmlContainer::MailHtmlContainer()
    : _context(std::make_unique<litehtml::context>())
{
    // The master style sheet has to be in the context before setDocument creates a document with
    // it, since the defaults are applied as the document's styles are.
    _context->load_master_stylesheet(defaultStyleSheet);
}

// Letting go of the document calls back into delete_font, which erases from _fonts, so this has to
// happen while that list still exists.
MailHtmlContainer::~MailHtmlContainer()
{
    // The document deletes its fonts through this container.
    _document.reset();
}

// The order matters. The old document goes first because it gives its fonts back through
// delete_font; the runs are cleared with the fonts they point to, and the selection because it is
// made of run indices. _images is not touched, so a source already known is not requested again.
// Until the creation returns, _document is null, and a callback that calls layout or paint from
// within it has no effect.
bool MailHtmlContainer::setDocument(const QByteArray &html)
{
    _document.reset();
    _fonts.clear();
    _runs.clear();
    _runAt.clear();
    _selectionStart = _selectionEnd = TextPosition();
    _width = _height = 0;
    _document = litehtml::document::createFromUTF8(html.constData(), this, _context.get());
    return bool(_document);
}

// Returns the height of the document at this width, or 0 without a document. It may be called
// again at any time, for a new width or after setImage changed the size of an image.
int MailHtmlContainer::layout(int width)
{
    if (!_document)
        return 0;
    // Set before the rendering because get_client_rect and get_media_features answer from it while
    // the library lays out. The minimum of 1 covers a view that has no width yet.
    _width = std::max(1, width);
    _document->render(_width);
    _height = std::max(0, _document->height());
    _recordRuns();
    return _height;
}

// Draws the whole document without a painter. While _recording is set, the box, image and clip
// callbacks return at once and draw_text appends a run, so the runs come in the order the library
// paints the text.
void MailHtmlContainer::_recordRuns()
{
    const TextPosition start = _selectionStart, end = _selectionEnd;
    const bool selected = hasSelection();
    // The text has to be read before the runs are cleared, as the selection is nothing but indices
    // into them.
    const QString before = selected ? selectedText() : QString();
    _runs.clear();
    _runAt.clear();
    _recording = true;
    // Text outside the drawn area is not reported, so the area covers content wider than the
    // layout width too, and is at least one pixel high. Without that, such text could be neither
    // selected nor copied.
    const litehtml::position everything(0, 0, std::max(_width, _document->width()), std::max(_height, 1));
    _document->draw(0, 0, 0, &everything);
    _recording = false;
    // A new layout keeps the selection when the runs still hold it.
    if (selected && start.run < int(_runs.size()) && end.run < int(_runs.size())) {
        _selectionStart = start;
        _selectionEnd = end;
        // The same indices may now hold other text, or the same words broken differently. Two
        // selected words that moved onto separate lines read with a line break instead of a space,
        // so that selection is dropped.
        if (selectedText() != before)
            clearSelection();
    } else {
        clearSelection();
    }
}

// Needs a layout before it. The painter is expected in document coordinates, and its save and
// restore stack is left as deep as it was found.
void MailHtmlContainer::paint(QPainter *painter, const QRectF &clip)
{
    if (!_document || !painter)
        return;
    // The state of an earlier paint must not leak in: this may be another painter, with another
    // font set and no clips of ours.
    _clipDepth = 0;
    _painter = painter;
    _paintFont = nullptr;
    // Rounded outwards to whole pixels, so a pixel that is partly inside the clip is painted too.
    const QRect area = clip.toAlignedRect();
    const litehtml::position position(area.x(), area.y(), area.width(), area.height());
    _document->draw(reinterpret_cast<litehtml::uint_ptr>(painter), 0, 0, &position);
    // Takes back clips the library set and did not remove, or the caller's next restore would undo
    // one of ours instead of its own.
    while (_clipDepth > 0) {
        painter->restore();
        --_clipDepth;
    }
    // With no painter, set_clip and del_clip do nothing outside of a paint.
    _painter = nullptr;
}

// ---- fonts and text ---------------------------------------------------------

litehtml::uint_ptr MailHtmlContainer::create_font(const litehtml::tchar_t *faceName, int size, int weight,
                                                  litehtml::font_style italic, unsigned int decoration,
                                                  litehtml::font_metrics *fm)
{
    // Called by the library for the fonts its styles need. The number returned is the address of a
    // Font, which the library hands back to text_width, draw_text and delete_font.
    QFont font;
    font.setFamilies(families(fromUtf8(faceName)));
    // Qt takes pixel sizes above 0 and weights from 1 to 1000, while the style sheet of a mail may
    // ask for anything.
    font.setPixelSize(std::clamp(size, 1, 2000));
    font.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    font.setItalic(italic == litehtml::fontStyleItalic);
    font.setUnderline(decoration & litehtml::font_decoration_underline);
    font.setStrikeOut(decoration & litehtml::font_decoration_linethrough);
    font.setOverline(decoration & litehtml::font_decoration_overline);
    font.setKerning(true);
    auto entry = std::make_unique<Font>(Font{font, QFontMetricsF(font), decoration});
    LineMetrics line { entry->metrics.ascent(), entry->metrics.descent(), entry->metrics.leading() };
    // The header's values replace Qt's as a set. Qt's remain for a font whose header could not be
    // read.
    if (const std::optional<LineMetrics> header = browserMetrics(font))
        line = *header;
    // Rounded as browsers round them, the line gap counted in a normal line
    // height, so lines stack as they do in a browser.
    entry->ascent = int(std::lround(line.ascent));
    entry->xHeight = int(std::round(entry->metrics.xHeight()));
    const qreal space = entry->metrics.horizontalAdvance(u' ');
    // What a space loses when it is rounded to whole pixels, used by text_width. A space of 4.45
    // pixels leaves 0.45; one of 3.56 is rounded up and leaves -0.44.
    entry->spaceRemainder = space - std::round(space);
    if (fm) {
        // Each part is rounded alone and the height is the sum of the rounded parts: 14.4, 3.2 and
        // 1.6 give 14 + 3 + 2 = 19. A negative line gap counts as none.
        fm->ascent = entry->ascent;
        fm->descent = int(std::lround(line.descent));
        fm->height = fm->ascent + fm->descent + int(std::lround(std::max<qreal>(0, line.lineGap)));
        fm->x_height = entry->xHeight;
        // Spaces are drawn only in decorated text, so that an underline or strike runs on between
        // the words.
        fm->draw_spaces = decoration != 0;
    }
    // The entry is held by a unique_ptr, so its address, which is the handle, stays the same while
    // the list grows.
    _fonts.push_back(std::move(entry));
    return reinterpret_cast<litehtml::uint_ptr>(_fonts.back().get());
}

// The handle is only compared here, never followed, so an unknown one removes nothing. Recorded
// runs point to these fonts as well, so a font has to outlive the runs that use it.
void MailHtmlContainer::delete_font(litehtml::uint_ptr hFont)
{
    const auto *font = reinterpret_cast<const Font *>(hFont);
    std::erase_if(_fonts, [font](const std::unique_ptr<Font> &entry) { return entry.get() == font; });
}

int MailHtmlContainer::text_width(const litehtml::tchar_t *text, litehtml::uint_ptr hFont)
{
    const auto *font = reinterpret_cast<const Font *>(hFont);
    if (!font || !text)
        return 0;
    // The layout places words and spaces at whole pixels: rounded, a line
    // comes out as long as a browser lays it out (rounding up each piece
    // lengthens lines by half a pixel a word and wraps them early). Every
    // space loses the same fraction that way, so a word, mostly followed by
    // one, takes it back: a line of words keeps its length. Text of wide
    // characters, which the layout may cut into single ones, does not.
    const QString string = fromUtf8(text);
    // For a space of 4.45 pixels and a word of 30.3, the word counts 30.3 + 0.45, rounded to 31,
    // and the space 4. That makes 35 for an exact 34.75, where plain rounding would give 34.
    qreal advance = font->metrics.horizontalAdvance(string);
    if (string != u" "_s && std::all_of(string.cbegin(), string.cend(), [](QChar c) {
            return c.unicode() < 0x2e80 && !c.isSpace();
        }))
        advance += font->spaceRemainder;
    // A width rounded down may be slightly less than the text painted, since draw_text places the
    // whole piece at its unrounded advances.
    return int(std::lround(advance));
}

void MailHtmlContainer::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t *text, litehtml::uint_ptr hFont,
                                  litehtml::web_color color, const litehtml::position &pos)
{
    const auto *font = reinterpret_cast<const Font *>(hFont);
    if (!font || !text)
        return;
    // The recording pass comes without a painter and ends here. The text is copied into the run,
    // because the library's string need not outlive the call.
    if (_recording) {
        // The corner of the box identifies the run when it is painted, which works because the
        // recording and paint() draw from the same origin. Of two texts at one corner, the later
        // one keeps the entry.
        _runAt.insert(positionKey(pos.x, pos.y), int(_runs.size()));
        _runs.push_back(TextRun{toRect(pos), fromUtf8(text), font});
        return;
    }
    auto *painter = reinterpret_cast<QPainter *>(hdc);
    if (!painter)
        return;
    const QString string = fromUtf8(text);
    // While a list marker baseline is set, the text is put on it instead of the baseline its own
    // box gives.
    const qreal baseline = _listMarkerBaseline ? *_listMarkerBaseline : pos.y + font->ascent;
    const auto found = _runAt.constFind(positionKey(pos.x, pos.y));
    if (found != _runAt.cend() && hasSelection()) {
        const int run = *found;
        // A selection dragged backwards has its end before its start. The copies are put in order,
        // and the members keep the direction of the drag.
        TextPosition start = _selectionStart, end = _selectionEnd;
        if (end.run < start.run || (end.run == start.run && end.offset < start.offset))
            std::swap(start, end);
        // The first run is highlighted from the start offset, the last up to the end offset, and
        // runs between them in full. When one run is both, the two limits apply together.
        if (run >= start.run && run <= end.run) {
            const int from = run == start.run ? start.offset : 0;
            const int to = run == end.run ? end.offset : int(string.size());
            if (to > from) {
                // Measured as the widths of the text before each end, so kerning is counted as it
                // is in the drawing: for offsets 1 to 3 of "Hello" the band runs from the width of
                // "H" to that of "Hel". It is filled before the text, which is drawn over it.
                const qreal left = pos.x + font->metrics.horizontalAdvance(string.left(from));
                const qreal right = pos.x + font->metrics.horizontalAdvance(string.left(to));
                painter->fillRect(QRectF(left, pos.y, right - left, pos.height), selectionColor);
            }
        }
    }
    // Changing the painter's font is costly: runs of one font keep it.
    if (_paintFont != font || painter->font() != font->font) {
        painter->setFont(font->font);
        _paintFont = font;
    }
    const QColor pen = toColor(color);
    // The colour alone does not settle it, as a pen of the same colour may be dotted or absent.
    if (painter->pen().color() != pen || painter->pen().style() != Qt::SolidLine)
        painter->setPen(pen);
    painter->drawText(QPointF(pos.x, baseline), string);
}

// At 96 pixels and 72 points to the inch, 12 points are 16 pixels, and 10 points are 13.33,
// rounded to 13.
int MailHtmlContainer::pt_to_px(int pt) const
{
    return int(std::round(pt * 96.0 / 72.0));
}

int MailHtmlContainer::get_default_font_size() const
{
    // A browser's medium: what font size keywords and the sizes of font
    // elements scale from, and the root's size (rem). The body's own size
    // comes from the page's style sheet.
    return 16;
}

const litehtml::tchar_t *MailHtmlContainer::get_default_font_name() const
{
    return "sans-serif";
}

void MailHtmlContainer::transform_text(litehtml::tstring &text, litehtml::text_transform tt)
{
    QString string = QString::fromUtf8(text.data(), qsizetype(text.size()));
    switch (tt) {
    case litehtml::text_transform_uppercase:
        string = string.toUpper();
        break;
    case litehtml::text_transform_lowercase:
        string = string.toLower();
        break;
    // Changes the first character of the piece given and leaves the rest as written: "eMail"
    // becomes "EMail".
    case litehtml::text_transform_capitalize:
        if (!string.isEmpty())
            string = string.left(1).toUpper() + string.mid(1);
        break;
    default:
        // Without a transformation the text is left alone, not converted there and back.
        return;
    }
    text = string.toStdString();
}

// ---- boxes ------------------------------------------------------------------

void MailHtmlContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker &marker)
{
    auto *painter = reinterpret_cast<QPainter *>(hdc);
    if (!painter || _recording)
        return;
    const QColor color = toColor(marker.color);
    // A picture marker is used once its image is ready. While it loads, or when it failed, the
    // marker of the list's type is drawn in its place.
    if (!marker.image.empty()) {
        if (const Image *image = _image(marker.image); image && image->state == ImageState::Ready) {
            painter->drawImage(toRect(marker.pos), image->image);
            return;
        }
    }
    // A bullet comes centred on its line; a browser's sits half the height
    // of a lower-case letter above the line's baseline.
    const auto *font = reinterpret_cast<const Font *>(marker.font);
    // The types before armenian in the library's list are none, circle, disc and square, the ones
    // without text. With the baseline at 20, an x-height of 8 and a bullet 6 high, the top comes
    // to 20 - 4 - 3 = 13, so its centre is at 16, halfway up a small letter.
    QRectF box = toRect(marker.pos);
    if (font && _listMarkerBaseline && marker.marker_type < litehtml::list_style_type_armenian)
        box.moveTop(*_listMarkerBaseline - font->xHeight / 2.0 - box.height() / 2);
    // The font and pen of a marker are undone at the end. draw_text remembers the last font it
    // set, and the restore brings that one back.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (marker.marker_type) {
    case litehtml::list_style_type_none:
        break;
    case litehtml::list_style_type_circle:
        painter->setPen(QPen(color, 1));
        painter->setBrush(Qt::NoBrush);
        // Drawn in by half a pixel on each side, so the one-pixel outline stays inside the
        // marker's box.
        painter->drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
        break;
    case litehtml::list_style_type_disc:
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawEllipse(box);
        break;
    case litehtml::list_style_type_square:
        painter->fillRect(box, color);
        break;
    default: {
        const QString text = listMarkerText(marker.marker_type, marker.index);
        if (font) {
            painter->setFont(font->font);
            painter->setPen(color);
            const qreal width = font->metrics.horizontalAdvance(text);
            // The number ends a little before the item's text, whatever its
            // width, on the baseline of the item's line.
            const qreal right = box.x() + box.width();
            // Without a baseline from the list item, the bottom of the marker's box stands in for
            // it.
            const int baseline
                = _listMarkerBaseline ? *_listMarkerBaseline : marker.pos.y + marker.pos.height;
            painter->drawText(QPointF(right - width, baseline), text);
        }
        break;
    }
    }
    painter->restore();
}

// A source that was never requested counts as failed. It is trimmed here because load_image and
// setImage use the trimmed source as the key.
MailHtmlContainer::ImageState MailHtmlContainer::imageState(const std::string &source) const
{
    const auto found = _images.constFind(QString::fromStdString(source).trimmed());
    return found == _images.cend() ? ImageState::Failed : found->state;
}

namespace {

// Alt text set as a browser sets it beside the broken-image icon: the first
// line after the icon, the lines it wraps to from the box's left edge, each
// as tall as a line of the text around the image, the text in its middle.
// It wraps at spaces, and anywhere in a word too long for a line.
void layOutAltText(QTextLayout &layout, qreal width, qreal icon, qreal line)
{
    // Does the wrapping for both brokenImageSize and drawBrokenImage, so the height that was
    // measured is the height that gets painted.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Centres the text in its line. The offset is negative when the font is taller than the line.
    const qreal textTop = (line - QFontMetricsF(layout.font()).height()) / 2;
    const qreal firstWidth = width - icon - MailHtmlContainer::brokenGap;
    // With no room beside the icon, the text starts below it.
    int row = firstWidth >= 1 ? 0 : 1;
    layout.beginLayout();
    // Lines are handed out until the text is used up. The row goes on counting from where it
    // started, so when that was 1, the line beside the icon stays free of text.
    for (QTextLine textLine = layout.createLine(); textLine.isValid();
         textLine = layout.createLine(), ++row) {
        const bool besideIcon = row == 0;
        textLine.setLineWidth(std::max<qreal>(1, besideIcon ? firstWidth : width));
        textLine.setPosition(
            QPointF(besideIcon ? icon + MailHtmlContainer::brokenGap : 0, row * line + textTop));
    }
    layout.endLayout();
}

// Whether alt text fits on one line beside the icon; the box was measured in
// whole pixels, so text is not wrapped for a fraction of a pixel.
bool altTextFits(const QFontMetricsF &metrics, const QString &text, qreal width, qreal icon)
{
    // Measuring and painting ask the same question here, so a text laid out on one line is not
    // wrapped when it is painted.
    return metrics.horizontalAdvance(text) <= width - icon - MailHtmlContainer::brokenGap + 1;
}

// The height of one line of a broken image's alt text: the line height of
// the text around it, else the icon's height or the font's if taller.
qreal altLine(const QFontMetricsF *metrics, int lineHeight)
{
    // metrics may be null, which matters only when no line height is given; the icon's size is the
    // answer then.
    if (lineHeight > 0)
        return lineHeight;
    return metrics ? std::max<qreal>(MailHtmlContainer::brokenSize, std::ceil(metrics->height()))
                   : MailHtmlContainer::brokenSize;
}

} // namespace

litehtml::size MailHtmlContainer::brokenImageSize(
    const char *alt, litehtml::uint_ptr hFont, int width, int lineHeight) const
{
    // The size of the box for a broken image. Line breaks and runs of spaces in the alt text
    // collapse to single spaces, and text that is blank after that counts as none and leaves just
    // the icon.
    const auto *font = reinterpret_cast<const Font *>(hFont);
    const QString text = fromUtf8(alt).simplified();
    litehtml::size size;
    size.width = size.height = brokenSize;
    if (text.isEmpty() || !font)
        return size;
    const qreal line = altLine(&font->metrics, lineHeight);
    // On lines lower than the icon the icon shrinks to the line, so it does not push the lines
    // apart.
    const int icon = int(std::min<qreal>(brokenSize, line));
    const qreal natural = font->metrics.horizontalAdvance(text);
    // This is the unwrapped width, also when the limit makes the text wrap; the limit then shows
    // in the height alone. A width of 0 or less means that there is no limit.
    size.width = int(std::ceil(icon + brokenGap + natural));
    size.height = int(std::ceil(line));
    if (width > 0 && !altTextFits(font->metrics, text, width, icon)) {
        QTextLayout layout(text, font->font);
        layOutAltText(layout, width, icon, line);
        const QTextLine last = layout.lineAt(layout.lineCount() - 1);
        // Counts rows by the position of the last line, not by the number of lines, since the row
        // beside the icon may hold no text. With lines of 20 and the last text at y 41, 41 / 20 is
        // rounded down to 2, so there are 3 rows and the height is 60.
        size.height = int(std::ceil((std::floor(last.position().y() / line) + 1) * line));
    }
    return size;
}

void MailHtmlContainer::drawBrokenImage(litehtml::uint_ptr hdc, const litehtml::position &box,
    const char *alt, litehtml::uint_ptr hFont, const litehtml::web_color &color, int lineHeight) const
{
    auto *painter = reinterpret_cast<QPainter *>(hdc);
    if (!painter || _recording)
        return;
    const auto *font = reinterpret_cast<const Font *>(hFont);
    const QRectF area = toRect(box);
    const QString text = fromUtf8(alt).simplified();
    // Without alt text, a box too small for the icon stays empty.
    if (text.isEmpty() && (area.width() < brokenSize || area.height() < brokenSize))
        return;
    // Without alt text the line height of the surrounding text is ignored, so the icon keeps its
    // full size.
    const qreal line = altLine(font ? &font->metrics : nullptr, text.isEmpty() ? 0 : lineHeight);
    const qreal icon = std::min<qreal>(brokenSize, line);
    painter->save();
    // A box of fixed size may be too small for the text, and what does not fit must not run into
    // its neighbours.
    painter->setClipRect(area, Qt::IntersectClip);
    // The icon on the first line, the alt text after it, wrapping in a box too
    // narrow for one line.
    if (_brokenIcon.isNull() && _makeBrokenIcon)
        _brokenIcon = std::exchange(_makeBrokenIcon, nullptr)();
    // The icon is made when the first broken image is painted. The maker is exchanged for null
    // before it is called, so it runs at most once, even if it yields no image.
    if (!_brokenIcon.isNull())
        painter->drawImage(QRectF(area.x(), area.y() + (line - icon) / 2, icon, icon), _brokenIcon);
    if (font && !text.isEmpty()) {
        painter->setFont(font->font);
        painter->setPen(toColor(color));
        if (altTextFits(font->metrics, text, area.width(), icon))
            painter->drawText(
                QRectF(area.x() + icon + brokenGap, area.y() + (line - font->metrics.height()) / 2,
                    std::max<qreal>(0, area.width() - icon - brokenGap + 1), area.height()),
                int(Qt::AlignLeft | Qt::AlignTop), text);
        else {
            QTextLayout layout(text, font->font);
            layOutAltText(layout, area.width(), icon, line);
            layout.draw(painter, area.topLeft());
        }
    }
    painter->restore();
}

// The pointer leads into _images and holds only until that hash changes. It is null when the hash
// has no such key.
const MailHtmlContainer::Image *MailHtmlContainer::_image(const std::string &source) const
{
    const auto found = _images.constFind(QString::fromStdString(source));
    return found == _images.cend() ? nullptr : &*found;
}

void MailHtmlContainer::load_image(const litehtml::tchar_t *src, const litehtml::tchar_t *, bool)
{
    const QString source = fromUtf8(src).trimmed();
    // A source used many times in a mail, such as a spacer, is requested once, and one whose
    // result is already known is not requested again.
    if (source.isEmpty() || _images.contains(source))
        return;
    // Entered before the request goes out, so a handler that calls setImage at once is not
    // overwritten afterwards.
    _images.insert(source, Image{});
    if (imageRequested)
        imageRequested(source);
}

// Stores the result and nothing more. An image whose size differs from the size assumed so far is
// given its room by the next layout().
void MailHtmlContainer::setImage(const QString &source, ImageState state, const QImage &image)
{
    Image &entry = _images[source.trimmed()];
    // A null image cannot be shown, so it is never stored as ready, whatever the caller says. The
    // painting code relies on a ready entry having pixels.
    entry.state = state == ImageState::Ready && image.isNull() ? ImageState::Failed : state;
    entry.image = entry.state == ImageState::Ready ? image : QImage();
}

bool MailHtmlContainer::hasPendingImages() const
{
    return std::any_of(_images.cbegin(), _images.cend(),
                       [](const Image &image) { return image.state == ImageState::Pending; });
}

// Gives a size to lay out with in each state. A source that has no entry takes no room.
void MailHtmlContainer::get_image_size(const litehtml::tchar_t *src, const litehtml::tchar_t *, litehtml::size &sz)
{
    sz.width = sz.height = 0;
    const Image *image = _image(std::string(src ? src : ""));
    if (!image)
        return;
    switch (image->state) {
    case ImageState::Pending:
        sz.width = sz.height = placeholderSize;
        break;
    case ImageState::Failed:
        sz.width = sz.height = brokenSize;
        break;
    case ImageState::Ready: {
        // Counts the image's device pixel ratio: 200 by 100 pixels at a ratio of 2 take up 100 by
        // 50.
        const QSizeF size = image->image.deviceIndependentSize();
        sz.width = int(std::round(size.width()));
        sz.height = int(std::round(size.height()));
        break;
    }
    }
}

void MailHtmlContainer::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint &bg)
{
    auto *painter = reinterpret_cast<QPainter *>(hdc);
    if (!painter || _recording)
        return;
    const QRectF clip = toRect(bg.clip_box);
    if (bg.image.empty()) {
        // A fully transparent colour or an empty area leaves nothing to paint.
        if (bg.color.alpha == 0 || clip.isEmpty())
            return;
        const QRectF box = toRect(bg.border_box);
        if (hasRadius(bg.border_radius)) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            // The rounded shape follows the border box, while the painted area may be a smaller
            // box inside it, so the one is clipped to the other.
            painter->setClipRect(clip, Qt::IntersectClip);
            painter->fillPath(roundedPath(box, bg.border_radius), toColor(bg.color));
            painter->restore();
        } else {
            painter->fillRect(clip, toColor(bg.color));
        }
        return;
    }
    // The colour goes below the image, which may be transparent in places or not fill the box.
    if (bg.color.alpha != 0)
        painter->fillRect(clip, toColor(bg.color));
    _drawImage(painter, bg, _image(bg.image));
}

void MailHtmlContainer::_drawImage(QPainter *painter, const litehtml::background_paint &bg, const Image *image)
{
    const QRectF clip = toRect(bg.clip_box);
    if (!image || clip.isEmpty())
        return;
    const QSizeF size(bg.image_size.width, bg.image_size.height);
    // The position of the first tile is absolute (the origin box already counted).
    const QRectF first(bg.position_x, bg.position_y, size.width(), size.height());
    // One placeholder is drawn where the first tile would be, whether or not the image repeats.
    if (image->state == ImageState::Pending) {
        _drawPlaceholder(painter, first.intersected(clip));
        return;
    }
    // A failed background is no background (image elements draw their
    // broken state themselves).
    if (image->state == ImageState::Failed)
        return;
    // A tile without width or height would never move the loops below forward, so they would not
    // end.
    if (size.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (hasRadius(bg.border_radius)) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setClipPath(roundedPath(toRect(bg.border_box), bg.border_radius), Qt::IntersectClip);
    }
    painter->setClipRect(clip, Qt::IntersectClip);
    const bool repeatX = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
    const bool repeatY = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
    // A repeated image also fills the area before its first tile, so the start is moved back by
    // whole tiles until it reaches the clip's edge. With the first tile at 50, a width of 20 and a
    // clip from 5, it goes 30, 10, -10, and the pattern stays in step with the first tile.
    qreal startX = first.x(), startY = first.y();
    if (repeatX)
        while (startX > clip.x())
            startX -= size.width();
    if (repeatY)
        while (startY > clip.y())
            startY -= size.height();
    // No more tiles than the clip can show (a 1-pixel image repeated over a
    // page is drawn as one stretched row or column at most once per pixel).
    int tiles = 0;
    // The count runs over rows and columns together, so reaching the limit ends both loops.
    for (qreal y = startY; y < clip.bottom() && tiles < 20000; y += size.height()) {
        for (qreal x = startX; x < clip.right() && tiles < 20000; x += size.width()) {
            painter->drawImage(QRectF(QPointF(x, y), size), image->image);
            ++tiles;
            if (!repeatX)
                break;
        }
        if (!repeatY)
            break;
    }
    painter->restore();
}

void MailHtmlContainer::_drawPlaceholder(QPainter *painter, const QRectF &box) const
{
    if (box.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(box, QColor(0xEE, 0xEF, 0xF3));
    // The arc is half as wide as the shorter side, and no wider than half of a placeholder in a
    // large box. Under 6 pixels it is left out: a box 40 by 10 gives at most 5 and is just filled.
    const qreal side = std::min<qreal>({box.width(), box.height(), placeholderSize}) * 0.5;
    if (side >= 6) {
        const QRectF arc(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        painter->setPen(QPen(QColor(0x40, 0x5B, 0xDD), std::max<qreal>(2, side / 8), Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, counter-clockwise. The negated angle makes the
        // gap turn clockwise as _spinnerAngle grows, and the arc spans three quarters of the
        // circle.
        painter->drawArc(arc, -_spinnerAngle * 16, 270 * 16);
    }
    painter->restore();
}

void MailHtmlContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders &borders,
                                     const litehtml::position &draw_pos, bool)
{
    auto *painter = reinterpret_cast<QPainter *>(hdc);
    if (!painter || _recording)
        return;
    const QRectF box = toRect(draw_pos);
    // A side that fails this test takes no part in the painting, and its band has a width of 0
    // below.
    auto visible = [](const litehtml::border &border) {
        return border.width > 0 && border.style != litehtml::border_style_none
            && border.style != litehtml::border_style_hidden && border.color.alpha > 0;
    };
    auto penStyle = [](litehtml::border_style style) {
        switch (style) {
        case litehtml::border_style_dotted:
            return Qt::DotLine;
        case litehtml::border_style_dashed:
            return Qt::DashLine;
        default:
            return Qt::SolidLine;
        }
    };
    const litehtml::border *sides[] = {&borders.top, &borders.right, &borders.bottom, &borders.left};
    // Four equal visible sides can be filled as one ring, which is what rounded corners need.
    // Borders with unequal sides are painted as straight bands.
    const bool uniform = std::all_of(std::begin(sides), std::end(sides), [&](const litehtml::border *side) {
        return visible(*side) && side->width == borders.top.width && side->style == borders.top.style
            && side->color.red == borders.top.color.red && side->color.green == borders.top.color.green
            && side->color.blue == borders.top.color.blue && side->color.alpha == borders.top.color.alpha;
    });
    painter->save();
    if (uniform && hasRadius(borders.radius)) {
        painter->setRenderHint(QPainter::Antialiasing);
        const qreal width = borders.top.width;
        QPainterPath outer = roundedPath(box, borders.radius);
        litehtml::border_radiuses inner = borders.radius;
        // The inner edge of a rounded border curves less by the border's width: a radius of 8 with
        // a width of 3 leaves 5, and a radius of 2 leaves a square inner corner.
        inner.top_left_x = std::max(0, inner.top_left_x - int(width));
        inner.top_left_y = std::max(0, inner.top_left_y - int(width));
        inner.top_right_x = std::max(0, inner.top_right_x - int(width));
        inner.top_right_y = std::max(0, inner.top_right_y - int(width));
        inner.bottom_right_x = std::max(0, inner.bottom_right_x - int(width));
        inner.bottom_right_y = std::max(0, inner.bottom_right_y - int(width));
        inner.bottom_left_x = std::max(0, inner.bottom_left_x - int(width));
        inner.bottom_left_y = std::max(0, inner.bottom_left_y - int(width));
        const QRectF innerBox = box.adjusted(width, width, -width, -width);
        // When the borders meet in the middle there is no inside to cut out, and the whole shape
        // is filled. The check also keeps a negative size away from roundedPath.
        if (innerBox.isValid())
            outer = outer.subtracted(roundedPath(innerBox, inner));
        painter->fillPath(outer, toColor(borders.top.color));
        painter->restore();
        return;
    }
    // Each side as a band (corners go to the horizontal sides).
    const qreal top = visible(borders.top) ? borders.top.width : 0;
    const qreal bottom = visible(borders.bottom) ? borders.bottom.width : 0;
    const qreal left = visible(borders.left) ? borders.left.width : 0;
    const qreal right = visible(borders.right) ? borders.right.width : 0;
    // A solid side is a plain filled rectangle. For the other styles a line as thick as the band
    // runs along its middle, with flat ends so that it does not reach past the corners.
    auto band = [&](const litehtml::border &border, const QRectF &rect, bool horizontal) {
        if (rect.isEmpty())
            return;
        const Qt::PenStyle style = penStyle(border.style);
        if (style == Qt::SolidLine) {
            painter->fillRect(rect, toColor(border.color));
            return;
        }
        QPen pen(toColor(border.color), horizontal ? rect.height() : rect.width(), style, Qt::FlatCap);
        painter->setPen(pen);
        if (horizontal)
            painter->drawLine(QPointF(rect.left(), rect.center().y()), QPointF(rect.right(), rect.center().y()));
        else
            painter->drawLine(QPointF(rect.center().x(), rect.top()), QPointF(rect.center().x(), rect.bottom()));
    };
    if (top > 0)
        band(borders.top, QRectF(box.left(), box.top(), box.width(), top), true);
    if (bottom > 0)
        band(borders.bottom, QRectF(box.left(), box.bottom() - bottom, box.width(), bottom), true);
    // The vertical sides fit between the horizontal ones, so no corner is painted twice, which
    // would show with translucent colours. In a box 50 high with borders of 2, the left side
    // starts 2 down and is 46 high.
    if (left > 0)
        band(borders.left, QRectF(box.left(), box.top() + top, left, box.height() - top - bottom), false);
    if (right > 0)
        band(borders.right, QRectF(box.right() - right, box.top() + top, right, box.height() - top - bottom), false);
    painter->restore();
}

void MailHtmlContainer::set_clip(const litehtml::position &pos, const litehtml::border_radiuses &bdr_radius, bool,
                                 bool)
{
    // The painter is the one paint() was given (clips come without it).
    if (!_painter || _recording)
        return;
    // One save for each clip lets nested clips narrow each other and come off one at a time. The
    // depth tells del_clip and paint() how many are ours.
    _painter->save();
    ++_clipDepth;
    if (hasRadius(bdr_radius)) {
        _painter->setRenderHint(QPainter::Antialiasing);
        _painter->setClipPath(roundedPath(toRect(pos), bdr_radius), Qt::IntersectClip);
    } else {
        _painter->setClipRect(toRect(pos), Qt::IntersectClip);
    }
}

void MailHtmlContainer::del_clip()
{
    // At depth 0 the topmost saved state is not one of ours, so it must not be restored here.
    if (!_painter || _recording || _clipDepth == 0)
        return;
    // This also brings back the font from before the clip, so _paintFont may no longer be what the
    // painter holds. draw_text therefore compares the painter's own font too.
    _painter->restore();
    --_clipDepth;
}

// ---- document ---------------------------------------------------------------

void MailHtmlContainer::set_caption(const litehtml::tchar_t *) {}
void MailHtmlContainer::set_base_url(const litehtml::tchar_t *) {}
// A link element requests nothing here, so no outside style sheet comes in through it.
void MailHtmlContainer::link(const std::shared_ptr<litehtml::document> &, const litehtml::element::ptr &) {}

// Passes the address on as the page wrote it. Whether it may be opened is up to the receiver.
void MailHtmlContainer::on_anchor_click(const litehtml::tchar_t *url, const litehtml::element::ptr &)
{
    if (anchorClicked)
        anchorClicked(fromUtf8(url));
}

void MailHtmlContainer::set_cursor(const litehtml::tchar_t *cursor)
{
    // Holds the last cursor the library named. mouseMove clears it first, so it is empty when
    // nothing under the pointer asks for one.
    _cursor = fromUtf8(cursor);
}

void MailHtmlContainer::import_css(litehtml::tstring &text, const litehtml::tstring &, litehtml::tstring &)
{
    // A mail names no style sheet the view would load.
    text.clear();
}

void MailHtmlContainer::get_client_rect(litehtml::position &client) const
{
    // No height: the view grows with the document, so a height in percent
    // (height="100%" on a layout table) resolves to the content's, as in a
    // browser where the page's own height is auto.
    client = litehtml::position(0, 0, std::max(_width, 1), 0);
}

std::shared_ptr<litehtml::element> MailHtmlContainer::create_element(const litehtml::tchar_t *tag_name,
                                                                     const litehtml::string_map &attributes,
                                                                     const std::shared_ptr<litehtml::document> &doc)
{
    // A table part the page marks as too deeply nested is a plain element, laid
    // out as a block, never with the table layout.
    if (attributes.count(MailHtmlDocument::plainBlockAttribute))
        return std::make_shared<MailElement<litehtml::html_tag>>(doc);
    // A missing tag name becomes an empty one, which matches none of the cases and ends up as a
    // plain element.
    const std::string_view tag(tag_name ? tag_name : "");
    // A null result leaves the element to the library, which then makes its own. That suits a line
    // break without the empty-line mark.
    if (tag == "br")
        return attributes.count(MailHtmlDocument::emptyLineAttribute) ? std::make_shared<EmptyLine>(doc)
                                                                      : nullptr;
    if (tag == "img")
        return std::make_shared<MailImage>(doc, this);
    if (tag == "table")
        return std::make_shared<MailTable>(doc);
    // Every element that may hold blocks collapses their margins as a
    // browser does; each keeps what the library's own element for its tag
    // reads from its attributes.
    if (tag == "div")
        return std::make_shared<MailElement<litehtml::el_div>>(doc);
    if (tag == "p")
        return std::make_shared<MailElement<litehtml::el_para>>(doc);
    if (tag == "td" || tag == "th")
        return std::make_shared<MailTableCell>(doc);
    if (tag == "body")
        return std::make_shared<MailElement<litehtml::el_body>>(doc);
    if (tag == "a")
        return std::make_shared<MailElement<litehtml::el_anchor>>(doc);
    if (tag == "font")
        return std::make_shared<MailElement<litehtml::el_font>>(doc);
    if (tag == "li")
        return std::make_shared<MailListItem>(doc, this);
    // Elements the library gives a meaning of its own, none of which holds
    // blocks.
    for (const std::string_view own : { "tr", "link", "title", "style", "base", "script" })
        if (tag == own)
            return nullptr;
    return std::make_shared<MailElement<litehtml::html_tag>>(doc);
}

// Media queries are judged by the width of the layout, not of the screen, so a mail with a narrow
// variant switches to it in a narrow pane. The resolution of 96 agrees with pt_to_px.
void MailHtmlContainer::get_media_features(litehtml::media_features &media) const
{
    media.type = litehtml::media_type_screen;
    media.width = std::max(_width, 1);
    media.height = 0;
    media.device_width = std::max(_width, 1);
    media.device_height = 0;
    media.color = 8;
    media.color_index = 0;
    media.monochrome = 0;
    media.resolution = 96;
}

void MailHtmlContainer::get_language(litehtml::tstring &language, litehtml::tstring &culture) const
{
    language = "en";
    culture.clear();
}

// ---- pointer ----------------------------------------------------------------

bool MailHtmlContainer::mouseMove(QPointF point)
{
    if (!_document)
        return false;
    // The library collects here the boxes it would like repainted. They are dropped, and the
    // caller learns from the result whether something changed.
    litehtml::position::vector boxes;
    _cursor.clear();
    // The point is given twice, as document and as window position. The two are the same here,
    // because the document is not scrolled inside the container.
    return _document->on_mouse_over(int(point.x()), int(point.y()), int(point.x()), int(point.y()), boxes);
}

bool MailHtmlContainer::mousePress(QPointF point)
{
    if (!_document)
        return false;
    litehtml::position::vector boxes;
    return _document->on_lbutton_down(int(point.x()), int(point.y()), int(point.x()), int(point.y()), boxes);
}

// A followed link is reported from within this call through on_anchor_click, so anchorClicked may
// run before it returns.
bool MailHtmlContainer::mouseRelease(QPointF point)
{
    if (!_document)
        return false;
    litehtml::position::vector boxes;
    return _document->on_lbutton_up(int(point.x()), int(point.y()), int(point.x()), int(point.y()), boxes);
}

// Ends the hover state of the element last under the pointer, which mouseMove alone would leave
// standing once the pointer is outside.
bool MailHtmlContainer::mouseLeave()
{
    if (!_document)
        return false;
    litehtml::position::vector boxes;
    _cursor.clear();
    return _document->on_mouse_leave(boxes);
}

litehtml::element::ptr MailHtmlContainer::_elementAt(QPointF point) const
{
    if (!_document || !_document->root())
        return nullptr;
    return _document->root()->get_element_by_point(int(point.x()), int(point.y()), int(point.x()), int(point.y()));
}

// Walks from the innermost element outwards, as the point usually hits text or an image inside the
// link. An anchor without an address is passed over. The address comes back as the page wrote it.
QString MailHtmlContainer::linkAt(QPointF point) const
{
    for (litehtml::element::ptr element = _elementAt(point); element; element = element->parent()) {
        const char *tag = element->get_tagName();
        if (tag && std::string_view(tag) == "a")
            if (const char *href = element->get_attr("href"))
                return QString::fromUtf8(href);
    }
    return QString();
}

// The nearest element with something to say wins, so the alt text of an image goes before the
// title of the link around it. On one image the title goes before the alt text, and empty
// attributes are skipped.
QString MailHtmlContainer::toolTipAt(QPointF point) const
{
    for (litehtml::element::ptr element = _elementAt(point); element; element = element->parent()) {
        if (const char *title = element->get_attr("title"); title && *title)
            return QString::fromUtf8(title);
        const char *tag = element->get_tagName();
        if (tag && std::string_view(tag) == "img")
            if (const char *alt = element->get_attr("alt"); alt && *alt)
                return QString::fromUtf8(alt);
    }
    return QString();
}

// The y position of the element a fragment link points to, or -1 when there is none. The id of an
// element counts, as does the name of an anchor, compared exactly and with case.
int MailHtmlContainer::anchorTop(const QString &name) const
{
    if (!_document || !_document->root() || name.isEmpty())
        return -1;
    const std::string wanted = name.toStdString();
    // A breadth of the tree, without a selector (the name is mail content).
    std::vector<litehtml::element::ptr> stack{_document->root()};
    while (!stack.empty()) {
        litehtml::element::ptr element = stack.back();
        stack.pop_back();
        const char *id = element->get_attr("id");
        const char *tag = element->get_tagName();
        const char *nameAttribute = tag && std::string_view(tag) == "a" ? element->get_attr("name") : nullptr;
        if ((id && wanted == id) || (nameAttribute && wanted == nameAttribute))
            return element->get_placement().y;
        // Pushed from last to first, so they are taken off in document order and the first of
        // several equal names is the one found. The explicit stack keeps deeply nested mail from
        // using up the call stack.
        for (int i = int(element->get_children_count()) - 1; i >= 0; --i)
            if (litehtml::element::ptr child = element->get_child(i))
                stack.push_back(child);
    }
    return -1;
}

// ---- selection --------------------------------------------------------------

qreal MailHtmlContainer::_offsetX(int run, int offset) const
{
    const TextRun &text = _runs[std::size_t(run)];
    return text.box.x() + text.font->metrics.horizontalAdvance(text.text.left(offset));
}

// Maps a point to a run and an offset in its text, in the terms setSelection expects. Beside a
// line it gives that line's nearest end, so a drag may leave the text and still select sensibly.
MailHtmlContainer::TextPosition MailHtmlContainer::textPositionAt(QPointF point) const
{
    if (_runs.empty())
        return TextPosition();
    // The run on the line at point nearest to it; above all text, the start;
    // between lines, the end of the line before.
    int best = -1;
    qreal bestDistance = 0;
    for (int i = 0; i < int(_runs.size()); ++i) {
        const QRectF &box = _runs[std::size_t(i)].box;
        // The bottom edge is excluded, so where two lines touch, the point belongs to the lower
        // one.
        if (point.y() < box.top() || point.y() >= box.bottom())
            continue;
        const qreal distance = point.x() < box.left() ? box.left() - point.x()
            : point.x() > box.right()               ? point.x() - box.right()
                                                    : 0;
        // Only a smaller distance replaces the best, so of runs equally near the first recorded
        // stays.
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (best < 0) {
        int before = -1;
        // Keeps the last run in recorded order that ends above the point. When there is none, the
        // point lies above all text.
        for (int i = 0; i < int(_runs.size()); ++i)
            if (_runs[std::size_t(i)].box.bottom() <= point.y())
                before = i;
        if (before < 0)
            return TextPosition{0, 0};
        return TextPosition{before, int(_runs[std::size_t(before)].text.size())};
    }
    const TextRun &run = _runs[std::size_t(best)];
    int offset = 0;
    const qreal x = point.x() - run.box.x();
    qreal previous = 0;
    // The caret goes to the nearer side of a letter, so a letter counts once the point is past its
    // middle. With letters ending at 10, 20 and 30, x 14 is past 5 but not past 15 and gives
    // offset 1, while x 16 gives 2.
    for (int i = 1; i <= run.text.size(); ++i) {
        const qreal advance = run.font->metrics.horizontalAdvance(run.text.left(i));
        if (x < (previous + advance) / 2)
            break;
        offset = i;
        previous = advance;
    }
    return TextPosition{best, offset};
}

// The focus may lie before the anchor. The order is kept here, and draw_text and selectedText sort
// copies of the two for themselves.
void MailHtmlContainer::setSelection(TextPosition anchor, TextPosition focus)
{
    _selectionStart = anchor;
    _selectionEnd = focus;
}

void MailHtmlContainer::selectAll()
{
    if (_runs.empty()) {
        clearSelection();
        return;
    }
    _selectionStart = TextPosition{0, 0};
    // An offset is a place between characters, so the end of the last run is its full length.
    _selectionEnd = TextPosition{int(_runs.size()) - 1, int(_runs.back().text.size())};
}

void MailHtmlContainer::clearSelection()
{
    _selectionStart = _selectionEnd = TextPosition();
}

// Two equal ends select nothing, which is also the state clearSelection leaves. The upper limits
// make sure the other methods can index the runs without checks of their own.
bool MailHtmlContainer::hasSelection() const
{
    return _selectionStart.run >= 0 && _selectionEnd.run >= 0 && !(_selectionStart == _selectionEnd)
        && _selectionStart.run < int(_runs.size()) && _selectionEnd.run < int(_runs.size());
}

QString MailHtmlContainer::selectedText() const
{
    if (!hasSelection())
        return QString();
    TextPosition start = _selectionStart, end = _selectionEnd;
    if (end.run < start.run || (end.run == start.run && end.offset < start.offset))
        std::swap(start, end);
    QString text;
    const TextRun *previous = nullptr;
    for (int i = start.run; i <= end.run; ++i) {
        const TextRun &run = _runs[std::size_t(i)];
        const int from = i == start.run ? start.offset : 0;
        const int to = i == end.run ? end.offset : int(run.text.size());
        // Spaces are mostly not recorded, so they are read off the boxes: a run starting at 104
        // after one that ended at 100 gets a space, while one starting at 100.3 continues the
        // word. A run wholly to the left of the previous one counts as a new line, even at the
        // same height.
        if (previous) {
            // A run below the previous one starts a new line; one that leaves
            // a gap on the same line had a space before it.
            if (run.box.top() >= previous->box.bottom() - 1 || run.box.right() <= previous->box.left())
                text += u'\n';
            else if (run.box.left() > previous->box.right() + 0.5 && !text.endsWith(u' '))
                text += u' ';
        }
        // A negative length would make mid() return the rest of the run, so it is held at 0.
        text += run.text.mid(from, std::max(0, to - from));
        previous = &run;
    }
    return text;
}

// Borrows the selection to get the same spaces and line breaks as a copy of everything, then puts
// the old one back. The object is thus unchanged for the caller, although it changes during the
// call.
QString MailHtmlContainer::allText() const
{
    if (_runs.empty())
        return QString();
    MailHtmlContainer &self = const_cast<MailHtmlContainer &>(*this);
    const TextPosition start = _selectionStart, end = _selectionEnd;
    self.selectAll();
    const QString text = selectedText();
    self._selectionStart = start;
    self._selectionEnd = end;
    return text;
}
