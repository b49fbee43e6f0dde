/*
 * Builds each failure's text in its constructor, so that what() can return a pointer to text the
 * exception already holds.
 */
#include "core/network/api_exceptions.h"

using namespace Qt::StringLiterals;

// _what is formatted from the member _error, since the parameter is already moved from; this
// relies on _error being declared before _what.
ApiException::ApiException(int statusCode, QString error)
    : _statusCode(statusCode)
    , _error(std::move(error))
    , _what(QStringLiteral("ApiException(%1): %2").arg(_statusCode).arg(_error).toUtf8())
{
}

RateLimitedException::RateLimitedException(QString error, std::optional<int> retryAfterSeconds)
    : _error(std::move(error))
    , _retryAfterSeconds(retryAfterSeconds)
    , _what(QStringLiteral("RateLimitedException: %1").arg(_error).toUtf8())
{
}

ServerUnreachableException::ServerUnreachableException(QString baseUrl)
    : _baseUrl(std::move(baseUrl))
    , _what((u"Cannot reach the Ondrel server at "_s + _baseUrl).toUtf8())
{
}

ParseError::ParseError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

// Handlers for ParseError catch this too, so a handler for the size limit must stand before them.
AnswerTooLargeError::AnswerTooLargeError(qint64 limitBytes)
    : ParseError(u"The answer is larger than "_s + QString::number(limitBytes) + u" bytes"_s)
    , _limitBytes(limitBytes)
{
}
