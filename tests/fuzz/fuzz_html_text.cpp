// Feeds arbitrary text to the readable-text functions and compares each with
// its patterns run as regular expressions (ECMAScript semantics spelled out
// for PCRE2). A finding is a crash, a hang (the scanners must stay linear on
// any input), a difference from the patterns, or an output that breaks its
// own promise (trimmed, at most one empty line, no trailing blanks).

#include "core/html_text.h"
#include "core/mail_html.h"

#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void violated(
    const char *what, const QString &input, const QString &got, const QString &expected)
{
    std::fprintf(stderr, "invariant broken: %s\ninput: %s\ngot: %s\nexpected: %s\n", what,
        input.toUtf8().constData(), got.toUtf8().constData(), expected.toUtf8().constData());
    std::abort();
}

const QString ws
    = u"[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
      u"\\x{3000}\\x{FEFF}]"_s;

QString replaced(QString text, const QString &pattern, const QString &replacement)
{
    return text.replace(QRegularExpression(pattern), replacement);
}

QString trimmed(const QString &text)
{
    return replaced(text, u"^"_s + ws + u"+|"_s + ws + u"+\\z"_s, QString());
}

QString decode(const QString &text)
{
    static const QRegularExpression numeric(u"&#(x[0-9a-fA-F]+|[0-9]+);"_s);
    QString out;
    qsizetype last = 0;
    for (auto it = numeric.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        out += QStringView(text).sliced(last, match.capturedStart() - last);
        const QString digits = match.captured(1);
        bool ok = false;
        const qulonglong value
            = digits.startsWith(u'x') ? digits.mid(1).toULongLong(&ok, 16) : digits.toULongLong(&ok);
        if (ok && value != 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
            const char32_t c = char32_t(value);
            out += QString::fromUcs4(&c, 1);
        } else {
            out += match.captured();
        }
        last = match.capturedEnd();
    }
    out += QStringView(text).sliced(last);
    return out.replace(u"&nbsp;"_s, u" "_s)
        .replace(u"&amp;"_s, u"&"_s)
        .replace(u"&lt;"_s, u"<"_s)
        .replace(u"&gt;"_s, u">"_s)
        .replace(u"&quot;"_s, u"\""_s)
        .replace(u"&#39;"_s, u"'"_s)
        .replace(u"&apos;"_s, u"'"_s);
}

QString strip(const QString &html)
{
    QString text = replaced(html,
        u"<(?:[sS][cC][rR][iI][pP][tT][^>]*>[\\s\\S]*?</[sS][cC][rR][iI][pP][tT]>"
        u"|[sS][tT][yY][lL][eE][^>]*>[\\s\\S]*?</[sS][tT][yY][lL][eE]>)"_s,
        QString());
    text = replaced(text, u"<[bB][rR]"_s + ws + u"*/?>"_s, u"\n"_s);
    text = replaced(
        text, u"</(?:[pP]|[dD][iI][vV]|[tT][rR]|[tT][aA][bB][lL][eE]|[hH][1-6]|[lL][iI])>"_s, u"\n"_s);
    text = replaced(text, u"<[^>]+>"_s, QString());
    return trimmed(replaced(decode(text), u"\\n{3,}"_s, u"\n\n"_s));
}

QString tidy(const QString &text)
{
    QStringList lines = QString(text).replace(u"\r\n"_s, u"\n"_s).split(u'\n');
    for (QString &line : lines)
        line = replaced(line, ws + u"+\\z"_s, QString());
    return trimmed(replaced(lines.join(u'\n'), u"\\n{3,}"_s, u"\n\n"_s));
}

QString segmentsOf(const QList<MailTextSegment> &segments)
{
    QString out;
    for (const MailTextSegment &segment : segments)
        out += segment.isLink ? QString(u"[link "_s + segment.text + u"|"_s + segment.label + u"]"_s)
                              : QString(u"["_s + segment.text + u"]"_s);
    return out;
}

QString linkify(const QString &text)
{
    static const QRegularExpression urlInText(
        u"<?((?:[hH][tT][tT][pP][sS]?://|[mM][aA][iI][lL][tT][oO]:)[^\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}"
        u"\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}<>\"]+)>?"_s);
    static const QRegularExpression trailing(u"[.,;:!?)\\]]+\\z"_s);
    QList<MailTextSegment> segments;
    qsizetype cursor = 0;
    const auto plain = [&](const QString &part) {
        if (!part.isEmpty())
            segments.append({ part, false, {} });
    };
    for (auto it = urlInText.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString candidate = match.captured(1);
        const auto punctuation = trailing.match(candidate);
        const QString link
            = punctuation.hasMatch() ? candidate.first(punctuation.capturedStart()) : candidate;
        if (!parseMailUri(link) || !isAllowedMailLink(link))
            continue;
        if (cursor < match.capturedStart())
            plain(text.mid(cursor, match.capturedStart() - cursor));
        segments.append({ link, true, mailLinkChipLabel(link) });
        plain(punctuation.captured());
        cursor = match.capturedEnd();
    }
    plain(text.mid(cursor));
    return segmentsOf(segments);
}

void checkTidy(const QString &input, const QString &result)
{
    if (result != trimmed(result) || result.contains(u"\n\n\n"_s))
        violated("the result is not trimmed or has two empty lines in a row", input, result, QString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const QString decoded = decodeMailEntities(input);
    if (decoded != decode(input))
        violated("decodeMailEntities", input, decoded, decode(input));
    const QString stripped = stripHtmlToText(input);
    if (stripped != strip(input))
        violated("stripHtmlToText", input, stripped, strip(input));
    checkTidy(input, stripped);
    const QString tidied = tidyMailText(input);
    if (tidied != tidy(input))
        violated("tidyMailText", input, tidied, tidy(input));
    checkTidy(input, tidied);
    for (const QString &line : tidied.split(u'\n')) {
        if (line != replaced(line, ws + u"+\\z"_s, QString()))
            violated("a line keeps trailing white space", input, tidied, QString());
    }
    const QString readable = readableMailText(input, input);
    if (readable != decodeMailEntities(tidyMailText(input)) && !trimmed(input).isEmpty())
        violated("readableMailText", input, readable, QString());
    const QString links = segmentsOf(linkifyMailText(input));
    if (links != linkify(input))
        violated("linkifyMailText", input, links, linkify(input));
    return 0;
}
