#include "core/html/mail_html.h"

#include "core/html/html_fragment.h"
#include "core/html/html_text.h"
#include "core/mail/mail_characters.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <string_view>

using namespace Qt::StringLiterals;

// ---- Cleaning ---------------------------------------------------------------

namespace {

constexpr std::array<std::string_view, 10> removedElements { "script", "style", "iframe", "object", "embed",
    "form", "input", "button", "meta", "link" };

// Removed as well, with their content. Elements whose content another parser
// (scripting on, another context) reads as raw text, so markup hidden in
// their text or attributes would come alive there; a base that re-points
// every relative link; applets and frames.
constexpr std::array<std::string_view, 9> contextDependentElements { "noscript", "noembed", "noframes", "xmp",
    "plaintext", "base", "applet", "frame", "frameset" };
// In SVG and MathML: animation elements that set attributes (an href to
// javascript: at run time), MathML's action element, and foreignObject,
// which brings HTML back inside a foreign element.
constexpr std::array<std::string_view, 7> foreignActiveElements { "set", "animate", "animatemotion",
    "animatetransform", "animatecolor", "foreignobject", "maction" };

// URL attributes beyond href, src and background: images under the image
// rule, references under the link rule, the rest removed (mail has no use
// for them and some engines run or fetch what they name).
constexpr std::array<std::string_view, 3> imageUrlAttributes { "poster", "lowsrc", "dynsrc" };
constexpr std::array<std::string_view, 3> linkUrlAttributes { "cite", "longdesc", "usemap" };
constexpr std::array<std::string_view, 8> removedUrlAttributes { "action", "formaction", "ping", "codebase",
    "classid", "archive", "srcdoc", "manifest" };

bool equalsLower(std::string_view name, std::string_view lower)
{
    if (name.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if ((name[i] >= 'A' && name[i] <= 'Z' ? char(name[i] + 32) : name[i]) != lower[i])
            return false;
    return true;
}

template <std::size_t N> bool namedIn(const std::array<std::string_view, N> &names, std::string_view name)
{
    return std::any_of(
        names.begin(), names.end(), [name](std::string_view lower) { return equalsLower(name, lower); });
}

// By name in any namespace, as the ten always were (an SVG script goes too).
bool removedElement(const HtmlFragment::Node &node)
{
    return std::find(removedElements.begin(), removedElements.end(), node.name) != removedElements.end()
        || namedIn(contextDependentElements, node.name) || namedIn(foreignActiveElements, node.name);
}

char asciiLower8(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// Length of the ECMAScript white-space character at text[i] in UTF-8, or 0.
std::size_t whiteSpaceAt(std::string_view text, std::size_t i)
{
    const auto byte
        = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    const unsigned b0 = byte(i);
    if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D))
        return 1;
    const unsigned b1 = byte(i + 1);
    const unsigned b2 = byte(i + 2);
    if (b0 == 0xC2 && b1 == 0xA0)
        return 2; // U+00A0
    if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80)
        return 3; // U+1680
    if (b0 == 0xE2 && b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF))
        return 3; // U+2000-U+200A, U+2028, U+2029, U+202F
    if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F)
        return 3; // U+205F
    if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80)
        return 3; // U+3000
    if (b0 == 0xEF && b1 == 0xBB && b2 == 0xBF)
        return 3; // U+FEFF
    return 0;
}

// The style filter /(file|asset|javascript)\s*:/i with ECMAScript semantics:
// ASCII letters in either case only (a PCRE2 caseless match would also take
// U+017F LATIN SMALL LETTER LONG S for "s"), and `\s` including the Unicode
// spaces.
bool styleNamesForbiddenSource(std::string_view style)
{
    static constexpr std::array<std::string_view, 3> words { "file", "asset", "javascript" };
    for (std::size_t i = 0; i < style.size(); ++i) {
        const char first = asciiLower8(style[i]);
        if (first != 'f' && first != 'a' && first != 'j')
            continue;
        for (std::string_view word : words) {
            if (word[0] != first || style.size() - i < word.size())
                continue;
            bool same = true;
            for (std::size_t k = 1; k < word.size() && same; ++k)
                same = asciiLower8(style[i + k]) == word[k];
            if (!same)
                continue;
            std::size_t j = i + word.size();
            while (std::size_t space = whiteSpaceAt(style, j))
                j += space;
            if (j < style.size() && style[j] == ':')
                return true;
        }
    }
    return false;
}

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string toUtf8(QStringView text)
{
    return text.toUtf8().toStdString();
}

