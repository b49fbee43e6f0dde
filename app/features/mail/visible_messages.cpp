/*
 * Turns the loaded messages into the rows a mail list shows. visibleMessages first tests each
 * message against the filter and keeps the positions of those that pass, then builds sort keys for
 * these positions and copies the messages out in key order. mentionsOwnMailbox serves the mentions
 * test. Nothing is stored between calls, and the input list is left as it is.
 */
#include "visible_messages.h"

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

// A message without an account address counts as no mention. The search is a plain substring match
// in lower case over subject and snippet, not the body.
bool mentionsOwnMailbox(const MessageListItem &item)
{
    const QString ownAddress = item.accountEmail.value_or(QString()).toLower();
    if (ownAddress.isEmpty())
        return false;
    const QString ownName = ownAddress.section(u'@', 0, 0);
    const QString text = (item.subject + u' ' + item.snippet).toLower();
    if (text.contains(ownAddress))
        return true;
    // With "ann" before the at sign this looks for "@ann". The emptiness test matters because an
    // empty name would leave a lone "@" to search for, which other people's addresses contain too.
    return !ownName.isEmpty() && text.contains(u'@' + ownName);
}

QList<MessageListItem> visibleMessages(const QList<MessageListItem> &messages, const MailListFilter &filter,
                                       const MailSearchMatcher &matches)
{
    // The kept rows by their place in `messages`; each is copied once, at the end.
    QList<qsizetype> kept;
    kept.reserve(messages.size());
    const bool attachmentsOnly = filter.category == u"attachments";
    const bool anyCategory = filter.category == u"all" || attachmentsOnly;
    const bool byAccount = filter.unified && !filter.accountFilter.isEmpty();
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const MessageListItem &item = messages[i];
        if (attachmentsOnly && !item.hasAttachments)
            continue;
        // A message without an account id compares as an empty text, which cannot equal the filter
        // because byAccount requires a non-empty one.
        if (byAccount && (item.accountId ? QStringView(*item.accountId) : QStringView()) != filter.accountFilter)
            continue;
        if (!anyCategory && item.category != filter.category)
            continue;
        if (filter.unreadOnly && item.isRead)
            continue;
        if (filter.mentionsOnly && !mentionsOwnMailbox(item))
            continue;
        if (matches && !matches(item, filter.query))
            continue;
        kept.append(i);
    }

    // Every order is stable: rows that compare equal keep their load order.
    // Keys are computed once per row, not once per comparison.
    const auto collect = [&](const auto &order) {
        QList<MessageListItem> result;
        result.reserve(order.size());
        for (const auto &entry : order)
            result.append(messages[entry.second]);
        return result;
    };
    switch (filter.sort) {
    case MailSort::Newest:
    case MailSort::Oldest: {
        const bool newest = filter.sort == MailSort::Newest;
        std::vector<std::pair<qint64, qsizetype>> keys;
        keys.reserve(kept.size());
        for (const qsizetype i : std::as_const(kept)) {
            // A message without a date gets key 0, the start of 1970, so it sorts as older than
            // later dates.
            const qint64 millis = messages[i].sentAt ? messages[i].sentAt->toMSecsSinceEpoch() : qint64(0);
            // Times 1000 and 2000 become -1001 and -2001, so the later one comes first in
            // ascending order.
            keys.emplace_back(newest ? ~millis : millis, i); // ~ reverses without overflow
        }
        // Ties are broken by load order, so plain pair order is the stable one.
        if (!std::is_sorted(keys.begin(), keys.end()))
            std::sort(keys.begin(), keys.end());
        return collect(keys);
    }
    case MailSort::Sender:
    case MailSort::Subject: {
        const bool bySender = filter.sort == MailSort::Sender;
        std::vector<std::pair<QString, qsizetype>> keys;
        keys.reserve(kept.size());
        for (const qsizetype i : std::as_const(kept))
            keys.emplace_back((bySender ? messages[i].fromAddress : messages[i].subject).toLower(), i);
        std::sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) {
            const int order = QStringView(a.first).compare(QStringView(b.first), Qt::CaseSensitive);
            return order != 0 ? order < 0 : a.second < b.second;
        });
        return collect(keys);
    }
    }
    // Reached when filter.sort holds none of the four values above. The positions in kept are
    // ascending, so this is the load order.
    QList<MessageListItem> inLoadOrder;
    inLoadOrder.reserve(kept.size());
    for (const qsizetype i : std::as_const(kept))
        inLoadOrder.append(messages[i]);
    return inLoadOrder;
}
