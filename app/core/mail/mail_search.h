#pragma once

// The search box's matching rule. A query is cut into terms: a quoted phrase,
// optionally led by a lower-case field prefix and a colon (from:"john smith"),
// or a run of non-blank characters. Terms are lower-cased and compared
// case-insensitively; every term must hold for a message to match.
//
//   from:V     the sender text (display name included) contains V
//   subject:V  the subject contains V
//   account:V  the mailbox address contains V
//   is:unread, is:read, has:attachment, has:attachments
//   anything else: sender, subject, snippet and mailbox address, joined with
//   blanks, contain the whole term (so "has:pdf" looks for that text).
// A term with an empty value ("from:") constrains nothing; an empty query
// matches everything.

#include "core/network/mail_models.h"

#include <QList>
#include <QString>
#include <QStringView>

struct MailSearchTerm
{
    enum class Kind { From, Subject, Account, Unread, Read, HasAttachments, Text };
    Kind kind = Kind::Text;
    QString value; // lower-cased; for Text the whole term, field and colon included

    friend bool operator==(const MailSearchTerm &, const MailSearchTerm &) = default;
};

struct MailSearchQuery
{
    QList<MailSearchTerm> terms; // the terms that constrain something, in query order

    friend bool operator==(const MailSearchQuery &, const MailSearchQuery &) = default;
};

// The query's terms, as the search rule reads them.
MailSearchQuery parseMailSearchQuery(QStringView query);

// The raw terms of a query: the pieces cut out of the trimmed query, before
// quotes are removed and before lower-casing.
QList<QStringView> mailSearchTermTexts(QStringView query);

// The pattern whose matches those are: (?:[a-z]+:)?"[^"]+"|\S+ with ECMAScript's
// \S, spelled for QRegularExpression. mailSearchTermTexts cuts in one pass.
QString mailSearchTermPattern();

bool matchesMailSearch(const MessageListItem &item, const MailSearchQuery &query);

// The texts a query looks at, lower-cased: a list can keep them per row and
// match each new query without lower-casing every row again.
struct MailSearchTexts
{
    QString from;
    QString subject;
    QString snippet;
    QString account; // "" when the row has no mailbox address

    friend bool operator==(const MailSearchTexts &, const MailSearchTexts &) = default;
};

MailSearchTexts mailSearchTexts(const MessageListItem &item);

// The lowered texts joined as the rule joins them for a term of plain text:
// sender, subject, snippet and mailbox address with a blank between each. Any
// value a query term looks for in a row lies within this line.
QString mailSearchLine(const MailSearchTexts &lowered);

// The same rule as above, over the row's texts lowered by mailSearchTexts;
// `lowered` must belong to `item` (the flags are read from the item).
bool matchesMailSearch(const MessageListItem &item, const MailSearchTexts &lowered, const MailSearchQuery &query);

// The same for a query text; the last query parsed on this thread is reused,
// so filtering a whole list parses it once.
bool matchesMailSearch(const MessageListItem &item, QStringView query);