using Attribute = HtmlFragment::Attribute;

// A link or image source: "//" gains "https:"; otherwise the rule decides.
void checkReference(HtmlFragment &fragment, Attribute &attribute, bool (*allowed)(QStringView))
{
    if (attribute.value.starts_with("//"))
        fragment.setValue(attribute, "https:" + std::string(attribute.value));
    else if (!allowed(toQString(attribute.value)))
        attribute.removed = true;
}

void cleanElement(HtmlFragment &fragment, HtmlFragment::NodeId id)
{
    const HtmlFragment::Node &node = fragment.node(id);
    for (Attribute *a = fragment.attributesBegin(id); a != fragment.attributesEnd(id); ++a) {
        if (!a->removed && a->name.size() >= 2 && asciiLower8(a->name[0]) == 'o'
            && asciiLower8(a->name[1]) == 'n')
            a->removed = true; // event handlers
    }
    // SVG links written as xlink:href follow the same rule as href (outside
    // SVG such an attribute is an ordinary one of that name).
    for (Attribute *a = fragment.attributesBegin(id); a != fragment.attributesEnd(id); ++a) {
        const bool link = a->name == "href"
            ? a->ns == HtmlFragment::AttributeNamespace::None
                || a->ns == HtmlFragment::AttributeNamespace::XLink
            : a->ns == HtmlFragment::AttributeNamespace::None && a->name == "xlink:href";
        if (link && !a->removed)
            checkReference(fragment, *a, &isAllowedMailLink);
    }
    if (node.ns == HtmlFragment::Namespace::Html && node.name == "img" && !fragment.attribute(id, "src")) {
        if (const Attribute *srcset = fragment.attribute(id, "srcset")) {
            const QString set = toQString(srcset->value);
            const QStringView firstCandidate = trimMailWhiteSpace(
                QStringView(set).first(set.indexOf(u',') < 0 ? set.size() : set.indexOf(u',')));
            qsizetype wordEnd = 0;
            while (wordEnd < firstCandidate.size() && !isMailWhiteSpace(firstCandidate[wordEnd].unicode()))
                ++wordEnd;
            QString candidate = firstCandidate.first(wordEnd).toString();
            if (candidate.startsWith(u"//"))
                candidate.prepend(u"https:"_s);
            if (isAllowedMailImage(candidate))
                fragment.setAttribute(id, "src", toUtf8(candidate));
        }
    }
    for (std::string_view name : { std::string_view("src"), std::string_view("background") }) {
        if (Attribute *source = fragment.attribute(id, name))
            checkReference(fragment, *source, &isAllowedMailImage);
    }
    for (Attribute *a = fragment.attributesBegin(id); a != fragment.attributesEnd(id); ++a) {
        if (a->removed || a->ns != HtmlFragment::AttributeNamespace::None)
            continue;
        if (namedIn(removedUrlAttributes, a->name))
            a->removed = true;
        else if (namedIn(imageUrlAttributes, a->name))
            checkReference(fragment, *a, &isAllowedMailImage);
        else if (namedIn(linkUrlAttributes, a->name))
            checkReference(fragment, *a, &isAllowedMailLink);
    }
    if (Attribute *srcset = fragment.attribute(id, "srcset"))
        srcset->removed = true;
    if (Attribute *style = fragment.attribute(id, "style"); style && styleNamesForbiddenSource(style->value))
        style->removed = true;
}

} // namespace

void cleanMailHtml(HtmlFragment &fragment)
{
    HtmlFragment::NodeId id = fragment.node(fragment.root()).firstChild;
    while (id != HtmlFragment::noNode) {
        const HtmlFragment::Node &node = fragment.node(id);
        if (node.kind != HtmlFragment::Kind::Element) {
            id = fragment.nextInDocumentOrder(id);
            continue;
        }
        if (removedElement(node)) {
            const HtmlFragment::NodeId next = fragment.nextSkippingChildren(id);
            fragment.remove(id);
            id = next;
            continue;
        }
        cleanElement(fragment, id);
        id = fragment.nextInDocumentOrder(id);
    }
}

