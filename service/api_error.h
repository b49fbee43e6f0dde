#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace ondrel::service {

// A failure that the client sees as an HTTP status and the body {"error": message}.
// 429 answers also carry the seconds until a new attempt can succeed.
class ApiError : public std::runtime_error
{
public:
    ApiError(
        int status, const std::string &message, std::optional<std::int64_t> retryAfterSeconds = std::nullopt)
        : std::runtime_error(message)
        , _status(status)
        , _retryAfterSeconds(retryAfterSeconds)
    {
    }

    int status() const { return _status; }
    std::optional<std::int64_t> retryAfterSeconds() const { return _retryAfterSeconds; }

private:
    int _status;
    std::optional<std::int64_t> _retryAfterSeconds;
};

// Error texts the client recognises word for word; keep them unchanged.
namespace errors {
    inline constexpr const char *kInvalidCredentials = "invalid email or password";
    inline constexpr const char *kTotpRequired = "authenticator code required";
    inline constexpr const char *kInvalidTotp = "invalid authenticator code";
    inline constexpr const char *kInvalidLoginCode = "invalid or expired login code";
    inline constexpr const char *kUnauthorized = "unauthorized";
    inline constexpr const char *kTooManyAttempts = "too many attempts";
    inline constexpr const char *kInvalidEmail = "invalid email address";
    inline constexpr const char *kNotFound = "not found";
    inline constexpr const char *kInternal = "internal server error";
} // namespace errors

} // namespace ondrel::service
