/*
 * Turns requests about mailboxes, messages, attachments and sending into calls under one base
 * path, and the JSON answers into records. Request coroutines build a path, with identifiers
 * encoded as a single segment, await the ApiClient and pass the answer to a model's fromJson or to
 * dataList. The paged lists share one query builder. The state is a reference to the client and
 * the longer receive limit for slow requests, so the client must outlive the repository and its
 * running coroutines.
 */
#include "core/network/mail_repository.h"

#include "core/network/api_exceptions.h"
#include "core/network/json_fields.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr auto mailBase = "/v1/dashboard/mail"_L1;

// toStdString converts to UTF-8, the encoding the JSON body needs.
std::string utf8(const QString &text)
{
    return text.toStdString();
}

// The "data" array of a list answer; null or missing is an empty list.
template<typename R>
QList<R> dataList(const Json &answer, std::string_view what)
{
    json_fields::requireObject(answer, what);
    return json_fields::objectList<R>(answer, "data");
}

} // namespace

MailRepository::MailRepository(ApiClient &api, std::chrono::milliseconds slowReceiveLimit)
    : _api(api)
    , _slowReceiveLimit(slowReceiveLimit)
{
}

// A slash inside an id would otherwise split the path. For example "a/é" is the bytes 61 2F C3 A9
// and becomes "a%2F%C3%A9".
QString MailRepository::_encodeId(const QString &id)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    const QByteArray bytes = id.toUtf8();
    QByteArray encoded;
    // The worst case is three characters for one byte, so the appends below never reallocate.
    encoded.reserve(bytes.size() * 3);
    for (const char raw : bytes) {
        // char may be signed: without the cast, 0xC3 would be negative and byte >> 4 would index
        // before the digit table.
        const auto byte = static_cast<unsigned char>(raw);
        const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || QByteArrayView("-_.!~*'()").contains(raw);
        if (kept) {
            encoded.append(raw);
        } else {
            encoded.append('%');
            encoded.append(hexDigits[byte >> 4]);
            encoded.append(hexDigits[byte & 0x0f]);
        }
    }
    // Only ASCII was appended, so reading it as Latin-1 loses nothing.
    return QString::fromLatin1(encoded);
}

ApiClient::QueryParameters MailRepository::_pageQuery(const std::optional<QString> &cursor)
{
    ApiClient::QueryParameters query{{u"limit"_s, QString::number(pageSize)}};
    // The test is for presence, not content: an empty cursor string is still sent, and only
    // nullopt asks for the first page.
    if (cursor)
        query.append({u"cursor"_s, *cursor});
    return query;
}

QCoro::Task<QList<MailAccount>> MailRepository::listAccounts()
{
    const Json answer = co_await _api.authGet(mailBase + u"/accounts"_s);
    co_return dataList<MailAccount>(answer, "account list");
}

// The id is taken by value because a coroutine keeps its own copy of such a parameter; a reference
// could dangle once the caller moves on during the await.
QCoro::Task<QList<MailFolder>> MailRepository::listFolders(QString accountId)
{
    const Json answer = co_await _api.authGet(mailBase + u"/accounts/"_s + _encodeId(accountId) + u"/folders"_s);
    co_return dataList<MailFolder>(answer, "folder list");
}

QCoro::Task<MessagePage> MailRepository::listInbox(std::optional<QString> cursor)
{
    const Json answer = co_await _api.authGet(mailBase + u"/inbox"_s, _pageQuery(cursor));
    co_return MessagePage::fromJson(answer);
}

QCoro::Task<MessagePage> MailRepository::listFolderMessages(QString folderId, std::optional<QString> cursor)
{
    const Json answer = co_await _api.authGet(mailBase + u"/folders/"_s + _encodeId(folderId) + u"/messages"_s,
                                              _pageQuery(cursor));
    co_return MessagePage::fromJson(answer);
}

QCoro::Task<MailMessage> MailRepository::getMessage(QString messageId)
{
    const Json answer = co_await _api.authGet(mailBase + u"/messages/"_s + _encodeId(messageId));
    co_return MailMessage::fromJson(answer);
}

QCoro::Task<> MailRepository::setMessageRead(QString messageId, bool isRead)
{
    Json body = Json::object();
    body["is_read"] = isRead;
    QString path = mailBase + u"/messages/"_s + _encodeId(messageId) + u"/read"_s;
    // authSend takes finished bytes, so the body is serialised here. The task is a named object
    // for the compiler reason given in sendMessage; keep it out of the co_await expression.
    QCoro::Task<> sent = _api.authSend("POST"_ba, std::move(path), QByteArray::fromStdString(body.dump()));
    co_await std::move(sent);
}

// Up to 4 MiB the fixed margin is the larger one, above that the quarter. A listed 1,000,000 bytes
// allows 2,048,576 (a quarter would add only 250,000), and 8 MiB allows 10 MiB.
std::optional<qint64> MailRepository::attachmentDownloadLimit(qint64 declaredSize)
{
    // The listed size is the service's own count and may be off somewhat (an
    // estimate from the encoded part, line ends); an answer far beyond it is
    // not that attachment, and it must not fill the memory.
    constexpr qint64 minimumMargin = 1024 * 1024;
    if (declaredSize <= 0)
        return std::nullopt;
    return declaredSize + std::max(minimumMargin, declaredSize / 4);
}

