#pragma once

// What a reader looks for in a message: a one-time verification code, a money
// amount and the web links of the text; the category keys of the service
// turned into a title, an icon and a colour; and the mail-flow analytics
// computed from loaded messages, with the dashboard's derived figures and
// sentences. All functions are pure: "now" and the UTC offset are parameters.
// Positions and windows count UTF-16 code units.

#include "core/network/mail_models.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <optional>

// The patterns, with the semantics they were written in (ECMAScript: \s is
// Unicode white space, \d and \w are ASCII, case-insensitive matching folds
// ASCII letters only with ASCII, $ is the very end), spelled for
// QRegularExpression (PCRE2) and compiled without any option.
namespace mail_patterns {

// A keyword near which a code is looked for:
// (code|код|otp|pin|verification|подтвержд|одноразов|парол|passcode|security),
// case-insensitive, also inside longer words.
QString codeContext();

// A code candidate: (?<![\w/.-])(\d{3}[- ]?\d{3}|\d{4,8})(?![\w/-]|\.\d)
QString codeCandidate();

// A money amount, case-insensitive, group 1:
// ((?:[$€£]|US\$)\s?\d[\d\s ]*(?:[.,]\d{1,2})?|\d[\d\s ]*(?:[.,]\d{1,2})?\s?(?:₽|руб\.?|RUB|USD|EUR|€|\$|£))
QString amount();

// A web link: https?://[^\s<>"\)\]]+, case-insensitive.
QString link();

} // namespace mail_patterns

// One-pass scans that evaluate the code keyword, amount and link patterns
// several times faster than the regular-expression engine, and in linear time
// whatever the input; each finds what its pattern finds, as the tests check
// against the patterns. Spans are UTF-16 positions, end exclusive.
namespace mail_scan {

struct TextSpan
{
    qsizetype start = 0;
    qsizetype end = 0;
    friend bool operator==(const TextSpan &, const TextSpan &) = default;
};

// The first match of the keyword pattern.
std::optional<TextSpan> findCodeKeyword(QStringView text);

// The first match of the amount pattern.
std::optional<TextSpan> findAmount(QStringView text);

// Every match of the link pattern, left to right.
QList<TextSpan> findLinks(QStringView text);

} // namespace mail_scan

// The first verification code of a message, as written (with its hyphen or
// blank), near the first keyword or else near the start; none without a keyword.
std::optional<QString> extractVerificationCode(QStringView subject, QStringView text);

// The first money amount of a message, white space runs collapsed to one blank.
std::optional<QString> extractAmount(QStringView subject, QStringView text);

// The distinct web links of a text in order of first appearance, without
// trailing sentence punctuation; texts that do not parse as a URL are left out.
QList<QUrl> extractLinks(QStringView text);

// The text form of a link as extractLinks gives it back.
QString linkText(const QUrl &link);

// How many links of extractLinks have a text form longer than 80 characters.
qsizetype countLongLinks(QStringView text);

// The category mapping; any key outside the table (compared exactly) reads
// as "primary".
QString categoryTitle(QStringView language, QStringView key);
QString categoryIcon(QStringView key); // an icon name of the client's icon set
QColor categoryColor(QStringView key);

// The analytics of a list of messages. Dates are UTC: "today" and the daily
// buckets go by UTC date, the heat map by UTC weekday and hour.
MailAnalytics analyticsFromMessages(const QList<MessageListItem> &messages,
                                    const QDateTime &now = QDateTime::currentDateTimeUtc());

// The record the dashboard shows: without loaded messages the service's
// record (possibly none); otherwise the local record when the service gave
// none, the service's record when it has a heat map, and else the service's
// totals, categories, top senders and daily buckets completed with the local
// week figures, unread categories, noisy senders, mailboxes and heat map.
std::optional<MailAnalytics> effectiveAnalytics(const std::optional<MailAnalytics> &service,
                                                const QList<MessageListItem> &loaded,
                                                const QDateTime &now = QDateTime::currentDateTimeUtc());

// The share of read mail in percent, rounded; 100 without any mail.
qint64 readSharePercent(const MailAnalytics &analytics);

// A category's share of all mail in percent, rounded (of at least one message).
qint64 categorySharePercent(const AnalyticsBucket &category, const MailAnalytics &analytics);

// The current offset of the local time zone from UTC, in seconds.
int localUtcOffsetSeconds();

// The heat map moved to local time: slot i takes the UTC slot i - k
// (wrapping round the week), k the offset in whole hours truncated towards
// zero. Empty unless the heat map has exactly 168 entries.
QList<qint64> localHeatmap(const MailAnalytics &analytics, int utcOffsetSeconds = localUtcOffsetSeconds());

struct HeatSlot
{
    int weekday = 0; // 0 = Monday ... 6 = Sunday
    int hour = 0;    // 0-23
    friend bool operator==(const HeatSlot &, const HeatSlot &) = default;
};

// The local slot with the most mail (the earliest of equal ones); none when
// the heat map is empty or all zero.
std::optional<HeatSlot> peakSlot(const MailAnalytics &analytics, int utcOffsetSeconds = localUtcOffsetSeconds());

// The short weekday names, Monday first.
QStringList weekdayNames(QStringView language);

// "07:00".
QString hourLabel(int hour);

// "Peak: {day}, {hour}", or none without a peak.
std::optional<QString> peakLabel(QStringView language, const MailAnalytics &analytics,
                                 int utcOffsetSeconds = localUtcOffsetSeconds());

// Last week against the week before in percent, rounded half away from zero:
// "+50%", "0%", "−50%" (minus sign U+2212); none when the week before is empty.
std::optional<QString> weekTrendLabel(const MailAnalytics &analytics);

// Generated sentences about the mail flow, in the interface language.
QStringList buildInsights(QStringView language, const MailAnalytics &analytics,
                          int utcOffsetSeconds = localUtcOffsetSeconds());

// The flow chart's texts for a daily bucket label (an ISO date such as
// "2024-03-05"): "05.03" for the tooltip, "5" under the bar, and whether the
// day is a Saturday or Sunday. A label that is not a date is shown as it is
// and counts as a weekday.
QString dayDateLabel(QStringView label);
QString dayOfMonthLabel(QStringView label);
bool isWeekendLabel(QStringView label);
