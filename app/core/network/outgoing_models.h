#pragma once

// The outgoing queue: messages the user sent through the service, with their
// delivery state. Parsing follows the same all-or-nothing rule as mail_models.

#include "core/network/mail_models.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct OutgoingAttachment
{
    QString filename;
    qint64 sizeBytes = 0;

    static OutgoingAttachment fromJson(const Json &json);
    friend bool operator==(const OutgoingAttachment &, const OutgoingAttachment &) = default;
};

struct OutgoingMessage
{
    QString id;
    QString subject;
    QString bodyText;
    // "sent", "failed" and "uncertain" are told apart; anything else,
    // "sending" included, is still pending.
    QString state = QStringLiteral("sending");
    QStringList to;
    std::optional<QDateTime> createdAt;
    QList<OutgoingAttachment> attachments;

    static OutgoingMessage fromJson(const Json &json);
    friend bool operator==(const OutgoingMessage &, const OutgoingMessage &) = default;
};

struct OutgoingPage
{
    QList<OutgoingMessage> items;
    std::optional<QString> nextCursor; // absent on the last page

    static OutgoingPage fromJson(const Json &json);
    friend bool operator==(const OutgoingPage &, const OutgoingPage &) = default;
};
