#include "message_list_model.h"

#include <QHash>
#include <QSet>

MessageListModel::MessageListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_items.size());
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _items.size())
        return {};
    const MessageListItem &item = _items[index.row()];
    switch (role) {
    case IdRole:
        return item.id;
    case FromAddressRole:
        return item.fromAddress;
    case SubjectRole:
        return item.subject;
    case SnippetRole:
        return item.snippet;
    case IsReadRole:
        return item.isRead;
    case SentAtRole:
        return item.sentAt ? QVariant(*item.sentAt) : QVariant(QDateTime());
    case AccountIdRole:
        return item.accountId.value_or(QString());
    case AccountEmailRole:
        return item.accountEmail.value_or(QString());
    case HasAttachmentsRole:
        return item.hasAttachments;
    case CategoryRole:
        return item.category;
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {
        {IdRole, "messageId"},         {FromAddressRole, "fromAddress"}, {SubjectRole, "subject"},
        {SnippetRole, "snippet"},      {IsReadRole, "isRead"},           {SentAtRole, "sentAt"},
        {AccountIdRole, "accountId"},  {AccountEmailRole, "accountEmail"}, {HasAttachmentsRole, "hasAttachments"},
        {CategoryRole, "category"},
    };
}

void MessageListModel::setItems(const QList<MessageListItem> &items)
{
    const int before = count();
    QSet<QString> wanted;
    wanted.reserve(items.size());
    for (const MessageListItem &item : items)
        wanted.insert(item.id);

    // 1. Remove rows that are no longer wanted, in contiguous runs from the end.
    for (qsizetype row = _items.size() - 1; row >= 0;) {
        if (wanted.contains(_items[row].id)) {
            --row;
            continue;
        }
        qsizetype first = row;
        while (first > 0 && !wanted.contains(_items[first - 1].id))
            --first;
        beginRemoveRows({}, int(first), int(row));
        _items.remove(first, row - first + 1);
        endRemoveRows();
        row = first - 1;
    }

    // 2. The remaining rows must keep their relative order for inserts alone to
    //    suffice; a reordering (another sort) is cheaper as one reset.
    QHash<QString, qsizetype> targetIndex;
    targetIndex.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        targetIndex.insert(items[i].id, i);
    for (qsizetype i = 1; i < _items.size(); ++i) {
        if (targetIndex.value(_items[i - 1].id) > targetIndex.value(_items[i].id)) {
            beginResetModel();
            _items = items;
            endResetModel();
            if (count() != before)
                emit countChanged();
            return;
        }
    }

    // 3. What is left is a subsequence of the wanted rows: walk both, insert
    //    each run of new rows where it belongs, report rows whose data changed.
    qsizetype row = 0;
    while (row < items.size()) {
        if (row < _items.size() && _items[row].id == items[row].id) {
            if (!(_items[row] == items[row])) {
                _items[row] = items[row];
                emit dataChanged(index(int(row)), index(int(row)));
            }
            ++row;
            continue;
        }
        // items[row] is new; so is every following row up to the next kept one.
        qsizetype last = row;
        while (last + 1 < items.size() && (row >= _items.size() || items[last + 1].id != _items[row].id))
            ++last;
        beginInsertRows({}, int(row), int(last));
        _items = _items.mid(0, row) + items.mid(row, last - row + 1) + _items.mid(row);
        endInsertRows();
        row = last + 1;
    }
    if (count() != before)
        emit countChanged();
}
