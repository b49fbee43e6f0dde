#pragma once

#include "core/network/api_client.h"
#include "core/network/mail_models.h"
#include "core/network/outgoing_models.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// What the add-account wizard sends to connect a mailbox. All members are
// always sent.
struct NewMailAccount
{
    QString email;
    QString displayName;
    QString provider; // provider key
    QString username; // IMAP/SMTP login name
    QString password;
    QString imapHost;
    int imapPort = 0;
    QString imapSecurity;
    QString smtpHost;
    int smtpPort = 0;
    QString smtpSecurity;
};

// One message to send through a connected mailbox.
struct OutgoingDraft
{
    QString accountId;
    QStringList to;
    QString subject; // may be empty
    QString bodyText;
    // The same key for every retry of an unchanged message, so the service
    // sends it once.
    QString idempotencyKey;
    std::optional<QString> replyToMessageId; // set for a reply
    QList<SendAttachment> attachments;
};

// The mail endpoints of the service, turned into records. The only caller of
// the mail paths; screens never read service JSON themselves. It keeps no
// cache, never retries and catches nothing: service errors, time-outs and
// malformed answers (ParseError) all reach the caller unchanged.
class MailRepository
{
public:
    // Connecting a mailbox and sending wait on the far mail server, so they
    // may stay silent longer than an ordinary request.
    static constexpr std::chrono::seconds slowRequestReceiveLimit{35};

    // Every list endpoint pages by this many entries.
    static constexpr int pageSize = 30;

    explicit MailRepository(ApiClient &api,
                            std::chrono::milliseconds slowReceiveLimit = slowRequestReceiveLimit);
    // Virtual so screen tests can answer in their own time.
    virtual ~MailRepository() = default;

    ApiClient &api() { return _api; }

    virtual QCoro::Task<QList<MailAccount>> listAccounts();
    virtual QCoro::Task<QList<MailFolder>> listFolders(QString accountId);
    virtual QCoro::Task<MessagePage> listInbox(std::optional<QString> cursor = std::nullopt);
    virtual QCoro::Task<MessagePage> listFolderMessages(QString folderId, std::optional<QString> cursor = std::nullopt);
    virtual QCoro::Task<MailMessage> getMessage(QString messageId);
    virtual QCoro::Task<> setMessageRead(QString messageId, bool isRead);
    // The raw content; empty when the answer has no body. Only a complete
    // download is returned. declaredSize is the attachment's size as listed
    // (0 when unknown): a download that grows well past it is cut off with
    // AnswerTooLargeError, see attachmentDownloadLimit.
    virtual QCoro::Task<QByteArray> downloadAttachment(QString attachmentId, qint64 declaredSize = 0);
    virtual QCoro::Task<MailAnalytics> getAnalytics();
    virtual QCoro::Task<OutgoingPage> listOutgoing(std::optional<QString> cursor = std::nullopt);
    // The new account's id.
    virtual QCoro::Task<QString> createAccount(NewMailAccount account);
    virtual QCoro::Task<> updateAccountCredential(QString accountId, QString password);
    virtual QCoro::Task<> deleteAccount(QString accountId);
    virtual QCoro::Task<> sendMessage(OutgoingDraft draft);

    // An identifier as one path segment: UTF-8, every byte except ASCII
    // letters, digits and - _ . ! ~ * ' ( ) written as %XX (upper-case hex).
    static QString _encodeId(const QString &id);
    // The most bytes accepted for an attachment listed with declaredSize:
    // that size plus a quarter of it, and at least 1 MiB more; nothing when
    // the size is unknown (0 or less).
    static std::optional<qint64> attachmentDownloadLimit(qint64 declaredSize);
    // limit=30, and the cursor exactly as received when there is one.
    static ApiClient::QueryParameters _pageQuery(const std::optional<QString> &cursor);

private:
    ApiClient &_api;
    std::chrono::milliseconds _slowReceiveLimit;
};
