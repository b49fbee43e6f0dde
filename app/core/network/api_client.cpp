#include "core/network/api_client.h"

#include "core/network/api_exceptions.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

namespace {

// The service's public origin. Only ONDREL_API_BASE_URL changes it, and only
// for development and tests; the user cannot.
constexpr auto productionBaseUrl = "https://api.ondrel.app"_L1;

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const
    {
        if (reply)
            reply->deleteLater();
    }
};

Json decodeJsonBody(const QByteArray &body)
{
    if (body.trimmed().isEmpty())
        return Json();
    Json decoded = Json::parse(body.constBegin(), body.constEnd(), nullptr, /*allow_exceptions=*/false);
    if (decoded.is_discarded())
        throw ParseError(u"the service answer is not JSON"_s);
    return decoded;
}

QString errorTextOf(const QByteArray &body, const QString &transportDescription)
{
    const Json decoded = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (decoded.is_object()) {
        const auto it = decoded.find("error");
        if (it != decoded.end() && it->is_string())
            return QString::fromStdString(it->get<std::string>());
    }
    if (!transportDescription.isEmpty())
        return transportDescription;
    return u"Unexpected error"_s;
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// The service signs requests with the bearer token alone; a cookie it (or
// anything it redirects to) sets is neither kept nor sent back.
class NoCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// Failures of the connection itself, as opposed to the ones Qt derives from
// an HTTP status (400 gives ProtocolInvalidOperationError, 407 a proxy
// error): the answer, if any, did not arrive whole.
bool isTransportError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolFailure:
        return true;
    default:
        return error >= QNetworkReply::ConnectionRefusedError && error <= QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

QString ApiClient::defaultBaseUrl()
{
    const QString fromEnvironment = qEnvironmentVariable("ONDREL_API_BASE_URL").trimmed();
    QString base = fromEnvironment.isEmpty() ? QString(productionBaseUrl) : fromEnvironment;
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

ApiClient::ApiClient(TokenSource tokenSource, std::function<void()> onUnauthorized, QString baseUrl,
                     ApiTimeouts timeouts)
    : _tokenSource(std::move(tokenSource))
    , _onUnauthorized(std::move(onUnauthorized))
    , _baseUrl(std::move(baseUrl))
    , _timeouts(timeouts)
    , _httpClient(new QNetworkAccessManager)
{
    // No redirect is followed: the service answers at its own address, and a
    // followed redirect could carry the token or a sign-in body elsewhere (or
    // from HTTPS to HTTP). A redirect is an answer like any other non-2xx one.
    // Certificate checks stay as Qt sets them (on).
    _httpClient->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    _httpClient->setCookieJar(new NoCookieJar(_httpClient));
}

ApiClient::~ApiClient()
{
    delete _httpClient;
}

std::optional<int> ApiClient::parseRetryAfter(const QByteArray &value)
{
    bool ok = false;
    const qlonglong seconds = value.trimmed().toLongLong(&ok, 10);
    if (!ok || seconds < std::numeric_limits<int>::min() || seconds > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(seconds);
}

QCoro::Task<QByteArray> ApiClient::_request(QByteArray verb, QString path, QueryParameters query,
                                            std::optional<QByteArray> body, std::optional<milliseconds> receiveTimeout,
                                            std::optional<qint64> maxBodyBytes)
{
    QUrl url(_url(path));
    if (!query.isEmpty()) {
        QUrlQuery urlQuery;
        for (const auto &[name, value] : query)
            urlQuery.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)),
                                  QString::fromLatin1(QUrl::toPercentEncoding(value)));
        url.setQuery(urlQuery.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }

    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    bool carriesToken = false;
    if (const std::optional<QString> token = _tokenSource ? _tokenSource() : std::nullopt; token) {
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        carriesToken = true;
    }
    QByteArray payload;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json"_ba);
        payload = std::move(*body);
    }

    const milliseconds receiveLimit = receiveTimeout.value_or(_timeouts.receive);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        body ? _httpClient->sendCustomRequest(request, verb, payload)
             : _httpClient->sendCustomRequest(request, verb));

    // One timer watches the request: first the connect limit; while the body
    // is being uploaded nothing (there is no send limit); once the request is
    // out, the receive limit, restarted by every sign of progress.
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QNetworkReply *raw = reply.get();
    // Qt reads ahead of the caller into an unbounded buffer. With a size
    // limit it may run only a little ahead: the body is taken out as it
    // arrives, so an oversized answer shows (and is dropped) early instead of
    // being read whole first.
    if (maxBodyBytes)
        raw->setReadBufferSize(std::min<qint64>(*maxBodyBytes + 1, 1024 * 1024));
    QObject::connect(&timer, &QTimer::timeout, raw, [raw, &timedOut] {
        timedOut = true;
        raw->abort();
    });
    const auto restartReceive = [&timer, receiveLimit] { timer.start(receiveLimit); };
    QObject::connect(raw, &QNetworkReply::uploadProgress, &timer, [&timer, receiveLimit](qint64 sent, qint64 total) {
        if (sent > 0 && sent < total)
            timer.stop();
        else if (sent > 0)
            timer.start(receiveLimit);
    });
    QObject::connect(raw, &QNetworkReply::requestSent, &timer, restartReceive);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &timer, restartReceive);
    QObject::connect(raw, &QNetworkReply::readyRead, &timer, restartReceive);
    QObject::connect(raw, &QNetworkReply::downloadProgress, &timer, restartReceive);

    // An answer over the size limit is dropped as soon as its announced
    // length or the bytes received so far show it, not read to the end.
    bool tooLarge = false;
    QByteArray received;
    const auto overLimit = [maxBodyBytes](qint64 size) { return maxBodyBytes && size > *maxBodyBytes; };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &timer, [raw, overLimit, &tooLarge] {
        bool ok = false;
        const qint64 announced = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && overLimit(announced) && !tooLarge) {
            tooLarge = true;
            raw->abort();
        }
    });
    QObject::connect(raw, &QNetworkReply::readyRead, &timer, [raw, overLimit, &tooLarge, &received] {
        if (tooLarge)
            return;
        received += raw->readAll();
        if (overLimit(received.size())) {
            tooLarge = true;
            received.clear();
            raw->abort();
        }
    });

    timer.start(_timeouts.connect);

    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished();
    timer.stop();

    if (timedOut)
        throw ServerUnreachableException(_baseUrl);
    if (tooLarge)
        throw AnswerTooLargeError(*maxBodyBytes);
    const QVariant statusAttribute = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (raw->isOpen())
        received += raw->readAll();
    if (overLimit(received.size()))
        throw AnswerTooLargeError(*maxBodyBytes);
    const QByteArray responseBody = std::move(received);
    if (!statusAttribute.isValid()) {
        if (raw->error() == QNetworkReply::NoError)
            co_return responseBody; // not HTTP (never happens with the service's URLs)
        throw ServerUnreachableException(_baseUrl);
    }
    const int status = statusAttribute.toInt();

    if (carriesToken && status == 401 && _onUnauthorized)
        _onUnauthorized();

    // A connection that broke after the headers, or closed before the
    // announced length, gave no answer: its bytes are never passed on.
    bool lengthOk = false;
    const qint64 announcedLength = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong(&lengthOk);
    if (isTransportError(raw->error()) || (lengthOk && responseBody.size() != announcedLength))
        throw ServerUnreachableException(_baseUrl);
    // Qt finishes a chunked answer whose connection drops before its first
    // chunk is read as a complete, empty answer. The service never sends an
    // empty chunked success, so such an answer is a cut one.
    const bool chunked = raw->rawHeader("Transfer-Encoding").toLower().contains("chunked");
    if (chunked && responseBody.isEmpty() && status >= 200 && status < 300)
        throw ServerUnreachableException(_baseUrl);
    if (status >= 200 && status < 300)
        co_return responseBody;

    QString transportDescription;
    if (raw->error() != QNetworkReply::NoError)
        transportDescription = raw->errorString();
    const QString errorText = errorTextOf(responseBody, transportDescription);
    if (status == 429)
        throw RateLimitedException(errorText, parseRetryAfter(raw->rawHeader("retry-after")));
    throw ApiException(status, errorText);
}

