/*
 * Checks how mail HTML is parsed, cleaned and written out again, and how inline images find their
 * attachments. The central path parses text into a fragment, cleans that tree and serialises it;
 * the tests then parse the output again and compare both trees through an indented dump. Smaller
 * tables cover the pieces the cleaning relies on: the URI parser and the rules for links and image
 * sources. Further slots repeat the round trip on real templates and feed in deeply nested or very
 * large mail, looking for elements and attributes that should be gone. The helpers keep no state
 * between slots.
 */
#include "core/html/html_fragment.h"
#include "core/html/mail_html.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <vector>

using namespace Qt::StringLiterals;

// Lets the kind serve as a typed column in inlineImage_data, so a wrong kind fails as a kind and
// not as a number.
Q_DECLARE_METATYPE(InlineImage::Kind)

namespace {

// The parser takes UTF-8 bytes while the tables hold QString, so text passes through here on its
// way in; dump converts the other way.
std::string utf8(const QString &text)
{
    return text.toStdString();
}

// The tree as indented lines, text merged as a parser merges adjacent text
// (serialising two neighbouring text nodes gives one).
QString dump(const HtmlFragment &fragment)
{
    QString out;
    // A node waiting to be written. Depth travels with the id because the stack mixes nodes from
    // several levels.
    struct Item
    {
        HtmlFragment::NodeId id;
        int depth;
    };
    // An explicit stack replaces recursion, so a deeply nested tree uses heap memory and not call
    // stack.
    std::vector<Item> stack;
    // Children are collected by following the sibling links and then pushed last to first. The
    // stack hands them back first to last, which keeps the dump in document order.
    const auto pushChildren = [&](HtmlFragment::NodeId parent, int depth) {
        std::vector<HtmlFragment::NodeId> children;
        for (auto c = fragment.node(parent).firstChild; c != HtmlFragment::noNode; c = fragment.node(c).next)
            children.push_back(c);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({ *it, depth });
    };
    pushChildren(fragment.root(), 0);
    bool lastWasText = false;
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        const HtmlFragment::Node &node = fragment.node(item.id);
        if (node.kind == HtmlFragment::Kind::Text) {
            const QString text = QString::fromUtf8(node.text.data(), qsizetype(node.text.size()));
            // The flag alone is not enough: in "a" inside a b element followed by "c" outside it,
            // "c" comes straight after a text line, but its previous sibling is the element.
            // Merging there would hide a difference in structure.
            if (lastWasText && node.previous != HtmlFragment::noNode
                && fragment.node(node.previous).kind == HtmlFragment::Kind::Text) {
                out.chop(2); // '"' and '\n' of the previous text line
                out += text + u"\"\n"_s;
            } else {
                out += QString(item.depth * 2, u' ') + u"\""_s + text + u"\"\n"_s;
            }
            lastWasText = true;
            continue;
        }
        // Comments and elements both end a text run, so text after them starts a new line even at
        // the same depth.
        lastWasText = false;
        if (node.kind == HtmlFragment::Kind::Comment) {
            out += QString(item.depth * 2, u' ') + u"<!-- "_s
                + QString::fromUtf8(node.text.data(), qsizetype(node.text.size())) + u" -->\n"_s;
            continue;
        }
        QString line = QString(item.depth * 2, u' ') + u"<"_s;
        // The namespace is part of the line because a title in SVG and one in HTML have the same
        // name but are different elements. A reparse that moved one into the other namespace would
        // otherwise go unnoticed.
        if (node.ns == HtmlFragment::Namespace::Svg)
            line += u"svg "_s;
        else if (node.ns == HtmlFragment::Namespace::MathMl)
            line += u"math "_s;
        line += QString::fromUtf8(node.name.data(), qsizetype(node.name.size()));
        // Removing an attribute only sets a flag on it, so it is still met here. Skipping flagged
        // ones makes the dump of a cleaned tree comparable with the dump of its reparsed output,
        // where they no longer exist.
        for (auto *a = fragment.attributesBegin(item.id); a != fragment.attributesEnd(item.id); ++a) {
            if (!a->removed)
                line += u' ' + QString::fromStdString(HtmlFragment::qualifiedName(*a)) + u"=\""_s
                    + QString::fromUtf8(a->value.data(), qsizetype(a->value.size())) + u'"';
        }
        out += line + u">\n"_s;
        pushChildren(item.id, item.depth + 1);
    }
    return out;
}

// Stops before serialising: this is the tree that the written output has to reproduce.
QString cleanedDump(const QString &html)
{
    HtmlFragment fragment = HtmlFragment::parse(utf8(html));
    cleanMailHtml(fragment);
    return dump(fragment);
}

// Parses with the limits off, so what is compared is the plain reading of the output and not one
// reshaped by the parser's own guards.
QString reparsedDump(const QString &html)
{
    return dump(HtmlFragment::parse(utf8(html), HtmlFragment::Limits::None));
}

// Counts the parents above sampled nodes and returns the largest count found. As nodes are
// skipped, the result can be lower than the true depth but not higher.
int maxDepth(const HtmlFragment &fragment)
{
    int deepest = 0;
    // Together with the increment at the end of the body the ids visited are 1, 99, 197 and so on.
    // The bound of 100000 in the inner loop keeps one upward walk finite.
    for (HtmlFragment::NodeId id = 1; id < fragment.nodeCount(); ++id) {
        int depth = 0;
        for (auto p = fragment.node(id).parent; p != HtmlFragment::noNode && depth <= 100000;
             p = fragment.node(p).parent)
            ++depth;
        deepest = std::max(deepest, depth);
        id += 97; // a sample of the nodes is enough, and keeps this cheap
    }
    return deepest;
}

