#pragma once

#include "clock.h"
#include "crypto.h"
#include "database.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ondrel::service {

struct AuthSettings
{
    std::chrono::seconds tokenLifetime = std::chrono::hours(24 * 30);
    std::chrono::seconds loginCodeLifetime = std::chrono::minutes(10);
    std::chrono::seconds rateLimitWindow = std::chrono::minutes(15);
    // Within one window per address: code requests allowed, and failed
    // verifications (wrong code, password or authenticator code) allowed.
    int maxCodeRequests = 5;
    int maxFailedVerifications = 10;
    // PBKDF2 iterations for new password hashes. Tests lower it to stay fast;
    // stored hashes carry their own count.
    int passwordIterations = crypto::kDefaultPasswordIterations;
};

// A new sign-in: the bearer token exists only here and in the answer to the client.
struct Session
{
    std::string token;
    std::string email;
    std::int64_t expiresAt = 0; // Unix seconds
};

struct AuthenticatedUser
{
    std::int64_t id = 0;
    std::string email;
};

struct Account
{
    std::int64_t id = 0;
    std::string email;
    bool hasPassword = false;
    std::optional<std::string> totpSecret; // base32
};

// Receives each one-time code the service "mails". The program prints it to the
// console; tests read it from here.
using LoginCodeMailbox = std::function<void(const std::string &email, const std::string &code)>;

// The sign-in rules: passwords, e-mailed codes, authenticator codes, bearer
// tokens and the per-address rate limits. Every method is safe to call from
// several request threads at once. Failures are thrown as ApiError carrying the
// status and the error text the client expects.
class AuthService
{
public:
    AuthService(Database &database, AuthSettings settings, Clock clock, LoginCodeMailbox mailbox);

    const AuthSettings &settings() const { return _settings; }

    // Trimmed and lower-cased (ASCII letters): the form addresses are stored
    // and compared in.
    static std::string normalizeEmail(std::string_view email);
    // A rough check of a normalised address: one "@" with something on each
    // side, no blanks or control characters, at most 254 bytes.
    static bool isPlausibleEmail(std::string_view normalizedEmail);

    Session loginPassword(std::string_view email, std::string_view password, std::string_view totpCode);
    // Creates and "sends" a one-time code; returns its lifetime in seconds.
    std::int64_t requestLoginCode(std::string_view email);
    Session verifyLoginCode(std::string_view email, std::string_view code, std::string_view totpCode);

    // The user a bearer token belongs to; throws ApiError 401 "unauthorized"
    // for an empty, unknown or expired token.
    AuthenticatedUser authenticate(std::string_view token);

    // Account administration, used by the demo seed and by tests.
    std::optional<Account> findAccount(std::string_view email);
    // Throws DatabaseError when the address is taken.
    Account createAccount(std::string_view email, std::optional<std::string_view> password,
        std::optional<std::string> totpSecretBase32);
    void setPassword(std::int64_t userId, std::string_view password);
    void setTotpSecret(std::int64_t userId, const std::string &totpSecretBase32);

private:
    std::int64_t now() const;
    std::optional<std::int64_t> retryAfter(Connection &connection, const std::string &email,
        std::string_view kind, int limit, std::int64_t now) const;
    void recordEvent(
        Connection &connection, const std::string &email, std::string_view kind, std::int64_t now);
    void checkNotLockedOut(const std::string &email);
    bool acceptTotp(Connection &connection, std::int64_t userId, const std::string &secretBase32,
        std::string_view code, std::int64_t now);
    Session createSession(
        Connection &connection, std::int64_t userId, const std::string &email, std::int64_t now);

    Database &_database;
    AuthSettings _settings;
    Clock _clock;
    LoginCodeMailbox _mailbox;
    // Checked instead when an address has no password, so that the answer takes
    // as long as for a wrong password.
    const std::string _decoyHash;
};

} // namespace ondrel::service
