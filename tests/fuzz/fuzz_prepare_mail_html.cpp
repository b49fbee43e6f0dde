// Feeds arbitrary bytes to the mail HTML cleaning and reads every output back
// with the same parser. A finding is: a crash or sanitizer report; an output
// that still holds a removed element, an event-handler attribute, a srcset, a
// link or image source the rules reject (in any URL attribute the cleaning
// knows), a removed URL attribute, or a style naming a file:, asset: or
// javascript: source; an output whose text does not read back as the same
// characters; or a
// difference made by the parser's input limits where no limit was reached.

#include "core/html/html_fragment.h"
#include "core/html/mail_html.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void violated(const char *what, const std::string &detail)
{
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, detail.c_str());
    std::abort();
}

QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

// The style filter, written independently of the module's scanner.
bool styleIsForbidden(const QString &style)
{
    static const QRegularExpression filter(
        u"([fF][iI][lL][eE]|[aA][sS][sS][eE][tT]|[jJ][aA][vV][aA][sS][cC][rR][iI][pP][tT])"
        u"[\\t\\n\\x{0B}\\f\\r "
        u"\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}"
        u"\\x{FEFF}]*:"_s);
    return filter.match(style).hasMatch();
}

void checkClean(const HtmlFragment &fragment, const std::string &output)
{
    static const std::vector<std::string_view> removed { "script", "style", "iframe", "object", "embed",
        "form", "input", "button", "meta", "link", "noscript", "noembed", "noframes", "xmp", "plaintext", "base",
        "applet", "frame", "frameset", "set", "animate", "animatemotion", "animatetransform", "animatecolor",
        "foreignobject", "maction" };
    static const std::vector<std::string_view> removedAttributes { "action", "formaction", "ping", "codebase",
        "classid", "archive", "srcdoc", "manifest" };
    for (HtmlFragment::NodeId id = 1; id < fragment.nodeCount(); ++id) {
        const HtmlFragment::Node &node = fragment.node(id);
        if (node.kind != HtmlFragment::Kind::Element)
            continue;
        const QString element = text(node.name).toLower();
        for (std::string_view name : removed) {
            if (element == text(name))
                violated("a removed element survived", output);
        }
        for (auto *a = fragment.attributesBegin(id); a != fragment.attributesEnd(id); ++a) {
            if (a->removed)
                continue;
            const std::string name = HtmlFragment::qualifiedName(*a);
            const QString value = text(a->value);
            // Values completed with "https:" are not checked again.
            const bool completed = value.startsWith(u"https://");
            if (name.size() >= 2 && (name[0] == 'o' || name[0] == 'O') && (name[1] == 'n' || name[1] == 'N'))
                violated("an event handler survived", output);
            if (name == "srcset")
                violated("a srcset survived", output);
            if ((name == "href" || name == "xlink:href") && !completed && !isAllowedMailLink(value))
                violated("a disallowed link survived", output);
            if ((name == "src" || name == "background" || name == "poster" || name == "lowsrc" || name == "dynsrc")
                && !completed && !isAllowedMailImage(value))
                violated("a disallowed image source survived", output);
            if ((name == "cite" || name == "longdesc" || name == "usemap") && !completed && !isAllowedMailLink(value))
                violated("a disallowed reference survived", output);
            for (std::string_view removedName : removedAttributes)
                if (name == removedName)
                    violated("a removed URL attribute survived", output);
            if (name == "style" && styleIsForbidden(value))
                violated("a forbidden style survived", output);
        }
    }
}

// All text of the tree in document order.
std::string textContent(const HtmlFragment &fragment)
{
    std::string out;
    for (HtmlFragment::NodeId id = fragment.node(fragment.root()).firstChild; id != HtmlFragment::noNode;
         id = fragment.nextInDocumentOrder(id)) {
        if (fragment.node(id).kind == HtmlFragment::Kind::Text)
            out += fragment.node(id).text;
    }
    return out;
}

bool hasPlaintext(const HtmlFragment &fragment)
{
    for (HtmlFragment::NodeId id = 1; id < fragment.nodeCount(); ++id) {
        if (fragment.node(id).kind == HtmlFragment::Kind::Element && fragment.node(id).name == "plaintext")
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // Well-formed UTF-8, as the client hands it over.
    const QByteArray input = QString::fromUtf8(bytes).toUtf8();
    const std::string_view inputView(input.constData(), std::size_t(input.size()));

    HtmlFragment cleaned = HtmlFragment::parse(inputView);
    cleanMailHtml(cleaned);
    const std::string output = cleaned.serialize();
    const QByteArray utf8Form = prepareMailHtmlUtf8(bytes);
    if (std::string_view(utf8Form.constData(), std::size_t(utf8Form.size())) != output)
        violated("the UTF-8 form differs", output);

    const HtmlFragment reparsed = HtmlFragment::parse(output, HtmlFragment::Limits::None);
    checkClean(reparsed, output);

    // Every character of text reads back as text: nothing escaped too little
    // or too much. (Neither the tree's shape nor the order of its text need
    // survive: on every parse the tree builder restructures misnested
    // formatting elements, such as a link inside a link, and may move what
    // they hold. Everything after a plaintext start tag is text, which only
    // hides markup.)
    if (!hasPlaintext(cleaned)) {
        QString before = QString::fromStdString(textContent(cleaned));
        QString after = QString::fromStdString(textContent(reparsed));
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        if (before != after)
            violated("the text reads back differently",
                output + "\n--- cleaned:\n" + textContent(cleaned) + "\n--- read back:\n"
                    + textContent(reparsed));
    }

    if (!HtmlFragment::parse(inputView).limitsReached()) {
        HtmlFragment unlimited = HtmlFragment::parse(inputView, HtmlFragment::Limits::None);
        cleanMailHtml(unlimited);
        if (unlimited.serialize() != output)
            violated("the input limits changed the result",
                output + "\n--- without limits:\n" + unlimited.serialize());
    }
    return 0;
}
