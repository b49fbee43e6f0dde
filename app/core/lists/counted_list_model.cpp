#include "core/lists/counted_list_model.h"

CountedListModel::CountedListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    connect(this, &QAbstractItemModel::rowsInserted, this, &CountedListModel::_checkCount);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &CountedListModel::_checkCount);
    connect(this, &QAbstractItemModel::modelReset, this, &CountedListModel::_checkCount);
}

void CountedListModel::_checkCount()
{
    // A reset to as many rows as before leaves the count alone.
    const int now = count();
    if (now == _reportedCount)
        return;
    _reportedCount = now;
    emit countChanged();
}
