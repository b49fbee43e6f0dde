#pragma once

#include "core/mail/mail_display.h"
#include "core/network/mail_models.h"
#include "core/lists/keyed_list_model.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

struct MessageListItemKey
{
    QString operator()(const MessageListItem &item) const { return item.id; }
};

// The rows the message list shows, with the labels each row draws. Updates
// are minimal (see KeyedListModel), so the view keeps its delegates,
// selection and scroll position across refreshes.
class MessageListModel : public KeyedListModel<MessageListItem, MessageListItemKey>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the workspace state")
    // Whether rows carry their day heading; without, dayLabel is "". (The
    // list keeps one section role: switching a ListView's section role while
    // it has model changes pending crashes Qt 6.4.)
    Q_PROPERTY(bool dayGroups READ dayGroups WRITE setDayGroups NOTIFY dayGroupsChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1, // message id
        FromAddressRole,           // sender as the service gives it
        SubjectRole,               // subject line
        SnippetRole,               // preview of the body as given
        IsReadRole,                // read or not
        SentAtRole,                // QDateTime, invalid when unknown
        AccountIdRole,             // mailbox id, "" when unknown
        AccountEmailRole,          // mailbox address, "" when unknown
        HasAttachmentsRole,        // has attachments
        CategoryRole,              // category key
        SenderNameRole,            // the sender's display name
        ListTimeRole,              // the short time label
        DayLabelRole,              // the day heading this row belongs under ("" without day groups)
        SnippetTextRole,           // the snippet on one line ("" when blank)
        CategoryTitleRole,         // the category tag's label ("" without a category)
        CategoryIconRole,          // the category's icon name
        MailboxTitleRole,          // the mailbox tag's label ("" without a mailbox)
    };
    Q_ENUM(Role)

    explicit MessageListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<MessageListItem> &items() const { return _rows; }
    // The row of a message id, or -1.
    Q_INVOKABLE int rowOf(const QString &id) const;

    // Brings the model to the new rows with as few changes as it can.
    void setItems(const QList<MessageListItem> &items);

    // The language and clock of the labels; the time labels follow the clock
    // only when refreshed (the view does so every minute).
    void setLanguage(const QString &language);
    bool dayGroups() const { return _dayGroups; }
    void setDayGroups(bool on);
    const QString &language() const { return _time.language; }
    Q_INVOKABLE void refreshTimeLabels();
    // Only for tests: a fixed clock and zone.
    void setTimeContext(const TimeLabelContext &context);

signals:
    void dayGroupsChanged();

private:
    TimeLabelContext _time;
    bool _dayGroups = true;
    bool _fixedTime = false;
};

// The snippet as a row shows it: every run of white space one blank, trimmed.
QString snippetLine(const QString &snippet);
