#include "core/html/html_text.h"

#include "core/mail/mail_uri.h"

#include <array>
#include <string_view>

using namespace Qt::StringLiterals;

// The patterns of this module are matched by hand-written scanners that give
// the ECMAScript results (the tests hold each pattern as a regular expression
// and compare). They run in one pass each, so no input can make them
// backtrack, and they treat lone surrogates like any other code unit.

namespace {

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// Whether text at position `at` spells `lower` with ASCII letters in any case.
// (ECMAScript's case-insensitive matching outside Unicode mode never pairs an
// ASCII letter with one beyond ASCII, such as U+017F with "s" or U+212A with
// "k"; a plain PCRE2 caseless match would.)
bool matchesCaseless(QStringView text, qsizetype at, std::u16string_view lower)
{
    if (at < 0 || text.size() - at < qsizetype(lower.size()))
        return false;
    for (std::size_t i = 0; i < lower.size(); ++i) {
        if (asciiLower(text[at + qsizetype(i)].unicode()) != lower[i])
            return false;
    }
    return true;
}

bool matches(QStringView text, qsizetype at, std::u16string_view literal)
{
    return at >= 0 && text.size() - at >= qsizetype(literal.size())
        && text.sliced(at, qsizetype(literal.size()))
        == QStringView(literal.data(), qsizetype(literal.size()));
}

// Collects the output of a replace-all pass; shares the input when nothing matched.
class Rewriter
{
public:
    explicit Rewriter(const QString &input)
        : _input(input)
    {
    }

    // Replaces input[from, to) with the replacement.
    void replace(qsizetype from, qsizetype to, QStringView replacement)
    {
        if (!_changed) {
            _changed = true;
            _output.reserve(_input.size());
        }
        _output.append(QStringView(_input).sliced(_copied, from - _copied));
        _output.append(replacement);
        _copied = to;
    }

