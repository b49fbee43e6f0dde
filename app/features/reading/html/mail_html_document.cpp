#include "features/reading/html/mail_html_document.h"

#include "core/html/html_fragment.h"
#include "core/html/mail_html.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

using namespace Qt::StringLiterals;

struct MailHtmlDocument::Slot
{
    HtmlFragment::NodeId element = HtmlFragment::noNode;
    int image = -1; // index into _inline; -1: no attachment found
    QString tooltip;
};

namespace {

QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string toStd(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), std::size_t(utf8.size()));
}

QString attachmentKey(const MailAttachment &attachment, int index)
{
    // Attachments without an id are told apart by their place in the message.
    return attachment.id.isEmpty() ? u"#"_s + QString::number(index) : attachment.id;
}

// The layout measures every cell of a table more than once, so the cost of an
// element grows exponentially with the tables around it, and more still with
// deep nesting inside them; hostile mail nests tables thousands deep. Tables
// nested deeper than deepestTable are laid out as plain blocks, and every
// table is when elements nest deeper than deepestElement. Mail layouts nest
// tables a handful of levels and elements a few dozen.
constexpr int deepestTable = 8;
constexpr int deepestElement = 120;

bool isTablePart(std::string_view name)
{
    return name == "table" || name == "tr" || name == "td" || name == "th" || name == "tbody" || name == "thead"
        || name == "tfoot" || name == "caption" || name == "col" || name == "colgroup";
}

// The number of tables around an element (the element itself included when
// it is a table), counted up to limit + 1.
int tableDepth(const HtmlFragment &fragment, HtmlFragment::NodeId id, int limit)
{
    const HtmlFragment::Node &node = fragment.node(id);
    int depth = node.name == "table" ? 1 : 0;
    for (HtmlFragment::NodeId parent = node.parent; parent != HtmlFragment::noNode && depth <= limit;
         parent = fragment.node(parent).parent) {
        const HtmlFragment::Node &ancestor = fragment.node(parent);
        if (ancestor.kind == HtmlFragment::Kind::Element && ancestor.name == "table")
            ++depth;
    }
    return std::min(depth, limit + 1);
}

// Turns tables (and their parts) nested too deeply into blocks.
void flattenDeepTables(HtmlFragment &fragment)
{
    std::vector<HtmlFragment::NodeId> parts;
    int limit = deepestTable;
    for (HtmlFragment::NodeId id = fragment.node(fragment.root()).firstChild; id != HtmlFragment::noNode;
         id = fragment.nextInDocumentOrder(id)) {
        const HtmlFragment::Node &node = fragment.node(id);
        if (node.firstChild == HtmlFragment::noNode && limit > 0) {
            // A leaf: how deep it lies.
            int depth = 0;
            for (HtmlFragment::NodeId parent = node.parent; parent != HtmlFragment::noNode && depth <= deepestElement;
                 parent = fragment.node(parent).parent)
                ++depth;
            if (depth > deepestElement)
                limit = 0;
        }
        if (node.kind == HtmlFragment::Kind::Element && node.ns == HtmlFragment::Namespace::Html && isTablePart(node.name))
            parts.push_back(id);
    }
    for (HtmlFragment::NodeId id : parts) {
        // An empty colour is no colour (the layout would take it for black).
        for (auto *a = fragment.attributesBegin(id); a != fragment.attributesEnd(id); ++a)
            if (!a->removed && a->name == "bgcolor"
                && std::all_of(a->value.begin(), a->value.end(), [](char c) { return c == ' ' || c == '\t'; }))
                a->removed = true;
        if (tableDepth(fragment, id, limit) <= limit)
            continue;
        const HtmlFragment::Attribute *style = fragment.attribute(id, "style");
        std::string value = style ? std::string(style->value) : std::string();
        value += ";display:block!important";
        fragment.setAttribute(id, "style", std::move(value));
        // The layout makes a plain block of an element so marked.
        fragment.setAttribute(id, MailHtmlDocument::plainBlockAttribute, "");
    }
}

