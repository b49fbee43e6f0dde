#pragma once

#include "core/models/mail_models.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The rows the message list shows. Updates are minimal: rows that left are
// removed, new rows inserted, changed rows reported with dataChanged, so the
// view keeps its selection and scroll position across refreshes.
class MessageListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the workspace state")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1, // message id
        FromAddressRole,           // sender as the service gives it
        SubjectRole,               // subject line
        SnippetRole,               // preview of the body
        IsReadRole,                // read or not
        SentAtRole,                // QDateTime, invalid when unknown
        AccountIdRole,             // mailbox id, "" when unknown
        AccountEmailRole,          // mailbox address, "" when unknown
        HasAttachmentsRole,        // has attachments
        CategoryRole,              // category key
    };
    Q_ENUM(Role)

    explicit MessageListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(_items.size()); }
    const QList<MessageListItem> &items() const { return _items; }

    // Brings the model to the new rows with as few changes as it can.
    void setItems(const QList<MessageListItem> &items);

signals:
    void countChanged();

private:
    QList<MessageListItem> _items;
};
