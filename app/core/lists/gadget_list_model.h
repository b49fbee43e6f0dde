#pragma once

#include "core/lists/keyed_list_model.h"

#include <QByteArray>
#include <QHash>
#include <QMetaProperty>
#include <QVariant>

// A list model whose rows are gadgets (Q_GADGET structs with a Q_PROPERTY per
// field): every property is a role of the same name, so a QML delegate reads
// the row through `required property` declarations and a renamed field fails
// loudly in QML instead of reading undefined. The row type documents its
// roles. Rows are matched by Row::listKey() so that a new list changes the
// view as little as it can (see KeyedListModel); Row needs operator==.
template <typename Row> class GadgetListModel : public KeyedListModel<Row, typename Row::KeyOf>
{
    using Base = KeyedListModel<Row, typename Row::KeyOf>;

public:
    using Base::Base;

    void setRows(const QList<Row> &rows) { this->updateRows(rows); }
    const Row &at(qsizetype row) const { return this->_rows.at(row); }
    qsizetype size() const { return this->_rows.size(); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const int property = role - firstRole;
        if (!this->checkIndex(index, QAbstractItemModel::CheckIndexOption::IndexIsValid) || property < 0
            || property >= Row::staticMetaObject.propertyCount())
            return {};
        return Row::staticMetaObject.property(property).readOnGadget(&this->_rows[index.row()]);
    }

    QHash<int, QByteArray> roleNames() const override
    {
        QHash<int, QByteArray> names;
        for (int i = 0; i < Row::staticMetaObject.propertyCount(); ++i)
            names.insert(firstRole + i, Row::staticMetaObject.property(i).name());
        return names;
    }

private:
    static constexpr int firstRole = Qt::UserRole + 1;
};
