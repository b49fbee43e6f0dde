/*
 * Builds the message text of each exception once, at construction, and keeps it as UTF-8 bytes in
 * _what where the class has that member. Login failures are told apart by comparing the error text
 * itself.
 */
#include "api_exceptions.h"

using namespace Qt::StringLiterals;

// The text is built from the members because the parameter error is already moved from, so _what
// must be initialised after both. The error is substituted last, so a "%1" inside it stays as it
// is.
ApiException::ApiException(int statusCode, QString error)
    : _statusCode(statusCode)
    , _error(std::move(error))
    , _what(QStringLiteral("ApiException(%1): %2").arg(_statusCode).arg(_error).toUtf8())
{
}

// An exact, case-sensitive match: any rewording makes this false.
bool ApiException::isInvalidOrExpiredCode() const
{
    return _error == u"invalid or expired login code";
}

bool ApiException::isInvalidTotp() const
{
    return _error == u"invalid authenticator code";
}

bool ApiException::isTotpRequired() const
{
    return _error == u"authenticator code required";
}

RateLimitedException::RateLimitedException(QString error, std::optional<int> retryAfterSeconds)
    : _error(std::move(error))
    , _retryAfterSeconds(retryAfterSeconds)
    , _what(QStringLiteral("RateLimitedException: %1").arg(_error).toUtf8())
{
}

// toString() reads _baseUrl, which must therefore be initialised before _what.
ServerUnreachableException::ServerUnreachableException(QString baseUrl)
    : _baseUrl(std::move(baseUrl))
    , _what(toString().toUtf8())
{
}

QString ServerUnreachableException::toString() const
{
    return u"Cannot reach the Ondrel server at "_s + _baseUrl;
}

ParseError::ParseError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

AnswerTooLargeError::AnswerTooLargeError(qint64 limitBytes)
    : ParseError(u"The answer is larger than "_s + QString::number(limitBytes) + u" bytes"_s)
    , _limitBytes(limitBytes)
{
}