// The first element or attribute in a cleaned tree that the cleaning should
// have removed, or nothing.
QString firstSurvivor(const HtmlFragment &fragment)
{
    // Names are compared without their namespace, so a script or style element inside SVG counts
    // as much as an HTML one.
    static const QStringList removed { u"script"_s, u"style"_s, u"iframe"_s, u"object"_s, u"embed"_s,
        u"form"_s, u"input"_s, u"button"_s, u"meta"_s, u"link"_s, u"noscript"_s, u"noembed"_s, u"noframes"_s,
        u"xmp"_s, u"plaintext"_s, u"base"_s, u"applet"_s, u"frame"_s, u"frameset"_s, u"set"_s, u"animate"_s,
        u"animatemotion"_s, u"animatetransform"_s, u"animatecolor"_s, u"foreignobject"_s, u"maction"_s };
    for (HtmlFragment::NodeId id = 1; id < fragment.nodeCount(); ++id) {
        const HtmlFragment::Node &node = fragment.node(id);
        if (node.kind != HtmlFragment::Kind::Element)
            continue;
        const QString name = QString::fromUtf8(node.name.data(), qsizetype(node.name.size()));
        // Case is ignored because the parser gives some SVG names mixed case, such as
        // foreignObject, while this list is in lower case.
        if (removed.contains(name, Qt::CaseInsensitive))
            return name;
        for (auto *a = fragment.attributesBegin(id); a != fragment.attributesEnd(id); ++a) {
            const QString attribute = QString::fromStdString(HtmlFragment::qualifiedName(*a));
            const QString value = QString::fromUtf8(a->value.data(), qsizetype(a->value.size()));
            if (a->removed)
                continue;
            // URL attributes are put to the same link and image rules that the allowedLink and
            // allowedImage tables check, so an error in those rules has to be caught there.
            // Handlers and srcset are refused by name, whatever they hold. The returned text names
            // the element with its attribute and value, ready for a failure message.
            if (attribute.startsWith(u"on"_s, Qt::CaseInsensitive) || attribute == u"srcset"_s
                || ((attribute == u"href"_s || attribute == u"xlink:href"_s) && !isAllowedMailLink(value))
                || ((attribute == u"src"_s || attribute == u"background"_s || attribute == u"poster"_s
                     || attribute == u"lowsrc"_s || attribute == u"dynsrc"_s)
                    && !isAllowedMailImage(value))
                || ((attribute == u"cite"_s || attribute == u"longdesc"_s || attribute == u"usemap"_s)
                    && !isAllowedMailLink(value))
                || QStringList{u"action"_s, u"formaction"_s, u"ping"_s, u"codebase"_s, u"classid"_s, u"archive"_s,
                               u"srcdoc"_s, u"manifest"_s}
                       .contains(attribute))
                return name + u' ' + attribute + u"=\""_s + value + u'"';
        }
    }
    return {};
}

// The folder comes from a macro set by the build. Without it the list is empty and the corpus slot
// skips itself. Folders and files are sorted by name, so the order of runs does not depend on the
// file system.
QStringList corpusFiles()
{
    QStringList files;
#ifdef ONDREL_EMAIL_CORPUS
    QDir root(QStringLiteral(ONDREL_EMAIL_CORPUS));
    for (const QString &folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QDir dir(root.filePath(folder));
        for (const QString &file : dir.entryList({ u"*.html"_s }, QDir::Files, QDir::Name))
            files += dir.filePath(file);
    }
#endif
    return files;
}

QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Fills just the members that image lookup is tested with; the others keep their defaults.
MailAttachment attachment(const QString &id, const QString &filename, const QString &contentType,
    const QString &contentId, bool downloadable = true)
{
    MailAttachment a;
    a.id = id;
    a.filename = filename;
    a.contentType = contentType;
    a.contentId = contentId;
    a.downloadable = downloadable;
    return a;
}

} // namespace

