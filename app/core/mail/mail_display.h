#pragma once

// What the interface shows for a sender and a time: display names derived from
// the raw sender text, initials and colour of the avatar disc, and the time
// labels of message lists and headers. Also the text primitives the mail
// modules share, with the semantics their patterns are written in: white
// space as in ECMAScript's \s, and the default Unicode case mappings.
// Every function is pure; the time labels take "now" and the time zone from
// their context. Positions and lengths count UTF-16 code units.

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <optional>

namespace mail_text {

// ECMAScript white space and line terminators (the \s class): the ASCII
// blanks plus U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000 and U+FEFF.
constexpr bool isSpace(char16_t c)
{
    if (c < 0x80)
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029
        || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

constexpr bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The same set as the body of a PCRE2 character class (without brackets), to
// spell \s out inside a pattern; PCRE2's own \s is ASCII-only here.
QString spaceClassBody();

// The text without leading and trailing white space (isSpace).
QStringView trimmed(QStringView text);

// The default (locale-independent) Unicode case mappings, with the full
// mappings and the final-sigma rule: "ß" upper-cases to "SS", "ΣΑΣ"
// lower-cases to "σας". Lone surrogates are kept.
QString lowerCase(QStringView text);
QString upperCase(QStringView text);

// ECMAScript's case-insensitive character canonicalisation outside Unicode
// mode: the full upper-case mapping when it is a single code unit, except
// that a non-ASCII unit never maps onto ASCII ("ſ" stays apart from "s",
// the Kelvin sign from "k").
char16_t canonicalize(char16_t c);

// Every code unit that matches c case-insensitively under that rule, in
// ascending order (for "о": U+041E "О", U+043E "о" and U+1C82, the narrow o).
QString caseVariants(char16_t c);

// A pattern that matches the literal word case-insensitively as ECMAScript
// does without the Unicode flag, for use in a case-sensitive
// QRegularExpression: each letter becomes the class of its caseVariants.
QString caseInsensitiveLiteral(QStringView word);

// The length of the first user-perceived character (extended grapheme cluster).
qsizetype firstGraphemeLength(QStringView text);

// Whether the text holds a code point of the Unicode letter categories (\p{L}).
bool containsLetter(QStringView text);

} // namespace mail_text

// A sender text of the form: display name, optionally in double quotes, then
// the address in angle brackets, matched as the whole text.
struct NamedAddress
{
    QStringView name;    // without the quotes, not trimmed
    QStringView address; // inside the angle brackets, not trimmed
};
std::optional<NamedAddress> matchNamedAddress(QStringView text);

// The rule matchNamedAddress evaluates in one pass, as a pattern:
// ^\s*"?([^"<]*?)"?\s*<([^>]+)>\s*$ (ECMAScript \s, $ at the very end),
// spelled for QRegularExpression.
QString namedAddressPattern();

// The bare address of a sender text, trimmed.
QString senderEmail(QStringView text);

// The name to show for a sender text: the display name when there is one,
// otherwise a name derived from the address.
QString senderName(QStringView text);

// A readable name derived from a bare address: the person's name from the
// local part, or the organisation (or its brand spelling) for machine and
// role senders; the address unchanged when nothing readable is left.
QString nameFromAddress(QStringView address);

// One or two upper-case letters for the avatar disc, or "?".
QString senderInitials(QStringView text);

// One colour of the sender palette, chosen by the address alone (any display
// name and the letter case of the address do not matter).
QColor senderColor(QStringView text);

// The avatar's ink: the sender colour with saturation 0.32 and lightness
// 0.72 (dark theme) or 0.35 (light theme). The disc is this colour at
// opacity 0.18, the initials are drawn in it.
QColor senderAvatarInk(QStringView text, bool darkTheme);

// The word with its first user-perceived character in upper case.
QString capitaliseWord(QStringView word);

// What the time labels depend on besides the time itself.
struct TimeLabelContext
{
    QString language;                   // interface language code ("en", "ru", ...)
    std::optional<bool> use24HourClock; // the platform's choice; none follows the language
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    QDateTime now;                      // the current instant

    // The context of this moment on this machine: the system time zone, the
    // current instant, and the platform's clock setting.
    static TimeLabelContext current(const QString &language);
};

// Whether the year, month and day of both are equal (in their own zones).
bool sameDay(const QDateTime &a, const QDateTime &b);

// The hour and minute in the language's time format and the clock setting.
QString mailTimeOfDay(const TimeLabelContext &context, const QDateTime &time);

// The short label of a list row: the time of day for today, "Yesterday" for
// the day 24 hours ago, month and day for this year, a date with the year
// otherwise; "" without a time.
QString mailListTime(const TimeLabelContext &context, const std::optional<QDateTime> &time);

// The header label: weekday, month and day, then ", " and the time of day;
// "" without a time.
QString mailFullTime(const TimeLabelContext &context, const std::optional<QDateTime> &time);

// The heading of a day in the message list: "Today", "Yesterday", the
// weekday, month and day otherwise (as in the header label); "Earlier"
// without a time.
QString mailDayLabel(const TimeLabelContext &context, const std::optional<QDateTime> &time);

// A size in kibibytes with one decimal, always in KB and with a dot
// ("1.5 KB", "0.0 KB", "2048.0 KB"): how the composer and the outgoing
// list show attachment sizes.
QString kilobyteSizeLabel(qint64 bytes);
