#pragma once

#include <QObject>
#include <QString>

// A mailbox offered in a choice (the From drop-down, the account filter).
// Each property is a role of the lists that offer it.
struct AccountChoice
{
    Q_GADGET
    Q_PROPERTY(QString accountId MEMBER accountId)
    Q_PROPERTY(QString email MEMBER email)

public:
    QString accountId;
    QString email;

    struct KeyOf
    {
        const QString &operator()(const AccountChoice &choice) const { return choice.accountId; }
    };
    bool operator==(const AccountChoice &) const = default;
};
