#include "features/reading/html/mail_html_document.h"

#include "core/html/html_fragment.h"
#include "core/html/mail_html.h"

#include <algorithm>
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

} // namespace

MailHtmlDocument::MailHtmlDocument(const QString &bodyHtml, const QList<MailAttachment> &attachments)
{
    const InlineImageContext context = InlineImageContext::fromMessage(bodyHtml, attachments);
    const QByteArray utf8 = bodyHtml.toUtf8();
    _fragment = std::make_unique<HtmlFragment>(
        HtmlFragment::parse(std::string_view(utf8.constData(), std::size_t(utf8.size()))));
    cleanMailHtml(*_fragment);
    flattenDeepTables(*_fragment);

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
        _fragment->setAttribute(slot.element, "width", "22");
        _fragment->setAttribute(slot.element, "height", "22");
        _fragment->setAttribute(slot.element, "style", "width:22px!important;height:22px!important");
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
