#include "visible_messages.h"

#include <algorithm>

using namespace Qt::StringLiterals;

bool mentionsOwnMailbox(const MessageListItem &item)
{
    const QString ownAddress = item.accountEmail.value_or(QString()).toLower();
    if (ownAddress.isEmpty())
        return false;
    const QString ownName = ownAddress.section(u'@', 0, 0);
    const QString text = (item.subject + u' ' + item.snippet).toLower();
    if (text.contains(ownAddress))
        return true;
    return !ownName.isEmpty() && text.contains(u'@' + ownName);
}

QList<MessageListItem> visibleMessages(const QList<MessageListItem> &messages, const MailListFilter &filter,
                                       const MailSearchMatcher &matches)
{
    QList<MessageListItem> kept;
    kept.reserve(messages.size());
    const bool attachmentsOnly = filter.category == u"attachments";
    const bool anyCategory = filter.category == u"all" || attachmentsOnly;
    for (const MessageListItem &item : messages) {
        if (attachmentsOnly && !item.hasAttachments)
            continue;
        if (filter.unified && !filter.accountFilter.isEmpty() && item.accountId.value_or(QString()) != filter.accountFilter)
            continue;
        if (!anyCategory && item.category != filter.category)
            continue;
        if (filter.unreadOnly && item.isRead)
            continue;
        if (filter.mentionsOnly && !mentionsOwnMailbox(item))
            continue;
        if (matches && !matches(item, filter.query))
            continue;
        kept.append(item);
    }

    const auto millis = [](const MessageListItem &item) {
        return item.sentAt ? item.sentAt->toMSecsSinceEpoch() : qint64(0);
    };
    switch (filter.sort) {
    case MailSort::Newest:
        std::sort(kept.begin(), kept.end(), [&](const auto &a, const auto &b) { return millis(a) > millis(b); });
        break;
    case MailSort::Oldest:
        std::sort(kept.begin(), kept.end(), [&](const auto &a, const auto &b) { return millis(a) < millis(b); });
        break;
    case MailSort::Sender:
    case MailSort::Subject: {
        // Lower-case once per row, not once per comparison.
        const bool bySender = filter.sort == MailSort::Sender;
        QList<std::pair<QString, qsizetype>> keys;
        keys.reserve(kept.size());
        for (qsizetype i = 0; i < kept.size(); ++i)
            keys.append({(bySender ? kept[i].fromAddress : kept[i].subject).toLower(), i});
        std::sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) {
            return QStringView(a.first).compare(QStringView(b.first), Qt::CaseSensitive) < 0;
        });
        QList<MessageListItem> sorted;
        sorted.reserve(kept.size());
        for (const auto &[key, index] : keys)
            sorted.append(kept[index]);
        kept = std::move(sorted);
        break;
    }
    }
    return kept;
}
