#include "core/messages/visible_messages.h"

#include <QHash>

#include <algorithm>
#include <vector>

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

bool passesListFilter(const MessageListItem &item, const MailListFilter &filter)
{
    const bool attachmentsOnly = filter.category == u"attachments";
    if (attachmentsOnly && !item.hasAttachments)
        return false;
    if (filter.unified && !filter.accountFilter.isEmpty()
        && (item.accountId ? QStringView(*item.accountId) : QStringView()) != filter.accountFilter)
        return false;
    if (!attachmentsOnly && filter.category != u"all" && item.category != filter.category)
        return false;
    if (filter.unreadOnly && item.isRead)
        return false;
    return !filter.mentionsOnly || mentionsOwnMailbox(item);
}

MailSortText mailSortText(const QString &text)
{
    MailSortText result{text.toLower()};
    for (qsizetype unit = 0; unit < 16 && unit < result.lowered.size(); ++unit)
        result.packed[size_t(unit / 4)] |= quint64(result.lowered[unit].unicode()) << (16 * (3 - unit % 4));
    return result;
}

namespace {

// `matches(i)`: whether row i passes the search.
// `sortTextOf`, when set, gives the kept rows' sort texts for the sender and
// subject orders.
template <typename Matches>
QList<MessageListItem> filteredAndSorted(const QList<MessageListItem> &messages, const MailListFilter &filter,
                                         const Matches &matches, const MailSortTextOf &sortTextOf = {})
{
    // The kept rows by their place in `messages`; each is copied once, at the end.
    QList<qsizetype> kept;
    kept.reserve(messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (passesListFilter(messages[i], filter) && matches(i))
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
            const qint64 millis = messages[i].sentAt ? messages[i].sentAt->toMSecsSinceEpoch() : qint64(0);
            keys.emplace_back(newest ? ~millis : millis, i); // ~ reverses without overflow
        }
        // Ties are broken by load order, so plain pair order is the stable one.
        if (!std::is_sorted(keys.begin(), keys.end()))
            std::sort(keys.begin(), keys.end());
        else if (kept.size() == messages.size())
            return messages; // every row, in load order: shared, not copied row by row
        return collect(keys);
    }
    case MailSort::Sender:
    case MailSort::Subject: {
        if (sortTextOf) {
            // The texts are lowered already: sort the rows by text, then by
            // load order. Equal lowered texts tie, as ranks do below.
            struct RowOrder
            {
                std::array<quint64, 4> packed; // a copy, so most comparisons stay in this vector
                const MailSortText *text;
                qsizetype row;
            };
            std::vector<RowOrder> order;
            order.reserve(kept.size());
            for (const qsizetype i : std::as_const(kept)) {
                const MailSortText &text = sortTextOf(i);
                order.push_back({text.packed, &text, i});
            }
            std::sort(order.begin(), order.end(), [](const RowOrder &a, const RowOrder &b) {
                for (size_t at = 0; at < a.packed.size(); ++at) {
                    if (a.packed[at] != b.packed[at])
                        return a.packed[at] < b.packed[at];
                }
                const QString &first = a.text->lowered;
                const QString &second = b.text->lowered;
                if (!first.isSharedWith(second)) {
                    // Past the packed units when both have them all; a
                    // shorter text may have packed zeros, so it is compared whole.
                    const qsizetype from = first.size() >= 16 && second.size() >= 16 ? 16 : 0;
                    const int byText = QStringView(first).sliced(from).compare(QStringView(second).sliced(from),
                                                                               Qt::CaseSensitive);
                    if (byText != 0)
                        return byText < 0;
                }
                return a.row < b.row;
            });
            QList<MessageListItem> result;
            result.reserve(qsizetype(order.size()));
            for (const RowOrder &entry : order)
                result.append(messages[entry.row]);
            return result;
        }
        // Many rows share a text (a sender's rows): lower-case and order each
        // distinct text once, then sort the rows by its rank.
        const bool bySender = filter.sort == MailSort::Sender;
        const auto textOf = [&](qsizetype i) -> const QString & {
            return bySender ? messages[i].fromAddress : messages[i].subject;
        };
        QHash<QString, qsizetype> slotOf;
        slotOf.reserve(kept.size());
        std::vector<QString> lowered; // by slot
        std::vector<std::pair<qsizetype, qsizetype>> keys; // (slot, then rank; row)
        keys.reserve(kept.size());
        for (const qsizetype i : std::as_const(kept)) {
            auto slot = slotOf.constFind(textOf(i));
            if (slot == slotOf.constEnd()) {
                slot = slotOf.insert(textOf(i), qsizetype(lowered.size()));
                lowered.push_back(textOf(i).toLower());
            }
            keys.emplace_back(*slot, i);
        }
        // The first eight code units, packed in two integers, decide most
        // comparisons; the rest of the texts only break ties of those.
        struct TextOrder
        {
            quint64 high = 0;
            quint64 low = 0;
            qsizetype slot = 0;
        };
        std::vector<TextOrder> order(lowered.size());
        for (size_t slot = 0; slot < lowered.size(); ++slot) {
            const QString &text = lowered[slot];
            order[slot].slot = qsizetype(slot);
            for (qsizetype unit = 0; unit < 8 && unit < text.size(); ++unit)
                (unit < 4 ? order[slot].high : order[slot].low) |= quint64(text[unit].unicode()) << (16 * (3 - unit % 4));
        }
        std::sort(order.begin(), order.end(), [&](const TextOrder &a, const TextOrder &b) {
            if (a.high != b.high)
                return a.high < b.high;
            if (a.low != b.low)
                return a.low < b.low;
            return QStringView(lowered[size_t(a.slot)]).compare(QStringView(lowered[size_t(b.slot)]), Qt::CaseSensitive)
                < 0;
        });
        std::vector<qsizetype> bySlotText(order.size());
        for (size_t at = 0; at < order.size(); ++at)
            bySlotText[at] = order[at].slot;
        // Texts that differ only in case lower to one key: they share a rank.
        std::vector<qsizetype> rank(lowered.size());
        for (size_t at = 0; at < bySlotText.size(); ++at) {
            const bool sameAsBefore = at > 0 && lowered[size_t(bySlotText[at])] == lowered[size_t(bySlotText[at - 1])];
            rank[size_t(bySlotText[at])] = sameAsBefore ? rank[size_t(bySlotText[at - 1])] : qsizetype(at);
        }
        for (auto &key : keys)
            key.first = rank[size_t(key.first)];
        // Ties are broken by load order, so plain pair order is the stable one.
        std::sort(keys.begin(), keys.end());
        return collect(keys);
    }
    }
    QList<MessageListItem> inLoadOrder;
    inLoadOrder.reserve(kept.size());
    for (const qsizetype i : std::as_const(kept))
        inLoadOrder.append(messages[i]);
    return inLoadOrder;
}

} // namespace

QList<MessageListItem> visibleMessages(const QList<MessageListItem> &messages, const MailListFilter &filter,
                                       const MailSearchMatcher &matches)
{
    if (!matches)
        return filteredAndSorted(messages, filter, [](qsizetype) { return true; });
    return filteredAndSorted(messages, filter, [&](qsizetype i) { return matches(messages[i], filter.query); });
}

QList<MessageListItem> visibleMessages(const QList<MessageListItem> &messages, const MailListFilter &filter,
                                       const MailRowMatcher &matches)
{
    if (!matches)
        return filteredAndSorted(messages, filter, [](qsizetype) { return true; });
    return filteredAndSorted(messages, filter, [&](qsizetype i) { return matches(i); });
}

QList<MessageListItem> visibleMessages(const QList<MessageListItem> &messages, const MailListFilter &filter,
                                       const MailRowMatcher &matches, const MailSortTextOf &sortTextOf)
{
    if (!matches)
        return filteredAndSorted(messages, filter, [](qsizetype) { return true; }, sortTextOf);
    return filteredAndSorted(messages, filter, [&](qsizetype i) { return matches(i); }, sortTextOf);
}
