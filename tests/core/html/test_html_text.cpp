/*
 * Checks how mail bodies become readable plain text and how links are found in that text. Qt Test
 * fills a table from a slot ending in _data and then runs the slot of the same name once for each
 * row. Where the support header has a regular expression for the same job, its result is held
 * against the same expected value, so a row that misstates the rule fails there too. Text with a
 * lone surrogate goes to the scanners alone. Two further slots compare scanners and patterns on
 * random text and run the scanners on huge input.
 */
#include "core/html/html_text.h"
#include "core/html/mail_html.h"
#include "support/mail_text_patterns.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

using Segments = QList<MailTextSegment>;
// Qt Test stores table cells by meta type, and linkify_data has a column holding a list of these
// segments.
Q_DECLARE_METATYPE(MailTextSegment)

namespace {

// The references (see support/mail_text_patterns.h) spell ECMAScript `\s` and
// letter case out for PCRE2; the rows that touch such a character are checked
// against the plain PCRE2 reading in plainPcre2WouldDiffer.
namespace patterns = MailTextPatterns;
using MailTextPatterns::show;

// The expected span for text that is no link: the flag is false and the label stays empty, so a
// label left on a plain span shows as a difference.
MailTextSegment plain(const QString &text)
{
    return { text, false, {} };
}

MailTextSegment link(const QString &uri, const QString &label)
{
    return { uri, true, label };
}

const QString loneHigh = QString(QChar(0xD800));
const QString loneLow = QString(QChar(0xDC00));

// Random text from pieces that the patterns care about.
QString randomText(QRandomGenerator &random, const QStringList &pieces, int maxPieces)
{
    QString text;
    // The upper bound of bounded() is exclusive, so the + 1 makes maxPieces itself reachable; a
    // count of 0 gives the empty text. The list of pieces must not be empty, as an index is drawn
    // from its size.
    const int count = int(random.bounded(maxPieces + 1));
    for (int i = 0; i < count; ++i)
        text += pieces[random.bounded(int(pieces.size()))];
    return text;
}

} // namespace

