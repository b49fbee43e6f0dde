#pragma once

#include "core/network/mail_models.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>

enum class MailSort { Newest, Oldest, Sender, Subject };

// The list's filter, search and sort choices.
struct MailListFilter
{
    bool unified = true;
    QString accountFilter;          // "" = all accounts (unified inbox only)
    QString category = QStringLiteral("all");
    bool unreadOnly = false;
    bool mentionsOnly = false;
    QString query;
    MailSort sort = MailSort::Newest;
};

using MailSearchMatcher = std::function<bool(const MessageListItem &, const QString &query)>;

// The rows the list shows: the loaded rows that pass every filter, sorted.
// Undated rows count as the start of 1970; texts compare by UTF-16 code unit
// after lower-casing. Rows that compare equal keep their order in `messages`.
QList<MessageListItem> visibleMessages(const QList<MessageListItem> &messages, const MailListFilter &filter,
                                       const MailSearchMatcher &matches);

// The same with a matcher that is told the place of each row in `messages`
// (it already knows the query), for callers that keep per-row search data.
using MailRowMatcher = std::function<bool(qsizetype row)>;
QList<MessageListItem> visibleMessages(const QList<MessageListItem> &messages, const MailListFilter &filter,
                                       const MailRowMatcher &matches);

// A sender or subject as the sender and subject orders compare it: lower-cased
// by QString::toLower, with its first sixteen code units packed in four
// integers (missing units count as zero), which decide most comparisons.
struct MailSortText
{
    QString lowered;
    std::array<quint64, 4> packed{};
};
MailSortText mailSortText(const QString &text);

// The same again, for callers that also keep each row's sort text: for the
// sender and subject orders, `sortTextOf(row)` must give mailSortText of that
// row's sender (Sender order) or subject (Subject order), and what it gives
// must stay in place until the call returns. The order is the one the
// overloads above give.
using MailSortTextOf = std::function<const MailSortText &(qsizetype row)>;
QList<MessageListItem> visibleMessages(const QList<MessageListItem> &messages, const MailListFilter &filter,
                                       const MailRowMatcher &matches, const MailSortTextOf &sortTextOf);

// Whether a row passes every choice of the filter but the search.
bool passesListFilter(const MessageListItem &item, const MailListFilter &filter);

// Whether a row mentions its own mailbox: its address, or "@" + the address's
// local part, in the subject or snippet (case-insensitive).
bool mentionsOwnMailbox(const MessageListItem &item);