// Whether an inline style declares a property, or one whose name starts with
// family ("margin-" for margin-left, margin-inline and the rest).
bool declares(std::string_view style, std::string_view property, std::string_view family = {})
{
    std::size_t start = 0;
    while (start < style.size()) {
        std::size_t end = style.find(';', start);
        if (end == std::string_view::npos)
            end = style.size();
        std::string_view declaration = style.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string name;
        for (char c : declaration.substr(0, colon))
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f')
                name += char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        if (name == property || (!family.empty() && name.starts_with(family)))
            return true;
    }
    return false;
}

void appendStyle(HtmlFragment &fragment, HtmlFragment::NodeId id, std::string_view declarations)
{
    const HtmlFragment::Attribute *style = fragment.attribute(id, "style");
    std::string value = style ? std::string(style->value) : std::string();
    const std::size_t last = value.find_last_not_of(" \t\n\r\f");
    if (last != std::string::npos && value[last] != ';')
        value += ';';
    value += declarations;
    fragment.setAttribute(id, "style", std::move(value));
}

bool equalsIgnoringCase(std::string_view text, std::string_view lower)
{
    return text.size() == lower.size()
        && std::equal(text.begin(), text.end(), lower.begin(),
            [](char a, char b) { return (a >= 'A' && a <= 'Z' ? char(a + ('a' - 'A')) : a) == b; });
}

// Where an element's text alignment comes from. An align attribute (and the
// center element) aligns text and also centres the blocks inside; a table
// does not inherit such an alignment, only one its ancestors' styles set.
enum class Alignment : std::uint8_t
{
    Initial,
    Style,
    Attribute,
    AttributeCentre,
};