QCoro::Task<Json> ApiClient::_requestJson(QByteArray verb, QString path, QueryParameters query,
                                          std::optional<QByteArray> body, std::optional<milliseconds> receiveTimeout)
{
    QCoro::Task<QByteArray> request = _request(std::move(verb), std::move(path), std::move(query), std::move(body),
                                               receiveTimeout, maxJsonAnswerBytes);
    const QByteArray raw = co_await std::move(request);
    co_return decodeJsonBody(raw);
}

QCoro::Task<> ApiClient::authSend(QByteArray verb, QString path, std::optional<QByteArray> jsonBody,
                                  std::optional<milliseconds> receiveTimeout)
{
    // The body is not read, but an answer that long is not the service's.
    QCoro::Task<QByteArray> request = _request(std::move(verb), std::move(path), {}, std::move(jsonBody),
                                               receiveTimeout, maxJsonAnswerBytes);
    co_await std::move(request);
}

QCoro::Task<Json> ApiClient::authGet(QString path, QueryParameters query)
{
    return _requestJson("GET"_ba, std::move(path), std::move(query), std::nullopt);
}

QCoro::Task<Json> ApiClient::authPost(QString path, Json body, std::optional<milliseconds> receiveTimeout)
{
    return _requestJson("POST"_ba, std::move(path), {}, QByteArray::fromStdString(body.dump()), receiveTimeout);
}

