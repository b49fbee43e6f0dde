#pragma once

// The records the mail endpoints answer with, and the rules that read them
// from the service's JSON. Every fromJson either returns a whole record or
// throws ParseError; there are no partial records. Keys a record does not know
// are ignored. Dates are UTC instants.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

// A mailbox the service has connected for the user.
struct MailAccount
{
    QString id;
    QString emailAddress;
    QString displayName; // may be empty
    QString provider;    // provider key such as "gmail"; may be empty
    // "ok", "connecting" and "auth_error" are told apart; anything else,
    // "disabled" included, counts as disabled.
    QString status = QStringLiteral("disabled");
    std::optional<QDateTime> lastSyncedAt;
    std::optional<QString> lastSyncError; // absent when there is none

    static MailAccount fromJson(const Json &json);
    // The record as fromJson reads it back (whole, same values).
    Json toJson() const;
    friend bool operator==(const MailAccount &, const MailAccount &) = default;
};

// A folder of one mailbox.
struct MailFolder
{
    QString id;
    QString displayName; // as the mail server names it, in any language
    qint64 unreadCount = 0;

    static MailFolder fromJson(const Json &json);
    Json toJson() const;
    friend bool operator==(const MailFolder &, const MailFolder &) = default;
};

// One row of a message list: a message header without its body.
struct MessageListItem
{
    QString id;
    QString fromAddress; // an address, possibly with a display name
    QString subject;
    QString snippet;
    bool isRead = false; // the one field the workspace updates in place
    std::optional<QDateTime> sentAt;
    std::optional<QString> accountId;
    std::optional<QString> accountEmail;
    bool hasAttachments = false;
    QString category = QStringLiteral("primary");

    static MessageListItem fromJson(const Json &json);
    friend bool operator==(const MessageListItem &, const MessageListItem &) = default;
};

struct MessagePage
{
    QList<MessageListItem> items;
    std::optional<QString> nextCursor; // absent on the last page

    static MessagePage fromJson(const Json &json);
    friend bool operator==(const MessagePage &, const MessagePage &) = default;
};

// An attachment of a received message.
struct MailAttachment
{
    QString id; // for the download endpoint; may be empty
    QString filename = QStringLiteral("attachment");
    QString contentType;
    QString contentId; // the Content-ID inline images refer to
    qint64 sizeBytes = 0;
    bool downloadable = false;

    static MailAttachment fromJson(const Json &json);
    Json toJson() const;
    friend bool operator==(const MailAttachment &, const MailAttachment &) = default;
};

// A whole message.
struct MailMessage
{
    QString id;
    QString accountId;
    QString fromAddress;
    QStringList toAddresses;
    QString subject;
    QString bodyText; // either body may be empty
    QString bodyHtml;
    std::optional<QDateTime> sentAt;
    QList<MailAttachment> attachments;

    static MailMessage fromJson(const Json &json);
    Json toJson() const;
    friend bool operator==(const MailMessage &, const MailMessage &) = default;
};

struct SenderStats
{
    QString label;
    qint64 count = 0;
    qint64 unread = 0;

    static SenderStats fromJson(const Json &json);
    friend bool operator==(const SenderStats &, const SenderStats &) = default;
};

struct AnalyticsBucket
{
    QString label;
    qint64 count = 0;

    static AnalyticsBucket fromJson(const Json &json);
    friend bool operator==(const AnalyticsBucket &, const AnalyticsBucket &) = default;
};

// The service's summary of the user's mail.
struct MailAnalytics
{
    // Number of slots in the arrival heat map: 7 days × 24 hours, UTC.
    static constexpr qsizetype heatmapSlots = 168;

    qint64 total = 0;
    qint64 unread = 0;
    qint64 attachments = 0;
    qint64 today = 0;
    QList<AnalyticsBucket> categories;
    QList<AnalyticsBucket> topSenders;
    QList<AnalyticsBucket> daily;
    qint64 lastWeek = 0;
    qint64 previousWeek = 0;
    QList<AnalyticsBucket> unreadCategories;
    QList<SenderStats> noisySenders;
    QList<SenderStats> accounts;
    QList<qint64> heatmap; // exactly heatmapSlots counts, or empty

    static MailAnalytics fromJson(const Json &json);
    friend bool operator==(const MailAnalytics &, const MailAnalytics &) = default;
};

// A file to upload with a send request.
struct SendAttachment
{
    QString filename; // the file's base name
    QByteArray bytes; // the whole content

    // {"filename", "content_type": "application/octet-stream", "content": padded Base64}
    Json toJson() const;
    friend bool operator==(const SendAttachment &, const SendAttachment &) = default;
};

namespace mail_models {

// A date from one JSON value: a non-empty string in ISO 8601 form (a date,
// optionally a time with a fraction of a second, optionally "Z" or a numeric
// offset). With a zone the instant is taken as given; without one the text is
// local time. Anything else (a non-string, an empty or unparsable text) gives
// nothing. Never throws. The result is in UTC.
std::optional<QDateTime> _parseDate(const Json &value);
std::optional<QDateTime> _parseDate(const QString &text);

// The string elements of a JSON array, in order; other elements are dropped.
// Any value that is not an array gives an empty list. Never throws.
QStringList _parseStringList(const Json &value);

} // namespace mail_models