QCoro::Task<QByteArray> MailRepository::downloadAttachment(QString attachmentId, qint64 declaredSize)
{
    QString path = mailBase + u"/attachments/"_s + _encodeId(attachmentId) + u"/download"_s;
    QCoro::Task<QByteArray> download = _api.authDownload(std::move(path), attachmentDownloadLimit(declaredSize));
    co_return co_await std::move(download);
}

QCoro::Task<MailAnalytics> MailRepository::getAnalytics()
{
    const Json answer = co_await _api.authGet(mailBase + u"/analytics"_s);
    co_return MailAnalytics::fromJson(answer);
}

QCoro::Task<OutgoingPage> MailRepository::listOutgoing(std::optional<QString> cursor)
{
    const Json answer = co_await _api.authGet(mailBase + u"/sent"_s, _pageQuery(cursor));
    co_return OutgoingPage::fromJson(answer);
}

// The account is taken by value so that its strings outlive the await. Here the body goes to the
// client as a Json value, not as serialised bytes.
QCoro::Task<QString> MailRepository::createAccount(NewMailAccount account)
{
    Json body = Json::object();
    body["email_address"] = utf8(account.email);
    body["display_name"] = utf8(account.displayName);
    body["provider"] = utf8(account.provider);
    body["username"] = utf8(account.username);
    body["password"] = utf8(account.password);
    body["imap_host"] = utf8(account.imapHost);
    body["imap_port"] = account.imapPort;
    body["imap_security"] = utf8(account.imapSecurity);
    body["smtp_host"] = utf8(account.smtpHost);
    body["smtp_port"] = account.smtpPort;
    body["smtp_security"] = utf8(account.smtpSecurity);
    // The longer limit applies because the service contacts the mail server before it answers.
    const Json answer = co_await _api.authPost(mailBase + u"/accounts"_s, std::move(body), _slowReceiveLimit);
    // The account may exist on the service even when this answer is unusable.
    json_fields::requireObject(answer, "new account answer");
    co_return json_fields::requiredText(answer, "id");
}

QCoro::Task<> MailRepository::updateAccountCredential(QString accountId, QString password)
{
    Json body = Json::object();
    body["password"] = utf8(password);
    QString path = mailBase + u"/accounts/"_s + _encodeId(accountId) + u"/credential"_s;
    QCoro::Task<> sent = _api.authSend("PATCH"_ba, std::move(path), QByteArray::fromStdString(body.dump()));
    co_await std::move(sent);
}

QCoro::Task<> MailRepository::deleteAccount(QString accountId)
{
    QString path = mailBase + u"/accounts/"_s + _encodeId(accountId);
    QCoro::Task<> sent = _api.authSend("DELETE"_ba, std::move(path));
    co_await std::move(sent);
}

QCoro::Task<> MailRepository::sendMessage(OutgoingDraft draft)
{
    // Attachments travel inside the JSON body as Base64, not as a multipart
    // form. With 10 MiB of files, encoding and writing that body takes the
    // better part of 100 ms: it is done on a worker thread.
    // (Named objects, not temporaries of the co_await expression: GCC 12
    // destroys some of those twice.)
    const auto encode = [draft = std::move(draft)] {
        Json to = Json::array();
        for (const QString &recipient : std::as_const(draft.to))
            to.push_back(utf8(recipient));
        Json json = Json::object();
        json["account_id"] = utf8(draft.accountId);
        json["to"] = std::move(to);
        json["subject"] = utf8(draft.subject);
        json["body_text"] = utf8(draft.bodyText);
        json["idempotency_key"] = utf8(draft.idempotencyKey);
        // The key is left out for a message that is not a reply, not sent as null; attachments
        // below are treated the same way.
        if (draft.replyToMessageId)
            json["reply_to_message_id"] = utf8(*draft.replyToMessageId);
        if (!draft.attachments.isEmpty()) {
            Json attachments = Json::array();
            for (const SendAttachment &attachment : std::as_const(draft.attachments))
                attachments.push_back(attachment.toJson());
            json["attachments"] = std::move(attachments);
        }
        return QByteArray::fromStdString(json.dump());
    };
    // The lambda owns the draft and run() takes its own copy of the lambda, so the worker reads
    // nothing that belongs to this coroutine.
    QFuture<QByteArray> encoded = QtConcurrent::run(encode);
    // The coroutine is suspended here without blocking its thread, and the request starts only
    // once the whole body exists.
    QByteArray body = co_await encoded;
    QString path = mailBase + u"/send"_s;
    QCoro::Task<> sent = _api.authSend("POST"_ba, std::move(path), std::move(body), _slowReceiveLimit);
    co_await std::move(sent);
}