QCoro::Task<Json> ApiClient::authPostEncoded(QString path, QByteArray jsonBody, std::optional<milliseconds> receiveTimeout)
{
    return _requestJson("POST"_ba, std::move(path), {}, std::move(jsonBody), receiveTimeout);
}

QCoro::Task<Json> ApiClient::authPatch(QString path, Json body)
{
    return _requestJson("PATCH"_ba, std::move(path), {}, QByteArray::fromStdString(body.dump()));
}

QCoro::Task<Json> ApiClient::authDelete(QString path)
{
    return _requestJson("DELETE"_ba, std::move(path), {}, std::nullopt);
}

QCoro::Task<QByteArray> ApiClient::authDownload(QString path, std::optional<qint64> maxBytes)
{
    return _request("GET"_ba, std::move(path), {}, std::nullopt, std::nullopt, maxBytes);
}

LoginResult loginResultFromJson(const Json &json)
{
    if (!json.is_object())
        throw ParseError(u"sign-in answer is not an object"_s);
    const auto token = json.find("token");
    if (token == json.end() || !token->is_string())
        throw ParseError(u"sign-in answer has no token"_s);
    const auto session = json.find("session");
    // null is the same as no session at all.
    if (session != json.end() && !session->is_null() && !session->is_object())
        throw ParseError(u"sign-in answer has a malformed session"_s);
    return LoginResult{QString::fromStdString(token->get<std::string>())};
}

QCoro::Task<LoginResult> ApiClient::loginPassword(QString email, QString password, QString totpCode)
{
    Json body = Json::object();
    body["email"] = utf8(email);
    body["password"] = utf8(password);
    body["locale"] = "ru";
    if (!totpCode.isEmpty())
        body["totp_code"] = utf8(totpCode);
    const Json answer = co_await authPost(u"/v1/auth/login-password"_s, std::move(body));
    co_return loginResultFromJson(answer);
}

QCoro::Task<RequestCodeResult> ApiClient::requestLoginCode(QString email, QString locale)
{
    Json body = Json::object();
    body["email"] = utf8(email);
    body["locale"] = utf8(locale);
    co_await authPost(u"/v1/auth/request-code"_s, std::move(body));
    co_return RequestCodeResult{};
}

QCoro::Task<LoginResult> ApiClient::verifyLoginCode(QString email, QString code, QString locale, QString totpCode)
{
    Json body = Json::object();
    body["email"] = utf8(email);
    body["code"] = utf8(code);
    if (!totpCode.isEmpty())
        body["totp_code"] = utf8(totpCode);
    body["locale"] = utf8(locale);
    const Json answer = co_await authPost(u"/v1/auth/verify-code"_s, std::move(body));
    co_return loginResultFromJson(answer);
}