bool takesAlignAttribute(std::string_view name)
{
    return name == "div" || name == "p" || name == "td" || name == "th" || name == "tr" || name == "tbody"
        || name == "thead" || name == "tfoot"
        || (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6');
}

// Gives the layout the alignment rules it lacks: a table inside a cell or
// block aligned by attribute starts its text at the left, and a table or
// block of its own width inside one aligned to the centre is centred (its
// margins auto) unless the mail sets its margins.
void alignAsBrowsers(HtmlFragment &fragment)
{
    std::vector<Alignment> alignment(fragment.nodeCount(), Alignment::Initial);
    for (HtmlFragment::NodeId id = fragment.node(fragment.root()).firstChild; id != HtmlFragment::noNode;
         id = fragment.nextInDocumentOrder(id)) {
        const HtmlFragment::Node &node = fragment.node(id);
        const Alignment inherited
            = node.parent == HtmlFragment::noNode ? Alignment::Initial : alignment[node.parent];
        if (node.kind != HtmlFragment::Kind::Element || node.ns != HtmlFragment::Namespace::Html) {
            alignment[id] = inherited;
            continue;
        }
        const HtmlFragment::Attribute *styleAttribute = fragment.attribute(id, "style");
        const std::string_view style = styleAttribute ? styleAttribute->value : std::string_view();
        const HtmlFragment::Attribute *align = fragment.attribute(id, "align");
        Alignment own = inherited;
        std::string added;
        if (declares(style, "text-align")) {
            own = Alignment::Style;
        } else if (align && takesAlignAttribute(node.name)) {
            if (equalsIgnoringCase(align->value, "center") || equalsIgnoringCase(align->value, "middle"))
                own = Alignment::AttributeCentre;
            else if (equalsIgnoringCase(align->value, "left") || equalsIgnoringCase(align->value, "right"))
                own = Alignment::Attribute;
        } else if (node.name == "center") {
            own = Alignment::AttributeCentre;
        } else if (node.name == "table"
            && (inherited == Alignment::Attribute || inherited == Alignment::AttributeCentre)) {
            own = Alignment::Initial;
            added = "text-align:left;";
        }
        alignment[id] = own;
        if (inherited == Alignment::AttributeCentre && (node.name == "table" || node.name == "div")
            && !declares(style, "margin", "margin-") && !(node.name == "table" && align))
            added += "margin-left:auto;margin-right:auto";
        // Last: a new attribute value may move the ones read above.
        if (!added.empty())
            appendStyle(fragment, id, added);
    }
}

// The style with every font-weight from 100 to 700 written with a leading
// zero ("0700", the same number): the layout takes those numbers for names of
// its own and lays every one of them out as normal weight, bold text
// included. Empty when there is nothing to rewrite.
std::string spelledWeights(std::string_view style)
{
    std::string result;
    bool changed = false;
    std::size_t start = 0;
    while (start <= style.size()) {
        std::size_t end = style.find(';', start);
        if (end == std::string_view::npos)
            end = style.size();
        const std::string_view declaration = style.substr(start, end - start);
        const std::size_t colon = declaration.find(':');
        std::string_view name
            = colon == std::string_view::npos ? std::string_view() : declaration.substr(0, colon);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t' || name.front() == '\n'))
            name.remove_prefix(1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\n'))
            name.remove_suffix(1);
        std::string piece(declaration);
        if (equalsIgnoringCase(name, "font-weight")) {
            const std::size_t digit = piece.find_first_not_of(" \t\n", colon + 1);
            if (digit != std::string::npos && digit + 3 <= piece.size() && piece[digit] >= '1'
                && piece[digit] <= '7' && piece[digit + 1] == '0' && piece[digit + 2] == '0'
                && (digit + 3 == piece.size() || !(piece[digit + 3] >= '0' && piece[digit + 3] <= '9'))) {
                piece.insert(digit, "0");
                changed = true;
            }
        }
        result += piece;
        if (end < style.size())
            result += ';';
        start = end + 1;
    }
    return changed ? result : std::string();
}

void spellFontWeights(HtmlFragment &fragment)
{
    for (HtmlFragment::NodeId id = fragment.node(fragment.root()).firstChild; id != HtmlFragment::noNode;
         id = fragment.nextInDocumentOrder(id)) {
        if (fragment.node(id).kind != HtmlFragment::Kind::Element)
            continue;
        if (const HtmlFragment::Attribute *style = fragment.attribute(id, "style"))
            if (std::string spelled = spelledWeights(style->value); !spelled.empty())
                fragment.setAttribute(id, "style", std::move(spelled));
    }
}

bool isHtmlElement(const HtmlFragment::Node &node)
{
    return node.kind == HtmlFragment::Kind::Element && node.ns == HtmlFragment::Namespace::Html;
}

// The layout ignores the face attribute of font elements (it reads it into a
// property no style knows); the face becomes the element's font-family, unless
// its style names one. Characters that would end the declaration are dropped.
void fontFacesAsFamilies(HtmlFragment &fragment)
{
    for (HtmlFragment::NodeId id = fragment.node(fragment.root()).firstChild; id != HtmlFragment::noNode;
         id = fragment.nextInDocumentOrder(id)) {
        const HtmlFragment::Node &node = fragment.node(id);
        if (!isHtmlElement(node) || node.name != "font")
            continue;
        const HtmlFragment::Attribute *face = fragment.attribute(id, "face");
        if (!face)
            continue;
        std::string family;
        for (char c : face->value)
            if (c != ';' && c != '{' && c != '}' && c != '\\' && c != '!' && c != '<' && c != '>')
                family += c;
        if (family.find_first_not_of(" \t\n\r\f,'\"") == std::string::npos)
            continue;
        const HtmlFragment::Attribute *style = fragment.attribute(id, "style");
        if (style && declares(style->value, "font-family", "font"))
            continue;
        appendStyle(fragment, id, "font-family:" + family);
    }
}

// Whether a node takes no room in a line: white space only, or a comment.
bool isBlank(const HtmlFragment::Node &node)
{
    if (node.kind == HtmlFragment::Kind::Comment)
        return true;
    return node.kind == HtmlFragment::Kind::Text
        && node.text.find_first_not_of(" \t\n\r\f") == std::string_view::npos;
}

bool isBlockName(std::string_view name)
{
    static constexpr std::string_view blocks[]
        = { "address", "article", "aside", "blockquote", "center", "dd", "details", "dir", "div", "dl", "dt",
              "fieldset", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr",
              "li", "main", "menu", "nav", "ol", "p", "pre", "section", "summary", "table", "ul" };
    return std::find(std::begin(blocks), std::end(blocks), name) != std::end(blocks);
}

bool declaresLayout(const HtmlFragment &fragment, HtmlFragment::NodeId id)
{
    const HtmlFragment::Attribute *style = fragment.attribute(id, "style");
    return style
        && (declares(style->value, "display") || declares(style->value, "float")
            || declares(style->value, "position"));
}

// A block element as the mail writes it (its style does not make it
// something else).
bool isPlainBlock(const HtmlFragment &fragment, HtmlFragment::NodeId id)
{
    const HtmlFragment::Node &node = fragment.node(id);
    return isHtmlElement(node) && isBlockName(node.name) && !declaresLayout(fragment, id);
}

// An inline element the walk may look through.
bool isPlainInline(const HtmlFragment &fragment, HtmlFragment::NodeId id)
{
    const HtmlFragment::Node &node = fragment.node(id);
    return isHtmlElement(node) && !isBlockName(node.name) && !isTablePart(node.name) && node.name != "img"
        && node.name != "br" && !declaresLayout(fragment, id);
}

// Elements that never show: what the head holds, and scripts and templates.
bool isHidden(const HtmlFragment::Node &node)
{
    static constexpr std::string_view hidden[]
        = { "head", "link", "meta", "script", "style", "template", "title" };
    return std::find(std::begin(hidden), std::end(hidden), node.name) != std::end(hidden);
}

// Whether a node surely puts something on a line: text, or an inline element
// its style leaves inline (hidden elements and blocks do not).
bool takesRoomInLine(const HtmlFragment &fragment, HtmlFragment::NodeId id)
{
    const HtmlFragment::Node &node = fragment.node(id);
    if (node.kind == HtmlFragment::Kind::Text)
        return true;
    if (!isHtmlElement(node) || isBlockName(node.name) || isTablePart(node.name)
        || declaresLayout(fragment, id))
        return false;
    return !isHidden(node);
}

// A line break that only breaks the line (no clear but "none", no display
// of its own).
bool isPlainBreak(const HtmlFragment &fragment, HtmlFragment::NodeId id)
{
    const HtmlFragment::Node &node = fragment.node(id);
    if (!isHtmlElement(node) || node.name != "br" || declaresLayout(fragment, id))
        return false;
    const HtmlFragment::Attribute *clear = fragment.attribute(id, "clear");
    return !clear || equalsIgnoringCase(clear->value, "none");
}

// Whether what follows a node is a plain block, past blanks and the ends of
// the inline elements it closes.
bool rightBeforeBlock(const HtmlFragment &fragment, HtmlFragment::NodeId id)
{
    for (HtmlFragment::NodeId at = id; at != HtmlFragment::noNode;) {
        HtmlFragment::NodeId next = fragment.node(at).next;
        while (next != HtmlFragment::noNode && isBlank(fragment.node(next)))
            next = fragment.node(next).next;
        if (next != HtmlFragment::noNode)
            return isPlainBlock(fragment, next);
        at = fragment.node(at).parent;
        if (at == HtmlFragment::noNode || !isPlainInline(fragment, at))
            return false;
    }
    return false;
}

// A line break that ends the text before a block starts only ends that line,
// as in a browser; the layout would add an empty line after it. Such breaks
// are taken out: the break, after text or other inline content on its line,
// is the last thing before a block element (white space, comments and the
// ends of inline elements between them). A break first in its block, and
// breaks before the end of a block, are left as they are.
void dropBreaksBeforeBlocks(HtmlFragment &fragment)
{
    std::vector<HtmlFragment::NodeId> dropped;
    for (HtmlFragment::NodeId id = fragment.node(fragment.root()).firstChild; id != HtmlFragment::noNode;
         id = fragment.nextInDocumentOrder(id)) {
        if (!isPlainBreak(fragment, id))
            continue;
        // What follows: a plain block, after blanks and the ends of inline
        // elements.
        const bool beforeBlock = rightBeforeBlock(fragment, id);
        if (!beforeBlock)
            continue;
        // What comes before it on its line: anything but blanks, up to the
        // start of the block it is in.
        bool afterContent = false;
        for (HtmlFragment::NodeId at = id; at != HtmlFragment::noNode;) {
            HtmlFragment::NodeId previous = fragment.node(at).previous;
            while (previous != HtmlFragment::noNode && isBlank(fragment.node(previous)))
                previous = fragment.node(previous).previous;
            if (previous != HtmlFragment::noNode) {
                afterContent = takesRoomInLine(fragment, previous);
                break;
            }
            at = fragment.node(at).parent;
            if (at == HtmlFragment::noNode || !isPlainInline(fragment, at))
                break;
        }
        if (afterContent)
            dropped.push_back(id);
    }
    for (HtmlFragment::NodeId id : dropped)
        fragment.remove(id);
}

// A line break first on its line makes an empty line in a browser (a break
// alone in a block, or before text at the start of one); the layout instead
// puts what follows on the break's own line, and gives a block holding only
// a break no height. Such breaks become empty lines of their own. A break
// right before a block is left alone: the layout already gives it its line.
void keepLeadingBreaks(HtmlFragment &fragment)
{
    std::vector<bool> line(fragment.nodeCount(), false);
    for (HtmlFragment::NodeId id = fragment.node(fragment.root()).firstChild; id != HtmlFragment::noNode;
         id = fragment.nextInDocumentOrder(id)) {
        if (!isPlainBreak(fragment, id))
            continue;
        // First on its line: nothing before it back to the start of its
        // block but blanks, hidden elements and starts of inline elements.
        bool first = false;
        for (HtmlFragment::NodeId at = id; at != HtmlFragment::noNode;) {
            HtmlFragment::NodeId previous = fragment.node(at).previous;
            while (previous != HtmlFragment::noNode
                && (isBlank(fragment.node(previous))
                    || (isHtmlElement(fragment.node(previous)) && isHidden(fragment.node(previous)))))
                previous = fragment.node(previous).previous;
            if (previous != HtmlFragment::noNode) {
                first = line[previous] || isPlainBlock(fragment, previous);
                break;
            }
            at = fragment.node(at).parent;
            if (at == HtmlFragment::noNode)
                break;
            if (!isPlainInline(fragment, at)) {
                first = isPlainBlock(fragment, at) || isTablePart(fragment.node(at).name)
                    || fragment.node(at).name == "body";
                break;
            }
        }
        if (!first)
            continue;
        // Not right before a block.
        const bool beforeBlock = rightBeforeBlock(fragment, id);
        if (beforeBlock)
            continue;
        line[id] = true;
        appendStyle(fragment, id, "display:block");
        fragment.setAttribute(id, MailHtmlDocument::emptyLineAttribute, "");
    }
}

} // namespace

MailHtmlDocument::MailHtmlDocument(
    const QString &bodyHtml, const QList<MailAttachment> &attachments, Adjustments adjustments)
{
    const InlineImageContext context = InlineImageContext::fromMessage(bodyHtml, attachments);
    const QByteArray utf8 = bodyHtml.toUtf8();
    _fragment = std::make_unique<HtmlFragment>(
        HtmlFragment::parse(std::string_view(utf8.constData(), std::size_t(utf8.size()))));
    cleanMailHtml(*_fragment);
    if (adjustments == Adjustments::ForLayout) {
        alignAsBrowsers(*_fragment);
        fontFacesAsFamilies(*_fragment);
        dropBreaksBeforeBlocks(*_fragment);
        keepLeadingBreaks(*_fragment);
        spellFontWeights(*_fragment);
        flattenDeepTables(*_fragment);
    }

    QStringList keys;
    for (HtmlFragment::NodeId id = _fragment->node(_fragment->root()).firstChild; id != HtmlFragment::noNode;
         id = _fragment->nextInDocumentOrder(id)) {
        const HtmlFragment::Node &node = _fragment->node(id);
        if (node.kind != HtmlFragment::Kind::Element || node.ns != HtmlFragment::Namespace::Html || node.name != "img")
            continue;
        const HtmlFragment::Attribute *src = _fragment->attribute(id, "src");
        if (!src)
            continue;
        const QString source = fromView(src->value);
        const HtmlFragment::Attribute *altAttribute = _fragment->attribute(id, "alt");
        const std::optional<QString> alt
            = altAttribute ? std::optional<QString>(fromView(altAttribute->value)) : std::nullopt;
        const InlineImage image = resolveInlineImage(context, source, alt);
        if (image.kind == InlineImage::Kind::NotInline)
            continue;
        Slot slot;
        slot.element = id;
        if (image.kind == InlineImage::Kind::Broken) {
            slot.tooltip = image.tooltip;
        } else {
            slot.tooltip = alt.value_or(source);
            const int position = int(attachments.indexOf(image.attachment));
            const QString key = attachmentKey(image.attachment, position);
            slot.image = int(keys.indexOf(key));
            if (slot.image < 0) {
                slot.image = int(keys.size());
                keys.append(key);
                _inline.append(image.attachment);
            }
        }
        _slots.push_back(std::move(slot));
    }
}

MailHtmlDocument::~MailHtmlDocument() = default;
MailHtmlDocument::MailHtmlDocument(MailHtmlDocument &&) noexcept = default;
MailHtmlDocument &MailHtmlDocument::operator=(MailHtmlDocument &&) noexcept = default;

bool MailHtmlDocument::styleDeclares(std::string_view style, std::string_view property)
{
    return declares(style, property);
}

QString MailHtmlDocument::styleSheet()
{
    // The mail's own styles win for its text; the view's rules for images,
    // links and the page box are marked important so inline styles cannot
    // undo them. The page never scrolls vertically: the view grows instead.
    return u"html{overflow-y:hidden!important;overflow-x:auto;height:auto!important;min-height:0!important;"
           "background:transparent!important}"
           "body{margin:0!important;height:auto!important;min-height:0!important;background:transparent!important;"
           "color:#202126;font-size:15px;line-height:1.55;"
           "font-family:'Segoe UI','Noto Sans','Noto Sans CJK SC','Noto Sans Devanagari','Noto Sans Bengali',"
           "'Noto Sans Arabic','DejaVu Sans',sans-serif;overflow-wrap:break-word}"
           "img{max-width:100%!important;height:auto!important}"
           "a{color:#405BDD!important}"_s;
}

QByteArray MailHtmlDocument::render(const Addresses &addresses) const
{
    for (const Slot &slot : _slots) {
        const bool broken = slot.image < 0 || (addresses.failed && addresses.failed(slot.image));
        if (!broken) {
            _fragment->setAttribute(slot.element, "src", toStd(addresses.image(slot.image)));
            continue;
        }
        _fragment->setAttribute(slot.element, "src", toStd(addresses.brokenImage));
        _fragment->setAttribute(slot.element, "title", toStd(slot.tooltip));
    }
    QByteArray page;
    page += "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self' * data: blob:; "
            "style-src 'self' * data: 'unsafe-inline'; script-src 'none'; object-src 'none'; frame-src 'none'; child-src 'none'; worker-src 'none'; "
            "form-action 'none'; base-uri 'none'\">"
            "<style>";
    page += styleSheet().toUtf8();
    page += "</style></head><body dir=\"auto\">";
    const std::string body = _fragment->serialize();
    page.append(body.data(), qsizetype(body.size()));
    page += "</body></html>";
    return page;
}