    QString finish()
    {
        if (!_changed)
            return _input;
        _output.append(QStringView(_input).sliced(_copied));
        return std::move(_output);
    }

private:
    const QString &_input;
    QString _output;
    qsizetype _copied = 0;
    bool _changed = false;
};

// /&#(x[0-9a-fA-F]+|[0-9]+);/g, each match decoded when it names a character.
QString decodeNumericReferences(const QString &text)
{
    const QStringView view = text;
    Rewriter out(text);
    qsizetype i = view.indexOf(u"&#");
    while (i >= 0) {
        qsizetype j = i + 2;
        const bool hex = j < view.size() && view[j] == u'x';
        if (hex)
            ++j;
        const qsizetype digitsStart = j;
        char32_t value = 0;
        bool tooLarge = false;
        while (j < view.size()) {
            const char16_t c = view[j].unicode();
            int digit;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (hex && c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (hex && c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            else
                break;
            if (!tooLarge) {
                value = value * (hex ? 16 : 10) + char32_t(digit);
                tooLarge = value > 0x10FFFF;
            }
            ++j;
        }
        if (j > digitsStart && j < view.size() && view[j] == u';') {
            // A whole match: decoded when it names a character, else left as written.
            if (!tooLarge && value != 0 && !(value >= 0xD800 && value <= 0xDFFF)) {
                // Not QString::fromUcs4: it reads a leading U+FEFF as a byte-order
                // mark and drops it, where the reference names that character.
                const auto character = QChar::fromUcs4(value);
                out.replace(i, j + 1, QStringView(character).toString());
            }
            i = view.indexOf(u"&#", j + 1);
        } else {
            i = view.indexOf(u"&#", i + 1);
        }
    }
    return out.finish();
}

// The named references, each replaced all over the text in this order:
// &nbsp; &amp; &lt; &gt; &quot; &#39; &apos;. One left-to-right pass gives the
// same result: only "&amp;" produces text that a later step matches, namely
// the "&" it leaves, so that "&" is decoded again with what follows it.
QString decodeNamedReferences(const QString &text)
{
    struct Named
    {
        std::u16string_view name; // after the '&'
        char16_t character;
    };
    static constexpr std::array<Named, 5> afterAmpersand { { { u"lt;", u'<' }, { u"gt;", u'>' },
        { u"quot;", u'"' }, { u"#39;", u'\'' }, { u"apos;", u'\'' } } };

    const QStringView view = text;
    Rewriter out(text);
    qsizetype i = view.indexOf(u'&');
    while (i >= 0) {
        qsizetype end = -1;
        char16_t character = 0;
        if (matches(view, i + 1, u"nbsp;")) {
            end = i + 6;
            character = u' ';
        } else if (matches(view, i + 1, u"amp;")) {
            end = i + 5;
            character = u'&';
            for (const Named &named : afterAmpersand) {
                if (matches(view, end, named.name)) {
                    end += qsizetype(named.name.size());
                    character = named.character;
                    break;
                }
            }
        } else {
            for (const Named &named : afterAmpersand) {
                if (matches(view, i + 1, named.name)) {
                    end = i + 1 + qsizetype(named.name.size());
                    character = named.character;
                    break;
                }
            }
        }
        if (end < 0) {
            i = view.indexOf(u'&', i + 1);
            continue;
        }
        out.replace(i, end, QStringView(&character, 1));
        i = view.indexOf(u'&', end);
    }
    return out.finish();
}

// First position at or after `from` where `lower` (which starts with '<') is
// spelled with ASCII letters in any case, or -1.
qsizetype findCaseless(QStringView text, qsizetype from, std::u16string_view lower)
{
    for (qsizetype i = text.indexOf(u'<', from); i >= 0; i = text.indexOf(u'<', i + 1)) {
        if (matchesCaseless(text, i, lower))
            return i;
    }
    return -1;
}

// /<(script|style)[^>]*>[\s\S]*?<\/\1>/gi removed.
QString removeScriptAndStyle(const QString &text)
{
    static constexpr std::array<std::u16string_view, 2> names { u"script", u"style" };
    static constexpr std::array<std::u16string_view, 2> closers { u"</script>", u"</style>" };
    const QStringView view = text;
    Rewriter out(text);
    // Once the search for an element's closing tag failed, every later one
    // would fail too (it starts further on): this keeps the pass linear.
    std::array<bool, 2> noCloser { false, false };
    qsizetype i = view.indexOf(u'<');
    while (i >= 0) {
        std::size_t which = 0;
        while (which < names.size() && !matchesCaseless(view, i + 1, names[which]))
            ++which;
        if (which == names.size() || noCloser[which]) {
            i = view.indexOf(u'<', i + 1);
            continue;
        }
        const qsizetype openEnd = view.indexOf(u'>', i + 1 + qsizetype(names[which].size()));
        if (openEnd < 0)
            break; // no '>' after this point: no later element can match either
        const qsizetype close = findCaseless(view, openEnd + 1, closers[which]);
        if (close < 0) {
            noCloser[which] = true;
            i = view.indexOf(u'<', i + 1);
            continue;
        }
        const qsizetype end = close + qsizetype(closers[which].size());
        out.replace(i, end, {});
        i = view.indexOf(u'<', end);
    }
    return out.finish();
}

// /<br\s*\/?>/gi to "\n", then /<\/(p|div|tr|table|h[1-6]|li)>/gi to "\n".
// Their matches can never overlap or meet across a replacement ("\n" is in
// neither pattern), so one pass does both.
QString breakLines(const QString &text)
{
    static constexpr std::array<std::u16string_view, 10> blocks { u"p", u"div", u"tr", u"table", u"h1", u"h2",
        u"h3", u"h4", u"h5", u"h6" };
    const QStringView view = text;
    Rewriter out(text);
    static const QString lineFeed = u"\n"_s;
    qsizetype i = view.indexOf(u'<');
    while (i >= 0) {
        qsizetype end = -1;
        if (matchesCaseless(view, i + 1, u"br")) {
            qsizetype j = i + 3;
            while (j < view.size() && isMailWhiteSpace(view[j].unicode()))
                ++j;
            if (j < view.size() && view[j] == u'/')
                ++j;
            if (j < view.size() && view[j] == u'>')
                end = j + 1;
        } else if (i + 1 < view.size() && view[i + 1] == u'/') {
            const qsizetype gt = i + 2 < view.size() ? view.indexOf(u'>', i + 2) : -1;
            if (gt > i + 2 && gt - (i + 2) <= 5) {
                const QStringView name = view.sliced(i + 2, gt - (i + 2));
                bool block = matchesCaseless(name, 0, u"li") && name.size() == 2;
                for (std::u16string_view candidate : blocks) {
                    if (name.size() == qsizetype(candidate.size()) && matchesCaseless(name, 0, candidate))
                        block = true;
                }
                if (block)
                    end = gt + 1;
            }
        }
        if (end < 0) {
            i = view.indexOf(u'<', i + 1);
            continue;
        }
        out.replace(i, end, lineFeed);
        i = view.indexOf(u'<', end);
    }
    return out.finish();
}

// /<[^>]+>/g removed.
QString removeTags(const QString &text)
{
    const QStringView view = text;
    Rewriter out(text);
    qsizetype i = view.indexOf(u'<');
    while (i >= 0) {
        if (i + 1 < view.size() && view[i + 1] == u'>') {
            i = view.indexOf(u'<', i + 1);
            continue;
        }
        const qsizetype gt = view.indexOf(u'>', i + 1);
        if (gt < 0)
            break; // no '>' after: nothing later matches either
        out.replace(i, gt + 1, {});
        i = view.indexOf(u'<', gt + 1);
    }
    return out.finish();
}

// /\n{3,}/g to "\n\n" over the text trimmed at both ends.
QString collapseBlankLinesAndTrim(const QString &text)
{
    const QStringView trimmed = trimMailWhiteSpace(text);
    QString out;
    qsizetype i = trimmed.indexOf(u"\n\n\n");
    if (i < 0)
        return trimmed.size() == text.size() ? text : trimmed.toString();
    out.reserve(trimmed.size());
    qsizetype copied = 0;
    while (i >= 0) {
        qsizetype end = i + 3;
        while (end < trimmed.size() && trimmed[end] == u'\n')
            ++end;
        out.append(trimmed.sliced(copied, i - copied));
        out.append(u"\n\n");
        copied = end;
        i = trimmed.indexOf(u"\n\n\n", end);
    }
    out.append(trimmed.sliced(copied));
    return out;
}

} // namespace

QString decodeMailEntities(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    return decodeNamedReferences(decodeNumericReferences(text));
}

QString stripHtmlToText(const QString &html)
{
    QString text = removeScriptAndStyle(html);
    text = breakLines(text);
    text = removeTags(text);
    text = decodeMailEntities(text);
    return collapseBlankLinesAndTrim(text);
}

QString tidyMailText(const QString &text)
{
    // CR LF becomes LF and every line loses its trailing white space (which
    // includes a CR before LF), so splitting at LF and trimming each line does both.
    const QStringView view = text;
    QString joined;
    joined.reserve(text.size());
    qsizetype start = 0;
    while (true) {
        const qsizetype lineFeed = view.indexOf(u'\n', start);
        const qsizetype end = lineFeed < 0 ? view.size() : lineFeed;
        qsizetype trimmedEnd = end;
        while (trimmedEnd > start && isMailWhiteSpace(view[trimmedEnd - 1].unicode()))
            --trimmedEnd;
        joined.append(view.sliced(start, trimmedEnd - start));
        if (lineFeed < 0)
            break;
        joined.append(u'\n');
        start = lineFeed + 1;
    }
    return collapseBlankLinesAndTrim(joined);
}

QString readableMailText(const QString &bodyText, const QString &bodyHtml)
{
    const bool hasHtml = !trimMailWhiteSpace(bodyHtml).isEmpty();
    QString source;
    if (!trimMailWhiteSpace(bodyText).isEmpty())
        source = bodyText;
    else if (hasHtml)
        source = stripHtmlToText(bodyHtml);
    return decodeMailEntities(tidyMailText(source));
}

// ---- Links in text ----------------------------------------------------------

namespace {

// `[^\s<>"]` of the link pattern, with ECMAScript's `\s`.
bool isLinkCharacter(char16_t c)
{
    return !isMailWhiteSpace(c) && c != u'<' && c != u'>' && c != u'"';
}

// Length of "http://", "https://" or "mailto:" (any letter case) at `at`, or 0.
qsizetype linkPrefixAt(QStringView text, qsizetype at)
{
    if (matchesCaseless(text, at, u"http")) {
        qsizetype j = at + 4;
        if (j < text.size() && asciiLower(text[j].unicode()) == u's' && matches(text, j + 1, u"://"))
            return 8;
        return matches(text, j, u"://") ? 7 : 0;
    }
    return matchesCaseless(text, at, u"mailto:") ? 7 : 0;
}

struct LinkMatch
{
    qsizetype start = -1; // the whole match, with the angle brackets
    qsizetype end = -1;
    qsizetype linkStart = -1; // group 1
    qsizetype linkEnd = -1;
};

// The next match of /<?((?:https?:\/\/|mailto:)[^\s<>"]+)>?/gi at or after `from`.
LinkMatch nextLink(QStringView text, qsizetype from)
{
    for (qsizetype p = from; p < text.size(); ++p) {
        const char16_t c = text[p].unicode();
        if (c != u'<' && c != u'h' && c != u'H' && c != u'm' && c != u'M')
            continue;
        const qsizetype linkStart = c == u'<' ? p + 1 : p;
        const qsizetype prefix = linkPrefixAt(text, linkStart);
        if (prefix == 0)
            continue;
        qsizetype end = linkStart + prefix;
        while (end < text.size() && isLinkCharacter(text[end].unicode()))
            ++end;
        if (end == linkStart + prefix)
            continue; // at least one character must follow the prefix
        LinkMatch match { p, end, linkStart, end };
        if (end < text.size() && text[end] == u'>')
            match.end = end + 1;
        return match;
    }
    return {};
}

// Length of the run of /[.,;:!?)\]]+$/ at the end of the candidate. (The
// candidate holds no line feed, so `$` and PCRE2's "$ or before a final
// newline" agree here.)
qsizetype trailingPunctuationLength(QStringView candidate)
{
    qsizetype length = 0;
    while (length < candidate.size()) {
        switch (candidate[candidate.size() - 1 - length].unicode()) {
        case u'.':
        case u',':
        case u';':
        case u':':
        case u'!':
        case u'?':
        case u')':
        case u']':
            ++length;
            continue;
        default:
            break;
        }
        break;
    }
    return length;
}

QString chipLabel(const MailUri &uri)
{
    if (uri.scheme.compare(u"mailto", Qt::CaseInsensitive) == 0)
        return uri.path;
    QString host = uri.host;
    for (QChar &c : host) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    if (host.startsWith(u"www."))
        host.remove(0, 4);
    if (uri.path.size() >= 2 || uri.hasQuery)
        host += u"/…"_s;
    return host;
}

} // namespace

QString mailLinkChipLabel(const QString &uriText)
{
    const std::optional<MailUri> uri = parseMailUri(uriText);
    return uri ? chipLabel(*uri) : QString();
}

QList<MailTextSegment> linkifyMailText(const QString &text)
{
    QList<MailTextSegment> segments;
    const QStringView view = text;
    qsizetype cursor = 0;
    const auto addPlain = [&](QStringView plain) {
        if (!plain.isEmpty())
            segments.append(MailTextSegment { plain.toString(), false, {} });
    };
    for (LinkMatch match = nextLink(view, 0); match.start >= 0; match = nextLink(view, match.end)) {
        const QStringView candidate = view.sliced(match.linkStart, match.linkEnd - match.linkStart);
        const qsizetype punctuation = trailingPunctuationLength(candidate);
        const QStringView link = candidate.first(candidate.size() - punctuation);
        const std::optional<MailUri> uri = parseMailUri(link);
        if (!uri || !isAllowedMailLink(link))
            continue; // stays in the text: the cursor does not move
        if (cursor < match.start)
            addPlain(view.sliced(cursor, match.start - cursor));
        segments.append(MailTextSegment { link.toString(), true, chipLabel(*uri) });
        addPlain(candidate.last(punctuation));
        cursor = match.end;
    }
    addPlain(view.sliced(cursor));
    return segments;
}
