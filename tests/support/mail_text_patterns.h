#pragma once

// The readable-text functions of core/html_text as the regular expressions
// they were written from. The scanners must give what these patterns give;
// the unit test and the fuzz target both check them against these.
//
// The patterns are ECMAScript, and PCRE2 reads them differently unless they
// are spelled out: ECMAScript `\s` also matches U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF; its
// case-insensitive matching (outside Unicode mode) never pairs ASCII with
// other letters, while a PCRE2 caseless match takes U+017F for "s" and U+212A
// for "k". So `\s` is spelled as a class and letter case as [xX] pairs.
//
// PCRE2 refuses ill-formed UTF-16, so callers skip texts with lone surrogates.

#include "core/html/html_text.h"
#include "core/html/mail_html.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>

namespace MailTextPatterns {

using namespace Qt::StringLiterals;

// ECMAScript `\s` as a PCRE2 class.
inline const QString whiteSpace
    = u"[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
      u"\\x{3000}\\x{FEFF}]"_s;
// The opening of the negated class; callers add further characters and `]`.
inline const QString notWhiteSpaceOpen
    = u"[^\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
      u"\\x{205F}\\x{3000}\\x{FEFF}"_s;

// An ASCII word matched without case, as [xX] pairs.
inline QString caseless(QStringView word)
{
    QString out;
    for (QChar c : word)
        out += c.isLetter() ? u'[' + c.toLower() + c.toUpper() + u']' : QString(c);
    return out;
}

inline QString replaceAll(QString text, const QString &pattern, const QString &replacement)
{
    return text.replace(QRegularExpression(pattern), replacement);
}

// /^\s+|\s+$/g
inline QString trim(const QString &text)
{
    return replaceAll(text, u"^"_s + whiteSpace + u"+|"_s + whiteSpace + u"+\\z"_s, QString());
}

// /&#(x[0-9a-fA-F]+|[0-9]+);/g then the seven named references in order.
inline QString decode(const QString &text)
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
            // QChar, not QString::fromUcs4, which drops a leading U+FEFF as a byte-order mark.
            out += QStringView(QChar::fromUcs4(char32_t(value)));
        } else {
            out += match.captured();
        }
        last = match.capturedEnd();
    }
    out += QStringView(text).sliced(last);
    const std::pair<QString, QString> named[]
        = { { u"&nbsp;"_s, u" "_s }, { u"&amp;"_s, u"&"_s }, { u"&lt;"_s, u"<"_s }, { u"&gt;"_s, u">"_s },
              { u"&quot;"_s, u"\""_s }, { u"&#39;"_s, u"'"_s }, { u"&apos;"_s, u"'"_s } };
    for (const auto &[entity, character] : named)
        out.replace(entity, character);
    return out;
}

inline QString strip(const QString &html)
{
    // /<(script|style)[^>]*>[\s\S]*?<\/\1>/gi, the backreference written out per name.
    QString text = replaceAll(html,
        u"<(?:"_s + caseless(u"script") + u"[^>]*>[\\s\\S]*?</"_s + caseless(u"script") + u">|"_s
            + caseless(u"style") + u"[^>]*>[\\s\\S]*?</"_s + caseless(u"style") + u">)"_s,
        QString());
    text = replaceAll(text, u"<"_s + caseless(u"br") + whiteSpace + u"*/?>"_s, u"\n"_s);
    text = replaceAll(text,
        u"</(?:"_s + caseless(u"p") + u"|"_s + caseless(u"div") + u"|"_s + caseless(u"tr") + u"|"_s
            + caseless(u"table") + u"|[hH][1-6]|"_s + caseless(u"li") + u")>"_s,
        u"\n"_s);
    text = replaceAll(text, u"<[^>]+>"_s, QString());
    text = decode(text);
    text = replaceAll(text, u"\\n{3,}"_s, u"\n\n"_s);
    return trim(text);
}

// A line's trailing white space removed: /\s+$/
inline QString trimLineEnd(const QString &line)
{
    return replaceAll(line, whiteSpace + u"+\\z"_s, QString());
}

inline QString tidy(const QString &text)
{
    QStringList lines = QString(text).replace(u"\r\n"_s, u"\n"_s).split(u'\n');
    for (QString &line : lines)
        line = trimLineEnd(line);
    return trim(replaceAll(lines.join(u'\n'), u"\\n{3,}"_s, u"\n\n"_s));
}

inline QList<MailTextSegment> linkify(const QString &text)
{
    static const QRegularExpression urlInText(u"<?((?:"_s + caseless(u"http") + u"[sS]?://|"_s
        + caseless(u"mailto") + u":)"_s + notWhiteSpaceOpen + u"<>\"]+)>?"_s);
    // `\z`: PCRE2's `$` would also match before a final line feed.
    static const QRegularExpression trailingPunctuation(u"[.,;:!?)\\]]+\\z"_s);
    QList<MailTextSegment> segments;
    qsizetype cursor = 0;
    const auto plain = [&](const QString &part) {
        if (!part.isEmpty())
            segments.append({ part, false, {} });
    };
    for (auto it = urlInText.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString candidate = match.captured(1);
        const auto trailing = trailingPunctuation.match(candidate);
        const QString link = trailing.hasMatch() ? candidate.first(trailing.capturedStart()) : candidate;
        if (!parseMailUri(link) || !isAllowedMailLink(link))
            continue;
        if (cursor < match.capturedStart())
            plain(text.mid(cursor, match.capturedStart() - cursor));
        segments.append({ link, true, mailLinkChipLabel(link) });
        plain(trailing.captured());
        cursor = match.capturedEnd();
    }
    plain(text.mid(cursor));
    return segments;
}

// Segments as one line of text, for comparing and for failure messages.
inline QString show(const QList<MailTextSegment> &segments)
{
    QStringList parts;
    for (const MailTextSegment &segment : segments)
        parts += segment.isLink ? QString(u"[link "_s + segment.text + u" | "_s + segment.label + u"]"_s)
                                : QString(u"["_s + segment.text + u"]"_s);
    return parts.join(u' ');
}

} // namespace MailTextPatterns
