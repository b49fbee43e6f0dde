#pragma once

#include <QAbstractListModel>

// A list model that tells QML how many rows it has: `count` follows every
// insert, removal and reset, so a view can hide a panel or size a chart
// without walking the rows.
class CountedListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit CountedListModel(QObject *parent = nullptr);

    int count() const { return rowCount(); }

signals:
    void countChanged();

private:
    void _checkCount();

    int _reportedCount = 0;
};