namespace {

std::string prepare(std::string_view html)
{
    HtmlFragment fragment = HtmlFragment::parse(html);
    cleanMailHtml(fragment);
    return fragment.serialize();
}

} // namespace

QByteArray prepareMailHtmlUtf8(QByteArrayView html)
{
    // Invalid UTF-8 reads as U+FFFD, as the parser reads it.
    const QString text = QString::fromUtf8(html);
    const QByteArray valid = text.toUtf8();
    const std::string cleaned = prepare(std::string_view(valid.constData(), std::size_t(valid.size())));
    return QByteArray(cleaned.data(), qsizetype(cleaned.size()));
}

QString prepareMailHtml(const QString &html)
{
    const QByteArray utf8 = html.toUtf8();
    const std::string cleaned = prepare(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    return QString::fromUtf8(cleaned.data(), qsizetype(cleaned.size()));
}

// ---- Inline images ----------------------------------------------------------

namespace {

// Percent-decoding of a URI component; nothing when an escape is malformed or
// the bytes are not UTF-8.
std::optional<QString> percentDecoded(QStringView text)
{
    if (!text.contains(u'%'))
        return text.toString();
    QByteArray bytes;
    bytes.reserve(text.size());
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        if (i + 2 >= utf8.size() || !isHexDigit(char16_t(uchar(utf8[i + 1])))
            || !isHexDigit(char16_t(uchar(utf8[i + 2]))))
            return std::nullopt;
        bytes.append(char(QByteArray::fromHex(utf8.mid(i + 1, 2)).at(0)));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

bool isImageWithoutContentId(const MailAttachment &attachment)
{
    return attachment.contentId.isEmpty() && startsWithAsciiCaseless(attachment.contentType, u"image/")
        && attachment.downloadable;
}

} // namespace

QString inlineContentId(const QString &source)
{
    const QStringView raw = QStringView(source).sliced(std::min<qsizetype>(4, source.size()));
    QString id = percentDecoded(raw).value_or(raw.toString());
    if (id.startsWith(u'<'))
        id.remove(0, 1);
    if (id.endsWith(u'>'))
        id.chop(1);
    return id.toLower();
}

InlineImageContext InlineImageContext::fromMessage(
    const QString &bodyHtml, const QList<MailAttachment> &attachments)
{
    InlineImageContext context;
    context.attachments = attachments;
    for (const MailAttachment &attachment : attachments) {
        if (isImageWithoutContentId(attachment))
            context.imagesWithoutContentId.append(attachment);
    }
    const QStringView html = bodyHtml;
    for (qsizetype i = 0; i + 4 <= html.size(); ++i) {
        if (startsWithAsciiCaseless(html.sliced(i), u"cid:")) {
            ++context.cidReferences;
            i += 3;
        }
    }
    return context;
}

InlineImage resolveInlineImage(
    const InlineImageContext &context, const QString &source, const std::optional<QString> &alt)
{
    InlineImage image;
    if (!startsWithAsciiCaseless(source, u"cid:"))
        return image;
    const QString contentId = inlineContentId(source);
    const auto found = [&](const MailAttachment &attachment) {
        image.kind = InlineImage::Kind::Attachment;
        image.attachment = attachment;
        return image;
    };
    for (const MailAttachment &attachment : context.attachments) {
        if (attachment.downloadable && attachment.contentId.toLower() == contentId)
            return found(attachment);
    }
    const QString beforeAt = contentId.section(u'@', 0, 0);
    for (const MailAttachment &attachment : context.imagesWithoutContentId) {
        const QString name = attachment.filename.toLower();
        if (name == contentId || name == beforeAt)
            return found(attachment);
    }
    if (context.cidReferences == 1 && context.imagesWithoutContentId.size() == 1)
        return found(context.imagesWithoutContentId.first());
    image.kind = InlineImage::Kind::Broken;
    image.tooltip = alt.value_or(source);
    return image;
}
