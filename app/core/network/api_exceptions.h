#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

// The ways a service call can fail. They are deliberately unrelated classes;
// Failure::of (failure.h) tells them apart, and failureText words them. Their
// what() is for logs, in English.

class ApiException : public std::exception
{
public:
    ApiException(int statusCode, QString error);

    int statusCode() const { return _statusCode; }
    const QString &error() const { return _error; }

    // The service's phrases for sign-in failures that the client tells apart.
    static constexpr QStringView invalidOrExpiredCodePhrase = u"invalid or expired login code";
    static constexpr QStringView invalidTotpPhrase = u"invalid authenticator code";
    static constexpr QStringView totpRequiredPhrase = u"authenticator code required";

    bool isInvalidOrExpiredCode() const { return _error == invalidOrExpiredCodePhrase; }
    bool isInvalidTotp() const { return _error == invalidTotpPhrase; }
    bool isTotpRequired() const { return _error == totpRequiredPhrase; }

    const char *what() const noexcept override { return _what.constData(); }

private:
    int _statusCode;
    QString _error;
    QByteArray _what;
};

class RateLimitedException : public std::exception
{
public:
    RateLimitedException(QString error, std::optional<int> retryAfterSeconds);

    const QString &error() const { return _error; }
    std::optional<int> retryAfterSeconds() const { return _retryAfterSeconds; }

    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _error;
    std::optional<int> _retryAfterSeconds;
    QByteArray _what;
};

class ServerUnreachableException : public std::exception
{
public:
    explicit ServerUnreachableException(QString baseUrl);

    const QString &baseUrl() const { return _baseUrl; }

    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _baseUrl;
    QByteArray _what;
};

// A service answer that does not have the shape a record needs. Parsing fails
// as a whole: no partial record is ever produced.
class ParseError : public std::runtime_error
{
public:
    explicit ParseError(const QString &message);
};

// An answer longer than the client is willing to hold: it was cut off as soon
// as its size showed, not read to the end.
class AnswerTooLargeError : public ParseError
{
public:
    explicit AnswerTooLargeError(qint64 limitBytes);

    qint64 limitBytes() const { return _limitBytes; }

private:
    qint64 _limitBytes;
};
