#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

using Json = nlohmann::ordered_json;

struct LoginResult
{
    QString token;
};

struct RequestCodeResult
{
};

// Time limits of one request. The receive limit is the longest pause allowed
// while waiting for the answer; every received chunk starts it again.
struct ApiTimeouts
{
    std::chrono::milliseconds connect{10'000};
    std::chrono::milliseconds receive{20'000};
};

// Every call to the Ondrel service goes through this client. It attaches the
// session's bearer token, signs the user out when the service rejects that
// token, and turns each failure into ApiException, RateLimitedException or
// ServerUnreachableException.
class ApiClient
{
public:
    using TokenSource = std::function<std::optional<QString>()>;
    using QueryParameters = QList<std::pair<QString, QString>>;

    // The production origin of the service. ONDREL_API_BASE_URL replaces it for
    // development against a local service and for tests.
    static QString defaultBaseUrl();

    ApiClient(TokenSource tokenSource, std::function<void()> onUnauthorized, QString baseUrl = defaultBaseUrl(),
              ApiTimeouts timeouts = {});
    ~ApiClient();

    ApiClient(const ApiClient &) = delete;
    ApiClient &operator=(const ApiClient &) = delete;

    const QString &baseUrl() const { return _baseUrl; }
    const ApiTimeouts &timeouts() const { return _timeouts; }

    QCoro::Task<Json> authGet(QString path, QueryParameters query = {});
    QCoro::Task<Json> authPost(QString path, Json body,
                               std::optional<std::chrono::milliseconds> receiveTimeout = std::nullopt);
    // The same with a body already written as JSON: large bodies (a message
    // with attachments) are written on a worker thread by the caller.
    QCoro::Task<Json> authPostEncoded(QString path, QByteArray jsonBody,
                                      std::optional<std::chrono::milliseconds> receiveTimeout = std::nullopt);
    QCoro::Task<Json> authPatch(QString path, Json body);
    QCoro::Task<Json> authDelete(QString path);
    // The same calls for operations that only need to know that the service
    // accepted them: whatever body the answer has is not read ("OK", HTML, ...).
    QCoro::Task<> authSend(QByteArray verb, QString path, std::optional<QByteArray> jsonBody = std::nullopt,
                           std::optional<std::chrono::milliseconds> receiveTimeout = std::nullopt);
    // The raw body, returned only when it arrived whole. An answer longer than
    // maxBytes fails with AnswerTooLargeError as soon as that shows.
    QCoro::Task<QByteArray> authDownload(QString path, std::optional<qint64> maxBytes = std::nullopt);

    QCoro::Task<LoginResult> loginPassword(QString email, QString password, QString totpCode);
    QCoro::Task<RequestCodeResult> requestLoginCode(QString email, QString locale);
    QCoro::Task<LoginResult> verifyLoginCode(QString email, QString code, QString locale, QString totpCode);

    // The longest JSON answer read; a longer one fails with AnswerTooLargeError
    // instead of being held in memory.
    static constexpr qint64 maxJsonAnswerBytes = 16 * 1024 * 1024;

    QString _url(const QString &path) const { return _baseUrl + path; }

    // "retry-after" as whole seconds; an HTTP date or anything else gives nothing.
    static std::optional<int> parseRetryAfter(const QByteArray &value);

private:
    // body: the request's JSON text, if it has one.
    QCoro::Task<QByteArray> _request(QByteArray verb, QString path, QueryParameters query,
                                     std::optional<QByteArray> body,
                                     std::optional<std::chrono::milliseconds> receiveTimeout,
                                     std::optional<qint64> maxBodyBytes);
    QCoro::Task<Json> _requestJson(QByteArray verb, QString path, QueryParameters query,
                                   std::optional<QByteArray> body,
                                   std::optional<std::chrono::milliseconds> receiveTimeout = std::nullopt);

    TokenSource _tokenSource;
    std::function<void()> _onUnauthorized;
    QString _baseUrl;
    ApiTimeouts _timeouts;
    QNetworkAccessManager *_httpClient;
};

// Reads a sign-in answer: an object with a string "token" and, when present,
// an object "session". Anything else is a ParseError.
LoginResult loginResultFromJson(const Json &json);