class TestMailHtml : public QObject
{
    Q_OBJECT

private slots:
    // The rows pin down a parser that is strict about scheme, host and port but lenient about path
    // and query. A refused text must yield no value at all, not a partly filled one.
    void uri_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<QString>("parts"); // scheme|host|port|path|query, query "-" when absent
        // The fragment "#f" is in the input but not among the compared parts. Scheme and host keep
        // their letter case, so callers have to compare them without regard to case.
        QTest::newRow("web link") << u"HTTPS://Example.com:8080/a/b?x=1#f"_s << true
                                  << u"HTTPS|Example.com|8080|/a/b|x=1"_s;
        QTest::newRow("user info and last @") << u"http://u:p@host/"_s << true << u"http|host||/|-"_s;
        // With two @ signs readers may disagree on where the host starts, b@c or c, so the whole
        // text is refused.
        QTest::newRow("two @ in the authority") << u"http://a@b@c/"_s << false << QString();
        QTest::newRow("port must be digits") << u"http://host:8o/"_s << false << QString();
        // A colon with no digits is allowed and gives an empty port, unlike a port with a letter
        // in it.
        QTest::newRow("empty port") << u"http://host:/"_s << true << u"http|host||/|-"_s;
        QTest::newRow("ipv6 literal")
            << u"http://[2001:db8::1]:80/x"_s << true << u"http|[2001:db8::1]|80|/x|-"_s;
        QTest::newRow("ipv4 inside ipv6")
            << u"http://[::ffff:192.0.2.1]/"_s << true << u"http|[::ffff:192.0.2.1]||/|-"_s;
        // The double colon stands for a run of zero groups and may occur once; with two of them
        // the length of each run would be unknown.
        QTest::newRow("bad ipv6 literal") << u"http://[::1::2]/"_s << false << QString();
        QTest::newRow("unclosed bracket") << u"http://[::1/"_s << false << QString();
        // The literal holds one backslash. Browsers read it as a slash and would go to
        // evil.example, while a reading that splits at the @ gives good.example; refusing the text
        // avoids the disagreement.
        QTest::newRow("backslash in the host")
            << u"https://evil.example\\@good.example/"_s << false << QString();
        QTest::newRow("space in the host") << u"http://exa mple.com/"_s << false << QString();
        QTest::newRow("bad escape in the host") << u"http://ex%zzample/"_s << false << QString();
        QTest::newRow("international host")
            << u"https://пример.рф/путь"_s << true << u"https|пример.рф||/путь|-"_s;
        // The same "%zz" that is refused in a host passes in a path, and so do blanks and angle
        // brackets; the text is returned unchanged.
        QTest::newRow("lenient path") << u"http://h/a b<c>%zz"_s << true << u"http|h||/a b<c>%zz|-"_s;
        QTest::newRow("mail link") << u"mailto:ann@example.com?subject=Hi"_s << true
                                   << u"mailto|||ann@example.com|subject=Hi"_s;
        QTest::newRow("relative reference") << u"../page.html?q"_s << true << u"|||../page.html|q"_s;
        QTest::newRow("colon after a slash is no scheme") << u"a/b:c"_s << true << u"|||a/b:c|-"_s;
        QTest::newRow("scheme must start with a letter") << u"1http://x"_s << false << QString();
        // Refusing is different from finding no scheme: read as a relative path, the text would
        // parse and its scheme would be lost to the caller.
        QTest::newRow("control character in the scheme") << u"java\tscript:alert(1)"_s << false << QString();
        QTest::newRow("empty scheme") << u":x"_s << false << QString();
        // An empty text is a valid relative reference with no parts, so callers must look at the
        // scheme and cannot rely on the parse alone.
        QTest::newRow("empty text") << QString() << true << u"||||-"_s;
    }
    void uri()
    {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        QFETCH(QString, parts);
        const std::optional<MailUri> uri = parseMailUri(text);
        QCOMPARE(bool(uri), parses);
        // Rows that must not parse leave the parts empty, as there is nothing to compare. The "-"
        // tells an absent query from one that is present but empty.
        if (uri)
            QCOMPARE(QStringList({ uri->scheme, uri->host, uri->port, uri->path,
                                     uri->hasQuery ? uri->query : u"-"_s })
                         .join(u'|'),
                parts);
    }

    void allowedLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("anchor") << u"#top"_s << true;
        // The test for "#" sees the raw text, so the blank makes it fail. Trimming comes later,
        // and what is left has no scheme to allow.
        QTest::newRow("anchor is tested untrimmed") << u" #top"_s << false;
        QTest::newRow("https") << u"https://example.com"_s << true;
        QTest::newRow("http upper case, trimmed") << u"\u00A0HTTP://example.com/x "_s << true;
        // For http a scheme is not enough; the host between the slashes and the path must not be
        // empty.
        QTest::newRow("http without host") << u"http:///path"_s << false;
        QTest::newRow("http without slashes") << u"http:example.com"_s << false;
        QTest::newRow("mailto") << u"mailto:ann@example.com"_s << true;
        QTest::newRow("tel") << u"tel:+15551234567"_s << true;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
        QTest::newRow("javascript in mixed case after spaces") << u"  JavaScript:alert(1)"_s << false;
        // Browsers drop tabs and line breaks from a URL before reading it, so this text would run
        // as javascript there.
        QTest::newRow("tab inside the scheme") << u"java\tscript:alert(1)"_s << false;
        QTest::newRow("relative path") << u"page.html"_s << false;
        // The rule itself accepts no missing scheme. In prepareMailHtml such a link survives
        // because it is given https before it is judged, as the row "protocol-relative gains
        // https" shows.
        QTest::newRow("protocol-relative is relative here") << u"//example.com"_s << false;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("data") << u"data:text/html,hi"_s << false;
        QTest::newRow("unparsable") << u"http://example.com:port/"_s << false;
    }
    void allowedLink()
    {
        QFETCH(QString, link);
        QFETCH(bool, allowed);
        QCOMPARE(isAllowedMailLink(link), allowed);
    }

    void allowedImage_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("content id") << u"cid:logo@example.com"_s << true;
        QTest::newRow("content id in upper case") << u"CID:logo"_s << true;
        // The prefix alone names no attachment, so at least one character has to follow it.
        QTest::newRow("empty content id") << u"cid:"_s << false;
        QTest::newRow("png data") << u"data:image/png;base64,iVBORw0KGgo="_s << true;
        QTest::newRow("data in upper case") << u"DATA:IMAGE/GIF;base64,R0lG"_s << true;
        // Like the anchor in the link rule, the data prefix is looked for in the raw text, so a
        // leading blank is enough to refuse it.
        QTest::newRow("data after a space is checked untrimmed") << u" data:image/png;base64,x"_s << false;
        QTest::newRow("html data") << u"data:text/html,<script>alert(1)</script>"_s << false;
        // The check covers the image type as a whole, so SVG passes just as PNG does.
        QTest::newRow("svg data") << u"data:image/svg+xml,<svg/>"_s << true;
        QTest::newRow("https") << u"https://cdn.example/a.png"_s << true;
        QTest::newRow("https without host") << u"https:/a.png"_s << false;
        QTest::newRow("file") << u"file:///c:/a.png"_s << false;
        QTest::newRow("relative") << u"a.png"_s << false;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
        QTest::newRow("empty") << QString() << false;
    }
    void allowedImage()
    {
        QFETCH(QString, source);
        QFETCH(bool, allowed);
        QCOMPARE(isAllowedMailImage(source), allowed);
    }

    // The expected text is the complete serialised output, so it also pins quoting, lower-cased
    // names and tags the parser adds. The slot uses each row three times: for the text, for the
    // reparsed tree and for a second cleaning.
    void prepare_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        QTest::newRow("script and iframe vanish with content")
            << u"<p>a<script>alert(1)</script>b<iframe src=https://x.example>f</iframe>c</p>"_s
            << u"<p>abc</p>"_s;
        QTest::newRow("the other removed elements")
            << u"<form action=x><p>f</p></form><input "
               u"value=1><button>b</button><object><embed>o</object><link rel=x>"
               u"<meta http-equiv=refresh content=0><style>p{}</style>ok"_s
            << u"ok"_s;
        QTest::newRow("event handlers in any case")
            << u"<div OnClick=\"x()\" onMouseOver=y id=k>t</div>"_s << u"<div id=\"k\">t</div>"_s;
        // The href goes but the element and its text stay, so the reader still sees what the
        // sender wrote. The relative link is refused too, as a mail has no base address to resolve
        // it against.
        QTest::newRow("bad links lose href, keep text")
            << u"<a href=\"javascript:alert(1)\">j</a><a href=page.html>r</a><a href=\"http:///x\">h</a>"_s
            << u"<a>j</a><a>r</a><a>h</a>"_s;
        QTest::newRow("good links stay")
            << u"<a href=\"mailto:a@b.c\">m</a><a href=\"tel:+1\">t</a><a href=\"#s\">s</a><a href=\"https://x.org/?a=1&amp;b=2\">w</a>"_s
            << u"<a href=\"mailto:a@b.c\">m</a><a href=\"tel:+1\">t</a><a href=\"#s\">s</a>"
               u"<a href=\"https://x.org/?a=1&amp;b=2\">w</a>"_s;
        QTest::newRow("protocol-relative gains https")
            << u"<a href=\"//x.org/p\">p</a><img src=//cdn.x.org/i.png>"_s
            << u"<a href=\"https://x.org/p\">p</a><img src=\"https://cdn.x.org/i.png\">"_s;
        // The first candidate becomes src and its "1x" is left out. The new attribute is appended,
        // so it stands after alt.
        QTest::newRow("srcset only gives src")
            << u"<img srcset=\" https://cdn.example/a.png 1x, https://cdn.example/b.png 2x\" alt=a>"_s
            << u"<img alt=\"a\" src=\"https://cdn.example/a.png\">"_s;
        QTest::newRow("protocol-relative srcset")
            << u"<img srcset=\"//cdn.example/a.png 1x\">"_s << u"<img src=\"https://cdn.example/a.png\">"_s;
        QTest::newRow("disallowed srcset gives no src") << u"<img srcset=\"file:///a.png\">"_s << u"<img>"_s;
        // The image already has a src, so its srcset is dropped without being read. The source
        // element is not an image and gets no src in exchange.
        QTest::newRow("srcset goes from every element")
            << u"<picture><source srcset=\"https://x.org/a.webp\"><img src=\"https://x.org/a.png\" srcset=\"b.png 2x\"></picture>"_s
            << u"<picture><source><img src=\"https://x.org/a.png\"></picture>"_s;
        // The parser supplies the tbody that the markup leaves out, so it appears in the output
        // although nobody wrote it.
        QTest::newRow("backgrounds")
            << u"<table><tr><td background=\"file:///c:/x.png\">a</td>"
               u"<td background=\"https://x.org/bg.png\">b</td></tr></table>"_s
            << u"<table><tbody><tr><td>a</td><td background=\"https://x.org/bg.png\">b</td>"
               u"</tr></tbody></table>"_s;
        // The second and third sources stay. HTML data, a cid without a name and an empty source
        // each cost the image its src, but not the element.
        QTest::newRow("image sources")
            << u"<img src=\"data:text/html;base64,PHNjcmlwdD4=\"><img src=\"data:image/png;base64,iVBO\">"
               u"<img src=\"cid:logo@x\"><img src=\"cid:\"><img src=\"\">"_s
            << u"<img><img src=\"data:image/png;base64,iVBO\"><img src=\"cid:logo@x\"><img><img>"_s;
        // One forbidden word removes the entire style attribute and not just the declaration that
        // holds it. In the second paragraph the literal is split, but the value reads "file
        // :///x", so a blank before the colon must not hide the scheme.
        QTest::newRow("styles naming script or file sources go")
            << u"<p style=\"background:url(JavaScript:alert(1))\">a</p><p style=\"background:url(file "
               u":///x)\">b</p>"
               u"<p style=\"x:asset:y\">c</p><p style=\"color:red\">d</p>"_s
            << u"<p>a</p><p>b</p><p>c</p><p style=\"color:red\">d</p>"_s;
        // ECMAScript `\s` takes U+00A0 (PCRE2's would not); its case-insensitive
        // "s" does not take U+017F (PCRE2's would).
        QTest::newRow("no-break space before the colon")
            << u"<p style=\"u:url(file\u00A0:/x)\">a</p>"_s << u"<p>a</p>"_s;
        QTest::newRow("long s does not spell asset")
            << u"<p style=\"a:a\u017F\u017Fet:b\">a</p>"_s << u"<p style=\"a:a\u017F\u017Fet:b\">a</p>"_s;
        // The no-break space is written as a named reference because in plain text it cannot be
        // told from a blank. Quotes need escaping only inside the attribute, where they would end
        // the value.
        QTest::newRow("text and attributes are escaped")
            << u"a &lt;b&gt; &amp; \u00A0<span title='say \"hi\" &lt;3'>x</span>"_s
            << u"a &lt;b&gt; &amp; &nbsp;<span title=\"say &quot;hi&quot; &lt;3\">x</span>"_s;
        // Raw, the parser would read them as U+FFFD (and CR as a line feed).
        QTest::newRow("controls and noncharacters as references")
            << u"a&#8;b&#13;c&#xFFFE;d&#x1FFFF;&#x90;&#x80;<p title=\"&#1;\">e</p>"_s
            << u"a&#x8;b&#xD;c&#xFFFE;d&#x1FFFF;&#x90;€<p title=\"&#x1;\">e</p>"_s;
        // A parser drops one line feed directly after these start tags. Two go in and one reaches
        // the tree, so the serialiser has to write an extra one or the text would lose a line on
        // each round.
        QTest::newRow("leading line feed of pre survives") << u"<pre>\n\nx</pre><textarea>\n\ny</textarea>"_s
                                                           << u"<pre>\n\nx</pre><textarea>\n\ny</textarea>"_s;
        // The doctype and the html, head and body tags vanish along with the body's class, while
        // the title from the head stays as an ordinary element.
        QTest::newRow("whole document keeps the body's content")
            << u"<!DOCTYPE html><html><head><title>T</title></head><body class=x><p>Hi</p></body></html>"_s
            << u"<title>T</title><p>Hi</p>"_s;
        QTest::newRow("comments stay")
            << u"<!--[if mso]><table><![endif]-->x"_s << u"<!--[if mso]><table><![endif]-->x"_s;
        QTest::newRow("noscript goes with its content")
            << u"<noscript><img src=x onerror=alert(1)></noscript>"_s << QString();
        // The parser turns viewbox into viewBox, and the self-closing circle is written with an
        // end tag. The link loses its target but keeps its child, while foreignobject goes with
        // all it holds.
        QTest::newRow("svg script and links")
            << u"<svg viewbox=\"0 0 1 1\"><script>alert(1)</script><a xlink:href=\"javascript:alert(1)\">"
               u"<circle r=1 onload=x /></a><foreignobject><p>hi</p></foreignobject></svg>"_s
            << u"<svg viewBox=\"0 0 1 1\"><a><circle r=\"1\"></circle></a></svg>"_s;
        QTest::newRow("xlink:href outside svg")
            << u"<a xlink:href=\"javascript:alert(1)\">x</a>"_s << u"<a>x</a>"_s;
        QTest::newRow("mathml href") << u"<math href=\"javascript:alert(1)\"><mi>x</mi></math>"_s
                                     << u"<math><mi>x</mi></math>"_s;
        QTest::newRow("a cut-off end tag in raw text") << u"<xmp>a</xmp"_s << QString();
        QTest::newRow("raw text goes whole") << u"<xmp><b>&amp;</b></xmp>"_s << QString();
        QTest::newRow("an ignored </> before an unknown element")
            << u"a</><my-tag b>c</my-tag>"_s << u"a<my-tag b=\"\">c</my-tag>"_s;
        // Within a select the parser ignores the style and b tags, so no style element exists to
        // remove and its would-be content stays as text.
        QTest::newRow("style inside select is no style sheet")
            << u"<select><style>a<b>b</b></style></select>"_s << u"<select>ab</select>"_s;
        // The tokenizer reads U+000B as part of the name, and raw as U+FFFD.
        QTest::newRow("a control character in a tag name")
            << u"<title\v><t>x"_s << u"<title\uFFFD><t>x</t></title\uFFFD>"_s;
        QTest::newRow("unknown elements keep their names")
            << u"<My-Widget Data-X=1>t</my-widget>"_s << u"<my-widget data-x=\"1\">t</my-widget>"_s;
        // The rules see attribute values after references are decoded: 106 is j and 9 is a tab.
        // Both links therefore look like the raw javascript rows of allowedLink_data.
        QTest::newRow("character references in a scheme")
            << u"<a href=\"&#106;avascript:alert(1)\">d</a><a href=\"java&#x09;script:alert(2)\">e</a>"_s
            << u"<a>d</a><a>e</a>"_s;
        // A textarea holds text and no elements, so the img is never a tag. It is written with its
        // brackets escaped and so stays text when read again.
        QTest::newRow("tags inside textarea stay text")
            << u"<textarea><img src=x onerror=alert(1)></textarea>"_s
            << u"<textarea>&lt;img src=x onerror=alert(1)&gt;</textarea>"_s;
        // The name runs up to the first closing bracket, which makes it "scr<script". What follows
        // is ordinary text, and the output must keep that odd name without letting a script
        // element appear.
        QTest::newRow("a split script tag names another element")
            << u"<scr<script>ipt>alert(1)</scr</script>ipt>"_s
            << u"<scr<script>ipt&gt;alert(1)</scr<script>ipt&gt;"_s;
        // The parser fails an internal check (ending the program) on this one.
        QTest::newRow("a body end tag after the parser made a body")
            << u"<svg><head><title><e><template></template></e><body></body></title></head></svg>"_s
            << u"<svg><title><e></e></title></svg>"_s;
        // An svg is not allowed as direct table content, so the parser moves it in front of the
        // table. The select and td tags inside it are dropped, and x stays in the title that is
        // still open.
        QTest::newRow("table parts inside svg") << u"<table><svg><select><title><select><td>x"_s
                                                << u"<svg><title>x</title></svg><table></table>"_s;
        // Both end the program when the select tags reach the parser: a
        // stray "<" must not join what follows a dropped tag into a new tag
        // (or comment), and a paragraph in a foreignObject must not close an
        // SVG "p" outside it.
        QTest::newRow("a stray < before a dropped tag")
            << u"<table><svg><<td>v<title><xmp><select><title><select><td>"_s
            << u"<svg>&lt;v<title></title></svg><table></table>"_s;
        // Once the td tag is dropped, the bracket before it would touch "!--" and open a comment.
        // Escaping the bracket keeps all of it as text.
        QTest::newRow("a stray < before a dropped tag starts no comment")
            << u"<svg><<td>!--x-->y"_s << u"<svg>&lt;!--x--&gt;y</svg>"_s;
        QTest::newRow("a paragraph in a foreignObject")
            << u"<table><svg><p><svg><foreignObject><p></p></svg><select><title><select><td>"_s
            << u"<svg><p><svg></svg><title></title></p></svg><table></table>"_s;
        // An end tag in a foreignObject only looks for foreign elements up to
        // the nearest HTML one (here the paragraph around the SVG).
        QTest::newRow("a paragraph end tag in a foreignObject")
            << u"<table><p><svg><svg><foreignObject></p></svg><select><title><select><td>"_s
            << u"<p><svg><svg></svg><title></title></svg></p><table></table>"_s;
        // After "</>" in SVG the parser lost the end tag behind it and then
        // ended the program on the select tags.
        QTest::newRow("an ignored </> before an end tag in svg")
            << u"<table><svg></></svg><select><title><select><td>x"_s
            << u"<svg></svg><select></select><table><tbody><tr><td>x</td></tr></tbody></table>"_s;
        // In SVG the parser matches end tags by their raw text: one with a
        // blank (here a carriage return) or attributes closed nothing there.
        QTest::newRow("an end tag with a blank in svg")
            << u"<table><svg><p><svect><p></p></svg\r><select><title><select><td>x"_s
            << u"<svg><p><svect><p></p></svect></p></svg><select></select><table><tbody><tr><td>x</td></tr></tbody></table>"_s;
        // The end tags must still close g and svg, and what they carry is dropped. If svg stayed
        // open, the final c would end up inside it.
        QTest::newRow("end tag attributes in svg")
            << u"<svg><g>a</g class=x>b</svg id=1>c"_s << u"<svg><g>a</g>b</svg>c"_s;
        QTest::newRow("a vertical tab in a foreign tag name")
            << u"<svg><g\v>a</g\v>b</svg>c"_s << u"<svg>ab</svg>c"_s;
        // The parser keeps the NUL of an attribute name; written as an empty
        // name it would read back as two attributes, one of them "on\"".
        QTest::newRow("NUL in an attribute name")
            << u"<d <=\"\"\0=\" on\">x"_s << u"<d <=\"\" \uFFFD=\" on\">x</d>"_s;
        // Content another parser reads differently (scripting on, another
        // context) goes whole, with what hides in its text or attributes.
        QTest::newRow("noscript hiding markup in an attribute")
            << u"<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></p></noscript>ok"_s << u"ok"_s;
        QTest::newRow("noscript hiding markup in a comment")
            << u"<noscript><!--</noscript><img src=x onerror=alert(1)>--></noscript>ok"_s << u"ok"_s;
        QTest::newRow("noscript's relatives")
            << u"<noembed><img src=x onerror=a()></noembed><noframes><b>n</b></noframes><xmp><i>x</i></xmp>ok"_s
            << u"ok"_s;
        // This element has no end tag that a parser honours, so it swallows everything behind it,
        // closing tags included, and goes as a whole.
        QTest::newRow("plaintext takes the rest") << u"ok<plaintext><b>x</b>"_s << u"ok"_s;
        QTest::newRow("base and applet")
            << u"<base href=\"https://evil.example/\"><applet code=x.class>a</applet><frameset></frameset>ok"_s
            << u"ok"_s;
        // SVG and MathML elements that set attributes or bring HTML back.
        QTest::newRow("svg animation setting a link")
            << u"<svg><a><set attributeName=href to=\"javascript:alert(1)\"/><animate attributeName=href "
               u"values=\"javascript:alert(1)\"/><animateTransform/><animateMotion/><text>t</text></a></svg>"_s
            << u"<svg><a><text>t</text></a></svg>"_s;
        QTest::newRow("mathml action") << u"<math><maction actiontype=toggle><mi>x</mi></maction><mi>y</mi></math>"_s
                                       << u"<math><mi>y</mi></math>"_s;
        QTest::newRow("svg foreignObject") << u"<svg><foreignObject><img src=x onerror=a()><p>h</p></foreignObject></svg>"_s
                                           << u"<svg></svg>"_s;
        // Other URL attributes pass the image or link rule, or go.
        QTest::newRow("other url attributes")
            << u"<video poster=\"javascript:x\" lowsrc=\"https://x.example/a.png\"></video>"
               u"<img dynsrc=\"file:///c\" src=\"https://x.example/i.png\"><blockquote cite=\"javascript:x\">q</blockquote>"
               u"<a ping=\"https://t.example\" href=\"https://x.example/\">l</a><div action=\"https://x\" "
               u"formaction=\"javascript:x\" longdesc=\"//x.example/d\">d</div>"_s
            << u"<video lowsrc=\"https://x.example/a.png\"></video><img src=\"https://x.example/i.png\">"
               u"<blockquote>q</blockquote><a href=\"https://x.example/\">l</a>"
               u"<div longdesc=\"https://x.example/d\">d</div>"_s;
        // The fragment is meant to stand inside another page, so the body tag is not written and
        // its handler goes with it.
        QTest::newRow("body attributes go")
            << u"<body onload=\"alert(1)\"><p>x</p></body>"_s << u"<p>x</p>"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void prepare()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        const QString cleaned = prepareMailHtml(html);
        QCOMPARE(cleaned, expected);
        // The output reads back as the same tree, and cleaning it again changes nothing.
        QCOMPARE(reparsedDump(cleaned), cleanedDump(html));
        // Compares text, not trees, so it also catches output that reads the same but would be
        // written differently the second time, such as a reference escaped twice.
        QCOMPARE(prepareMailHtml(cleaned), cleaned);
    }

    void utf8FormMatches()
    {
        const QString html = u"<p onclick=x>Ünïcode ✓ \U0001F600</p>"_s;
        // The UTF-8 entry point has to give the same result as the QString one. The sample has
        // characters of two, three and four bytes, so a slip in the length of any of them would
        // show.
        QCOMPARE(QString::fromUtf8(prepareMailHtmlUtf8(html.toUtf8())), prepareMailHtml(html));
        // Ill-formed UTF-8 reads as U+FFFD.
        QCOMPARE(QString::fromUtf8(prepareMailHtmlUtf8(QByteArrayView("<b>\xff</b>"))), u"<b>\uFFFD</b>"_s);
    }

    // Long plain text runs reach the parser as short placeholders made of
    // private-use characters; text that holds those characters itself (raw or
    // as references) must come out exactly as parsed without any limits.
    void placeholderLookalikes_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text"); // must survive in the tree
        // Repeated on both sides of the rows' special characters, so real placeholders are in use
        // while the lookalikes pass through the same text.
        const QString run = u"a long run of plain text that the parser is spared "_s;
        const QString mark = u"\uE000\uE400\uE400"_s; // what the first placeholder would be
        QTest::newRow("no lookalikes")
            << u"<p>"_s + run + u"</p><table>"_s + run + u"</table> &amp; "_s + run << run.trimmed();
        QTest::newRow("raw, inside a long run") << u"<p>"_s + run + mark + run + u"</p>"_s + run << mark;
        QTest::newRow("raw, alone between runs")
            << run + u"<b>"_s + mark + u"</b>"_s + run + u"<i>"_s + run + u"</i>"_s << mark;
        QTest::newRow("raw, other private-use characters")
            << run + u"\uE7FF\uE5A5\uEFFF"_s + run << u"\uE7FF\uE5A5\uEFFF"_s;
        // 57344 is 0xE000 and 58368 is 0xE400, so after decoding this is the same text as the raw
        // mark. Looking for the characters in the raw input would not find it.
        QTest::newRow("decimal references")
            << run + u"&#57344;&#58368;&#58368;"_s + run + u"<p>"_s + run << mark;
        // The parser decodes numeric references that lack a semicolon: here each ends at the next
        // ampersand or at the blank.
        QTest::newRow("hex references, mixed case, no semicolons")
            << run + u"&#xE000&#Xe400&#xE401 "_s + run << u"\uE000\uE400\uE401"_s;
        QTest::newRow("references with leading zeros")
            << run + u"&#x0000E000;&#0058368;&#x00e400;"_s + run << mark;
        QTest::newRow("references in an attribute only")
            << u"<p title=\"&#xE000;&#xE400;&#xE400;\">"_s + run + u"</p>"_s + run << run.trimmed();
        QTest::newRow("references in raw text and a textarea")
            << u"<textarea>&#xE000;&#xE400;&#xE400;</textarea><xmp>\uE000\uE400\uE400</xmp>"_s + run << mark;
        // Two runs come before the lookalike, so the number it imitates belongs to the second of
        // them. Only a clash with a placeholder in use can go wrong, which makes this a separate
        // case from the first mark.
        QTest::newRow("a lookalike of the second placeholder")
            << run + u"<p>"_s + run + u"</p>\uE000\uE400\uE401"_s << u"\uE000\uE400\uE401"_s;
    }
    void placeholderLookalikes()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        HtmlFragment limited = HtmlFragment::parse(utf8(html));
        HtmlFragment unlimited = HtmlFragment::parse(utf8(html), HtmlFragment::Limits::None);
        // Must hold before the trees are compared: if a limit had cut in, a difference would say
        // nothing about the placeholders.
        QVERIFY(!limited.limitsReached());
        QCOMPARE(dump(limited), dump(unlimited));
        // Two equal dumps could both have lost the text, so its presence is checked as well. This
        // happens before the cleaning, which removes the xmp element in one of the rows.
        QVERIFY(dump(limited).contains(text));
        cleanMailHtml(limited);
        cleanMailHtml(unlimited);
        QCOMPARE(limited.serialize(), unlimited.serialize());
    }

    // Real templates: the output reads back as the cleaned tree, nothing that
    // must go survives, and skipping style text changes nothing.
    void corpus()
    {
        // With no files to read the slot reports itself as skipped, so a run without the corpus
        // does not count as a pass.
        const QStringList files = corpusFiles();
        if (files.isEmpty())
            QSKIP("the shared e-mail corpus is not beside the repository");
        for (const QString &path : files) {
            const QString html = readFile(path);
            const QString cleaned = prepareMailHtml(html);
            QVERIFY2(reparsedDump(cleaned) == cleanedDump(html), qPrintable(path));
            QVERIFY2(prepareMailHtml(cleaned) == cleaned, qPrintable(path));
            // Real mail has to stay below the parser's limits; otherwise they would change how
            // ordinary messages look.
            QVERIFY2(!HtmlFragment::parse(utf8(html)).limitsReached(), qPrintable(path));
            HtmlFragment unguarded = HtmlFragment::parse(utf8(html), HtmlFragment::Limits::None);
            cleanMailHtml(unguarded);
            // The limits and shortcuts of the default parse may save time but must not alter the
            // result: without them the output has to match character for character.
            QVERIFY2(QString::fromStdString(unguarded.serialize()) == cleaned, qPrintable(path));
            // The search for survivors runs on the reparsed output and not on the cleaned tree, so
            // it sees what the next reader would see.
            const HtmlFragment reparsed = HtmlFragment::parse(utf8(cleaned), HtmlFragment::Limits::None);
            QVERIFY2(firstSurvivor(reparsed).isEmpty(), qPrintable(path + u": "_s + firstSurvivor(reparsed)));
        }
    }

    void deepNesting_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::newRow("100,000 nested divs")
            << u"<div>"_s.repeated(100000) + u"deep"_s + u"</div>"_s.repeated(100000) << u"deep"_s;
        QTest::newRow("unclosed formatting") << u"<b><i><u><font>"_s.repeated(30000) + u"deep"_s << u"deep"_s;
        QTest::newRow("nested tables") << u"<table><tr><td>"_s.repeated(30000) + u"deep"_s << u"deep"_s;
        QTest::newRow("nested svg groups") << u"<svg>"_s + u"<g>"_s.repeated(100000) + u"deep"_s << u"deep"_s;
        // With 300 spans open, looking through all of them for each of the 500,000 end tags would
        // take 150 million steps.
        QTest::newRow("end tags that close nothing")
            << u"<span>"_s.repeated(300) + u"</x>"_s.repeated(500000) + u"deep"_s << u"deep"_s;
        // The ids differ because the HTML standard keeps at most three identical formatting
        // elements for re-opening; 300 equal ones would not build up the long list wanted here.
        QString formatting = u"<p>"_s;
        for (int i = 0; i < 300; ++i)
            formatting += u"<b id=f%1>"_s.arg(i);
        QTest::newRow("many distinct formatting elements re-opened")
            << formatting + u"</p>"_s + u"<p>deep</p>"_s.repeated(20000) << u"deep"_s;
        // Of attributes with the same name a parser keeps the first, so the 200,000 copies come
        // down to one. The handler at the very end must still be found and removed.
        QTest::newRow("a tag with many attributes")
            << u"<p "_s + u"a=1 "_s.repeated(200000) + u"onclick=x>deep</p>"_s << u"deep"_s;
    }
    void deepNesting()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        const QString cleaned = prepareMailHtml(html);
        // The text sits in the innermost place, so its presence shows that limiting the depth does
        // not drop content.
        QVERIFY(cleaned.contains(text));
        const HtmlFragment reparsed = HtmlFragment::parse(utf8(cleaned), HtmlFragment::Limits::None);
        // Tables add implied row groups, so a little more than the limit.
        QVERIFY(maxDepth(reparsed) <= HtmlFragment::maxNestingDepth * 2);
        QCOMPARE(firstSurvivor(reparsed), QString());
        // The tree builder re-opens formatting elements after each paragraph;
        // the output stays within a constant factor of the input.
        QVERIFY(cleaned.size() < html.size() * 64);
    }

    // The counterpart to deepNesting: the limits must not react to mail that merely repeats. If
    // each omitted end tag left its element open, 2000 repeats would look like 2000 levels.
    void wellFormedMailIsNotLimited()
    {
        // Lists and paragraphs whose end tags are left out do not nest.
        const QString html = u"<ul>"_s + u"<li>item"_s.repeated(2000) + u"</ul>"_s
            + u"<p>para"_s.repeated(2000) + u"<table>"_s + u"<tr><td>a<td>b"_s.repeated(2000) + u"</table>"_s
            + u"<dl>"_s + u"<dt>t<dd>d"_s.repeated(2000) + u"</dl><select>"_s + u"<option>o"_s.repeated(2000)
            + u"</select>"_s + u"<table><tr><td><table><tbody><tr><td>x</table><td>y</table>"_s.repeated(2000)
            + u"<font face=Arial><div><b>x</div></font>"_s.repeated(2000)
            + u"<h1>a<h2>b<h3>c"_s.repeated(2000) + u"<a href=#1>a<a href=#2>b"_s.repeated(2000)
            + u"<p><font face=Arial><b>left open</p>"_s.repeated(2000);
        const HtmlFragment fragment = HtmlFragment::parse(utf8(html));
        QVERIFY(!fragment.limitsReached());
    }

    void largeMessage()
    {
        // A 20 MB newsletter: every item survives, nothing unsafe does.
        QString html;
        // The marker appears four times, in the link, the text, the image and the script, and
        // arg() replaces them all with the same number.
        const QString item
            = u"<table><tr><td style=\"padding:4px\"><a href=\"https://shop.example/item/%1\" "
              u"onclick=\"track()\">Item %1</a> &amp; <img src=\"//cdn.example/%1.png\"></td></tr>"
              u"</table><script>t(%1)</script>\n"_s;
        // The current length serves as the item number, so no two items are alike. Length is
        // counted in characters, and as the item is plain ASCII, 20,971,520 of them are as many
        // bytes in UTF-8.
        while (html.size() < 20 * 1024 * 1024)
            html += item.arg(html.size());
        const QString cleaned = prepareMailHtml(html);
        QVERIFY(cleaned.size() > html.size() / 2);
        QVERIFY(!cleaned.contains(u"onclick"_s));
        QVERIFY(!cleaned.contains(u"<script"_s));
        // The input holds the short form of the image address and the output the one with https in
        // front. Equal counts show that no image was lost and that each one gained its scheme.
        QCOMPARE(cleaned.count(u"https://cdn.example/"_s), html.count(u"//cdn.example/"_s));
    }

    // The rows imply an order: the prefix goes, escapes are decoded, one pair of brackets is
    // removed and the result is put in lower case. Removing brackets before decoding would leave
    // them in the third row.
    void contentId_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("contentId");
        QTest::newRow("plain") << u"cid:logo@example.com"_s << u"logo@example.com"_s;
        QTest::newRow("angle brackets and upper case")
            << u"CID:<Logo@Example.COM>"_s << u"logo@example.com"_s;
        QTest::newRow("percent-encoded brackets") << u"cid:%3Clogo%40x%3E"_s << u"logo@x"_s;
        QTest::newRow("malformed escape stays") << u"cid:a%zz"_s << u"a%zz"_s;
        // E0 starts a three-byte sequence and just two bytes are given. The escapes then stay as
        // text, but still pass through the lower-casing, hence e0 and a4.
        QTest::newRow("escape that is not UTF-8 stays") << u"cid:%E0%A4"_s << u"%e0%a4"_s;
        QTest::newRow("only one bracket pair goes") << u"cid:<<x>>"_s << u"<x>"_s;
        QTest::newRow("UTF-8 escape") << u"cid:%D0%9B%D0%BE%D0%B3%D0%BE"_s << u"лого"_s;
    }
    void contentId()
    {
        QFETCH(QString, source);
        QFETCH(QString, contentId);
        QCOMPARE(inlineContentId(source), contentId);
    }

    void inlineImage_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("source");
        QTest::addColumn<InlineImage::Kind>("kind");
        QTest::addColumn<QString>("result"); // attachment id, or the tooltip
        // Attachments: "1" Content-ID Logo@Example.com; "2" the same Content-ID
        // but not downloadable; "3" photo.jpg and "4" chart.png, images without
        // a Content-ID; "5" a PDF without one.
        const QString twoRefs = u"<img src=\"cid:a\"><img src=\"cid:b\">"_s;
        QTest::newRow("by Content-ID in another case")
            << twoRefs << u"cid:<LOGO@example.com>"_s << InlineImage::Kind::Attachment << u"1"_s;
        QTest::newRow("by file name")
            << twoRefs << u"cid:Photo.JPG"_s << InlineImage::Kind::Attachment << u"3"_s;
        // Some mail programs append an @ and a code to the file name, so the part in front of the
        // @ is compared with the names as well.
        QTest::newRow("by file name before @")
            << twoRefs << u"cid:chart.png@01D9"_s << InlineImage::Kind::Attachment << u"4"_s;
        // The name matches an attachment exactly, but a PDF cannot be shown as an image. With no
        // alt text given, the source itself becomes the tooltip.
        QTest::newRow("a file name of a non-image does not count")
            << twoRefs << u"cid:report.pdf"_s << InlineImage::Kind::Broken << u"cid:report.pdf"_s;
        QTest::newRow("not inline") << twoRefs << u"https://x.org/a.png"_s << InlineImage::Kind::NotInline
                                    << QString();
    }
    void inlineImage()
    {
        QFETCH(QString, html);
        QFETCH(QString, source);
        QFETCH(InlineImage::Kind, kind);
        QFETCH(QString, result);
        // The third type is in upper case on purpose, so the check for images has to ignore case
        // for "by file name" to pass.
        const QList<MailAttachment> attachments { attachment(u"1"_s, u"logo.png"_s, u"image/png"_s,
                                                      u"Logo@Example.com"_s),
            attachment(u"2"_s, u"other.png"_s, u"image/png"_s, u"logo@example.com"_s, false),
            attachment(u"3"_s, u"photo.jpg"_s, u"IMAGE/JPEG"_s, QString()),
            attachment(u"4"_s, u"chart.png"_s, u"image/png"_s, QString()),
            attachment(u"5"_s, u"report.pdf"_s, u"application/pdf"_s, QString()) };
        const InlineImage image
            = resolveInlineImage(InlineImageContext::fromMessage(html, attachments), source, std::nullopt);
        QCOMPARE(image.kind, kind);
        // One column serves two results: the tooltip for a broken image and the attachment id for
        // the others. For a source that is not inline the attachment is a default one, whose empty
        // id matches the empty cell.
        QCOMPARE(image.kind == InlineImage::Kind::Broken ? image.tooltip : image.attachment.id, result);
    }

    void singleReferenceTakesTheOnlyImage()
    {
        const QList<MailAttachment> attachments { attachment(
                                                      u"7"_s, u"IMG_0001.jpeg"_s, u"image/jpeg"_s, QString()),
            attachment(u"8"_s, u"notes.txt"_s, u"text/plain"_s, QString()) };
        const auto context = InlineImageContext::fromMessage(u"<img src=\"CID:part1.x@y\">"_s, attachments);
        // The prefix is counted whatever its letter case. The count matters because the fallback
        // below applies only when the mail has a single reference.
        QCOMPARE(context.cidReferences, 1);
        const InlineImage image = resolveInlineImage(context, u"CID:part1.x@y"_s, u"alt"_s);
        QCOMPARE(image.kind, InlineImage::Kind::Attachment);
        // Nothing in "part1.x@y" matches a name or a Content-ID. The image is chosen because it is
        // the only one, and the text file beside it does not count against that.
        QCOMPARE(image.attachment.id, u"7"_s);

        // With a second reference the names must match; the alt text, even
        // empty, is the tooltip.
        const auto two = InlineImageContext::fromMessage(u"<img src=\"cid:a\"> cid:b"_s, attachments);
        // The second reference is bare text outside a tag and still counts. An alt text that is
        // present but empty gives an empty tooltip, while a missing one, as below, falls back to
        // the source.
        QCOMPARE(resolveInlineImage(two, u"cid:a"_s, QString()),
            (InlineImage { InlineImage::Kind::Broken, MailAttachment {}, QString() }));
        QCOMPARE(resolveInlineImage(two, u"cid:a"_s, std::nullopt).tooltip, u"cid:a"_s);

        // Two images without a Content-ID: no guess.
        QList<MailAttachment> twoImages = attachments;
        twoImages.append(attachment(u"9"_s, u"b.png"_s, u"image/png"_s, QString()));
        // There is one reference again, but two images could answer it, so the result is broken
        // and not the first image in the list.
        QCOMPARE(resolveInlineImage(InlineImageContext::fromMessage(u"<img src=cid:q>"_s, twoImages),
                     u"cid:q"_s, std::nullopt)
                     .kind,
            InlineImage::Kind::Broken);
    }
};

// No window is opened by these tests, so a QCoreApplication is enough and they can run without a
// display.
QTEST_GUILESS_MAIN(TestMailHtml)
#include "test_mail_html.moc"