class TestHtmlText : public QObject
{
    Q_OBJECT

private slots:
    void whiteSpace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("ascii") << u" \t\r\n\f\va\t "_s << u"a"_s;
        QTest::newRow("no-break and ideographic spaces") << u"\u00A0\u3000a\u2009\u202F"_s << u"a"_s;
        // U+FEFF belongs to ECMAScript white space although Unicode classes it as a format
        // character. U+200B, also a format character, does not, which is why a later row keeps it.
        QTest::newRow("byte order mark is white space") << u"\uFEFFa\uFEFF"_s << u"a"_s;
        QTest::newRow("line and paragraph separators") << u"\u2028a\u2029"_s << u"a"_s;
        // U+0085 is not white space here (QString::trimmed would remove it).
        QTest::newRow("next line is kept") << u"\u0085a\u0085"_s << u"\u0085a\u0085"_s;
        QTest::newRow("zero width space is kept") << u"\u200Ba"_s << u"\u200Ba"_s;
        // A null QString compares equal to an empty one, so rows that expect QString() ask for no
        // characters, not for a null string.
        QTest::newRow("only white space") << u" \u00A0 "_s << QString();
    }
    void whiteSpace()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(trimMailWhiteSpace(text).toString(), trimmed);
        QCOMPARE(patterns::trim(text), trimmed);
    }

    // Together the rows fix an order: numeric references are read first in a single pass, then the
    // named ones. Within the named step the result is as if nbsp went first, then amp, then the
    // rest, which is why a doubly escaped lt decodes fully in one call but a doubly escaped nbsp
    // does not.
    void decode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("decimal then hexadecimal") << u"&#65;&#x42;"_s << u"AB"_s;
        QTest::newRow("upper-case X is not hexadecimal") << u"&#X41;"_s << u"&#X41;"_s;
        QTest::newRow("upper-case hex digits") << u"&#x4a;&#x4A;"_s << u"JJ"_s;
        QTest::newRow("zero stays") << u"&#0;"_s << u"&#0;"_s;
        // 55296 is 0xD800, the first surrogate, and 0xDFFF is the last, so the two references
        // cover both ends of the refused range.
        QTest::newRow("surrogate stays") << u"&#55296;&#xDFFF;"_s << u"&#55296;&#xDFFF;"_s;
        // 1114112 is 0x110000, one past the last code point; the row for 1114111 below checks the
        // accepted side of the same limit.
        QTest::newRow("above U+10FFFF stays") << u"&#1114112;&#x110000;"_s << u"&#1114112;&#x110000;"_s;
        // The number is 2^64 times 10000 plus 65. A parser that let 64-bit arithmetic wrap around
        // would arrive at 65 and write "A", so overflow has to be noticed, not just the final
        // value checked.
        QTest::newRow("too long to parse stays")
            << u"&#184467440737095516160065;"_s << u"&#184467440737095516160065;"_s;
        QTest::newRow("leading zeros") << u"&#0000065;&#x000041;"_s << u"AA"_s;
        // 0x1F600 lies above U+FFFF, so it has to be written as the pair D83D DE00; cutting it to
        // 16 bits would give U+F600.
        QTest::newRow("astral character is two units") << u"&#x1F600;"_s << u"\U0001F600"_s;
        QTest::newRow("U+10FFFF itself") << u"&#1114111;"_s << u"\U0010FFFF"_s;
        QTest::newRow("zero-width no-break space is kept") << u"a&#xFEFF;b&#65279;"_s << u"a\uFEFFb\uFEFF"_s;
        // At the start of a string a conversion routine may take U+FEFF for a byte order mark and
        // swallow it, so this position needs its own row.
        QTest::newRow("U+FEFF at the start") << u"&#xFEFF;x"_s << u"\uFEFFx"_s;
        QTest::newRow("needs the semicolon") << u"&#65 &#x42 &lt &amp"_s << u"&#65 &#x42 &lt &amp"_s;
        QTest::newRow("empty numbers") << u"&#; &#x;"_s << u"&#; &#x;"_s;
        QTest::newRow("nbsp becomes an ordinary space") << u"a&nbsp;b"_s << u"a b"_s;
        // With nbsp from the row above this makes seven. The apostrophe written as number 39
        // counts among them, because the named step also knows it as a fixed text.
        QTest::newRow("the seven named") << u"&amp;&lt;&gt;&quot;&#39;&apos;"_s << u"&<>\"''"_s;
        QTest::newRow("names are case-sensitive") << u"&AMP;&Lt;&NBSP;"_s << u"&AMP;&Lt;&NBSP;"_s;
        QTest::newRow("doubly escaped tag in one call") << u"&amp;lt;b&amp;gt;"_s << u"<b>"_s;
        QTest::newRow("doubly escaped quote and apostrophes")
            << u"&amp;quot;&amp;#39;&amp;apos;"_s << u"\"''"_s;
        QTest::newRow("doubly escaped ampersand decodes once") << u"&amp;amp;"_s << u"&amp;"_s;
        QTest::newRow("doubly escaped nbsp stays") << u"&amp;nbsp;"_s << u"&nbsp;"_s;
        // The numeric pass is over when the named step produces this text, so it stays. The doubly
        // escaped number 39 two rows earlier does decode, since the named step looks for that one
        // spelling itself.
        QTest::newRow("numeric made by the named step stays") << u"&amp;#65;"_s << u"&#65;"_s;
        // Here 38 yields an ampersand in the first pass, which completes "lt;" and "nbsp;" in time
        // for the named step.
        QTest::newRow("named made by the numeric step decodes") << u"&#38;lt;&#38;nbsp;"_s << u"< "_s;
        QTest::newRow("numeric result is not read again") << u"&#38;#65;"_s << u"&#65;"_s;
        // An ampersand that starts no reference must be copied alone; skipping further would lose
        // the reference that begins at the very next character.
        QTest::newRow("ampersand before a reference") << u"&&#65;&&lt;"_s << u"&A&<"_s;
        QTest::newRow("lone surrogate passes") << u"&#65;"_s + loneHigh << u"A"_s + loneHigh;
        QTest::newRow("no ampersand") << u"plain < text"_s << u"plain < text"_s;
    }
    void decode()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(decodeMailEntities(text), expected);
        if (!text.contains(loneHigh))
            QCOMPARE(patterns::decode(text), expected); // PCRE2 refuses ill-formed UTF-16
    }

    // The rows imply this sequence: script and style go with their content, line breaks and block
    // ends turn into line feeds, the remaining tags are dropped, entities are decoded, and white
    // space is tidied last. Decoding any earlier would let an escaped bracket be taken for a tag.
    void strip_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        QTest::newRow("script and style vanish with content")
            << u"a<script type=x>alert(1)</script>b<style>p{}</style>c"_s << u"abc"_s;
        QTest::newRow("upper-case opening, lower-case closing") << u"a<SCRIPT>x</script>b"_s << u"ab"_s;
        QTest::newRow("closing tag must name the same element")
            << u"<script>a</style>b</script>c"_s << u"c"_s;
        // The opening tag is recognised by how its name begins, so "scripted" pairs with the
        // closing script tag and the x between them is lost.
        QTest::newRow("name prefix is enough") << u"<scripted>x</script>y"_s << u"y"_s;
        // Without a closing tag there is no content to remove, so the opening tag is dropped like
        // an ordinary one and the text behind it stays.
        QTest::newRow("unclosed style keeps its content") << u"<style>p{color:red}"_s << u"p{color:red}"_s;
        // The first opening tag pairs with the only closing tag, so the second opening tag counts
        // as content and a, b and both tags vanish.
        QTest::newRow("unclosed script then a closed one") << u"<script>a<script>b</script>c"_s << u"c"_s;
        // ECMAScript's case-insensitive "s" does not take U+017F; PCRE2's does.
        QTest::newRow("long s does not spell script") << u"<\u017Fcript>x</script>y"_s << u"xy"_s;
        QTest::newRow("paragraphs give lines") << u"<p>One</p><p>Two</p>"_s << u"One\nTwo"_s;
        // Four paragraph ends stand between a and b, giving four line feeds; runs are cut down to
        // two, which is one blank line.
        QTest::newRow("empty paragraphs collapse to one blank line")
            << u"<p>a</p><p></p><p></p><p></p><p>b</p>"_s << u"a\n\nb"_s;
        QTest::newRow("line breaks") << u"a<br>b<BR/>c<br />d"_s << u"a\nb\nc\nd"_s;
        // ECMAScript `\s` takes U+00A0; PCRE2's does not.
        QTest::newRow("no-break space inside a line break") << u"a<br\u00A0/>b"_s << u"a\nb"_s;
        QTest::newRow("space after the slash is no line break") << u"a<br / >b"_s << u"ab"_s;
        // A cell end gives no line feed, so f and g meet, while the other five ends here each
        // start a new line.
        QTest::newRow("block ends") << u"a</DIV>b</tr>c</table>d</h6>e</li>f</td>g"_s
                                    << u"a\nb\nc\nd\ne\nfg"_s;
        QTest::newRow("h7 is no heading") << u"a</h7>b"_s << u"ab"_s;
        QTest::newRow("a tag ends at the first >") << u"<a title='x>y'>t</a>"_s << u"y'>t"_s;
        // The tag runs from the first bracket through " 2 <" to the next closing one. The blanks
        // on either side of it both remain, hence the two spaces in the expected text.
        QTest::newRow("a tag is anything from < to the next >") << u"1 < 2 <> 3 > 0"_s << u"1  3 > 0"_s;
        QTest::newRow("empty brackets and a last < stay") << u"a<>b<c"_s << u"a<>b<c"_s;
        QTest::newRow("entities decode after tags go") << u"x &lt;b&gt; y &amp;amp;"_s << u"x <b> y &amp;"_s;
        QTest::newRow("never starts or ends with white space")
            << u"\u00A0<p> \n hi \n</p>\uFEFF&nbsp;"_s << u"hi"_s;
        // The three line feeds exist only after decoding, so the limit on blank lines must be
        // applied after that step.
        QTest::newRow("line feed reference counts in runs") << u"a&#10;&#10;&#10;b"_s << u"a\n\nb"_s;
        QTest::newRow("lone surrogate passes") << u"<p>"_s + loneHigh + u"&#65;</p>"_s << loneHigh + u"A"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void strip()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        QCOMPARE(stripHtmlToText(html), expected);
        if (!html.contains(loneHigh))
            QCOMPARE(patterns::strip(html), expected); // PCRE2 refuses ill-formed UTF-16
    }

    void plainPcre2WouldDiffer()
    {
        // The rows above that name U+017F and U+00A0 catch a port that keeps
        // the patterns' flags as written; this shows PCRE2 reading them so.
        QString text = u"<\u017Fcript>x</script>y"_s;
        // In case-insensitive Unicode matching U+017F folds to s, so the whole element matches and
        // only y is left, where strip keeps "xy".
        text.replace(QRegularExpression(u"<(script|style)[^>]*>[\\s\\S]*?</\\1>"_s,
                         QRegularExpression::CaseInsensitiveOption),
            QString());
        QCOMPARE(text, u"y"_s);
        QVERIFY(!QRegularExpression(u"<br\\s*/?>"_s).match(u"<br\u00A0/>"_s).hasMatch());
        QVERIFY(QRegularExpression(u"https?://"_s, QRegularExpression::CaseInsensitiveOption)
                    .match(u"http\u017F://x"_s)
                    .hasMatch());
        // Qt leaves Unicode properties off unless they are asked for, so `\s` does not cover
        // U+00A0 and the negated class accepts it. A link pattern written this way would run on
        // past the blank that linkify expects to end it.
        QVERIFY(QRegularExpression(u"[^\\s<>\"]+"_s).match(u"\u00A0"_s).hasMatch());
    }

    void tidy_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trailing blanks, tabs and CR go") << u"a \t\r\nb  \r\nc\r"_s << u"a\nb\nc"_s;
        QTest::newRow("CR LF and LF give the same text") << u"a\r\n\r\nb"_s << u"a\n\nb"_s;
        // Lines holding only a blank or a tab become empty first and then count towards the run.
        // In the other order the blank and the tab would split the run, and more than one empty
        // line would remain.
        QTest::newRow("at most one empty line") << u"a\n\n\n\n \n\t\nb"_s << u"a\n\nb"_s;
        QTest::newRow("a lone CR inside a line stays") << u"a\rb"_s << u"a\rb"_s;
        QTest::newRow("leading blanks of lines stay") << u"a\n  b"_s << u"a\n  b"_s;
        QTest::newRow("both ends trimmed") << u"\n\n  a  \n\n"_s << u"a"_s;
        QTest::newRow("unicode spaces at line ends") << u"x\u00A0\u3000\ny\u2028"_s << u"x\ny"_s;
        QTest::newRow("only white space") << u" \r\n\t "_s << QString();
    }
    void tidy()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(tidyMailText(text), expected);
        QCOMPARE(patterns::tidy(text), expected);
    }

    void readable_data()
    {
        QTest::addColumn<QString>("bodyText");
        QTest::addColumn<QString>("bodyHtml");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text body wins")
            << u"Hello  \r\n\r\n\r\nthere"_s << u"<p>HTML</p>"_s << u"Hello\n\nthere"_s;
        QTest::newRow("blank text body falls back to the HTML")
            << u" \n\u00A0"_s << u"<p>One</p><p>Two &amp; three</p>"_s << u"One\nTwo & three"_s;
        // Stripping decodes once and leaves "&amp;lt;"; the second decoding turns that into "<".
        // The next row sends the same text in as a text body, where it stops after the first step.
        QTest::newRow("text from HTML is decoded twice") << QString() << u"&amp;amp;lt;"_s << u"<"_s;
        QTest::newRow("text body is decoded once") << u"&amp;amp;lt;"_s << QString() << u"&amp;lt;"_s;
        QTest::newRow("neither") << u"  "_s << u" \n "_s << QString();
    }
    void readable()
    {
        QFETCH(QString, bodyText);
        QFETCH(QString, bodyHtml);
        QFETCH(QString, expected);
        QCOMPARE(readableMailText(bodyText, bodyHtml), expected);
    }

    void linkify_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Segments>("expected");
        // The closing bracket and full stop are cut off the end of the candidate but returned as a
        // span, so joining the spans loses no character of the sentence.
        QTest::newRow("punctuation after the link stays visible")
            << u"See https://example.com/a)."_s
            << Segments { plain(u"See "_s), link(u"https://example.com/a"_s, u"example.com/…"_s),
                   plain(u")."_s) };
        QTest::newRow("punctuation is a span of its own")
            << u"https://x.org). More"_s
            << Segments { link(u"https://x.org"_s, u"x.org"_s), plain(u")."_s), plain(u" More"_s) };
        // With no host the candidate is refused and merges with the plain text around it. A span
        // of its own would show the same text but break the one-span expectation.
        QTest::newRow("a rejected link joins the following text")
            << u"http://:1/ then"_s << Segments { plain(u"http://:1/ then"_s) };
        // The brackets are dropped only when the link between them is accepted; the row with a
        // rejected link in brackets keeps them.
        QTest::newRow("angle brackets disappear")
            << u"Go <https://www.example.com/> now"_s
            << Segments { plain(u"Go "_s), link(u"https://www.example.com/"_s, u"example.com"_s),
                   plain(u" now"_s) };
        QTest::newRow("web prefix without host stays plain")
            << u"x http://. y"_s << Segments { plain(u"x http://. y"_s) };
        QTest::newRow("mail link shows the address")
            << u"mailto:ann@example.com."_s
            << Segments { link(u"mailto:ann@example.com"_s, u"ann@example.com"_s), plain(u"."_s) };
        QTest::newRow("no links is one plain span") << u"plain text"_s << Segments { plain(u"plain text"_s) };
        QTest::newRow("empty text has no spans") << QString() << Segments {};
        QTest::newRow("upper-case scheme, host in lower case")
            << u"HTTPS://WWW.Example.COM?q=1"_s
            << Segments { link(u"HTTPS://WWW.Example.COM?q=1"_s, u"example.com/…"_s) };
        QTest::newRow("one-character path has no ellipsis")
            << u"http://example.com/"_s << Segments { link(u"http://example.com/"_s, u"example.com"_s) };
        QTest::newRow("only one www. goes")
            << u"https://www.www.example.com"_s
            << Segments { link(u"https://www.www.example.com"_s, u"www.example.com"_s) };
        QTest::newRow("no-break space ends a link")
            << u"https://example.com\u00A0next"_s
            << Segments { link(u"https://example.com"_s, u"example.com"_s), plain(u"\u00A0next"_s) };
        QTest::newRow("double quote ends a link")
            << u"\"https://example.com/x\""_s
            << Segments { plain(u"\""_s), link(u"https://example.com/x"_s, u"example.com/…"_s),
                   plain(u"\""_s) };
        QTest::newRow("long s does not spell https")
            << u"http\u017F://example.com"_s << Segments { plain(u"http\u017F://example.com"_s) };
        // The label is built from the part after the @, which is the host a browser would connect
        // to; the bank name before it is mere user info.
        QTest::newRow("user info does not hide the host")
            << u"https://bank.example@evil.example/login"_s
            << Segments { link(u"https://bank.example@evil.example/login"_s, u"evil.example/…"_s) };
        QTest::newRow("unparsable port stays plain, later link still found")
            << u"http://example.com:x/ and https://ok.example]"_s
            << Segments { plain(u"http://example.com:x/ and "_s),
                   link(u"https://ok.example"_s, u"ok.example"_s), plain(u"]"_s) };
        QTest::newRow("rejected link inside brackets stays with them")
            << u"<http://:80/>"_s << Segments { plain(u"<http://:80/>"_s) };
        // The comma keeps both addresses in one candidate. Everything up to the @ is then read as
        // user info, which leaves c.d as the host and label.
        QTest::newRow("a comma does not end a link")
            << u"a https://x.org,mailto:b@c.d!"_s
            << Segments { plain(u"a "_s), link(u"https://x.org,mailto:b@c.d"_s, u"c.d"_s), plain(u"!"_s) };
        QTest::newRow("lone surrogate is a link character") << u"https://x.org/"_s + loneLow
                + u" y"_s << Segments { link(u"https://x.org/"_s + loneLow, u"x.org/…"_s), plain(u" y"_s) };
        QTest::newRow("all punctuation is no link")
            << u"https://..."_s << Segments { plain(u"https://..."_s) };
    }
    void linkify()
    {
        QFETCH(QString, text);
        QFETCH(Segments, expected);
        QCOMPARE(show(linkifyMailText(text)), show(expected));
        if (!text.contains(loneLow))
            QCOMPARE(show(patterns::linkify(text)), show(expected)); // PCRE2 refuses ill-formed UTF-16
    }

    // The scanners against the regular expressions, on many small random
    // texts made of the pieces the patterns turn on.
    void matchesTheReferencePatterns()
    {
        // The fixed seed makes each run draw the same texts, so a mismatch can be reproduced.
        // Adding, removing or reordering pieces changes the whole sequence.
        QRandomGenerator random(20240611);
        // References and tags are split into fragments so that whole, broken and overlapping ones
        // arise by chance: "&", "#" and "39;" in a row form an apostrophe. No piece holds a
        // surrogate, so the reference patterns can read every text.
        const QStringList htmlPieces { u"<"_s, u">"_s, u"/"_s, u"script"_s, u"SCRIPT"_s, u"style"_s,
            u"Style"_s, u"br"_s, u"Br"_s, u"p"_s, u"div"_s, u"tr"_s, u"table"_s, u"h1"_s, u"h7"_s, u"li"_s,
            u" "_s, u"\u00A0"_s, u"\n"_s, u"\n\n\n"_s, u"\r"_s, u"&"_s, u"amp;"_s, u"lt;"_s, u"#"_s, u"x"_s,
            u"41"_s, u"39;"_s, u"nbsp;"_s, u";"_s, u"\u017F"_s, u"a"_s, u"&#10;"_s, u"\uFEFF"_s };
        const QStringList linkPieces { u"http"_s, u"HTTPS"_s, u"s"_s, u"://"_s, u"mailto:"_s, u"<"_s, u">"_s,
            u"\""_s, u" "_s, u"\u00A0"_s, u"."_s, u")"_s, u"]"_s, u"a"_s, u"@"_s, u":"_s, u"/"_s, u"?"_s,
            u"#"_s, u"www."_s, u"x.org"_s, u"\u2028"_s, u"["_s, u"%"_s, u"\n"_s };
        for (int i = 0; i < 4000; ++i) {
            const QString html = randomText(random, htmlPieces, 24);
            QCOMPARE(stripHtmlToText(html), patterns::strip(html));
            QCOMPARE(decodeMailEntities(html), patterns::decode(html));
            QCOMPARE(tidyMailText(html), patterns::tidy(html));
            const QString text = randomText(random, linkPieces, 16);
            QCOMPARE(show(linkifyMailText(text)), show(patterns::linkify(text)));
        }
    }

    void hostileInputsStayLinear()
    {
        // Inputs that make backtracking patterns quadratic; the scanners read
        // them once. (No time is asserted; a regression shows as a hang.)
        const QString openers = u"<script>"_s.repeated(200000) + u"<style>"_s.repeated(100000);
        // None of the 300,000 opening tags has a closing one. Searching to the end of the text
        // anew for each of them is what would make this quadratic.
        QCOMPARE(stripHtmlToText(openers), QString());
        const QString brackets = u"<"_s.repeated(500000);
        QCOMPARE(stripHtmlToText(brackets), brackets);
        const QString links = u"https://"_s.repeated(200000);
        // Nothing in these 1.6 million characters ends a candidate, so they must come out as a
        // single span.
        QCOMPARE(linkifyMailText(links).size(), 1);
        const QString references = u"&#"_s.repeated(300000) + u"&amp;"_s.repeated(300000);
        // The 300,000 incomplete references keep their two characters each, and the 300,000
        // escaped ampersands shrink to one each.
        QCOMPARE(decodeMailEntities(references).size(), 600000 + 300000);
        const QString lines = u" \n"_s.repeated(400000);
        QCOMPARE(tidyMailText(lines), QString());
        // Depth costs nothing either: the text is read as a flat stream.
        const QString nested = u"<div>"_s.repeated(100000) + u"deep"_s + u"</div>"_s.repeated(100000);
        QCOMPARE(stripHtmlToText(nested), u"deep"_s);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class lives in this source file, not in a header.
QTEST_GUILESS_MAIN(TestHtmlText)
#include "test_html_text.moc"
