/*
 * Signs users in by password or by mailed code, with an authenticator code where the account has a
 * secret, and later maps session tokens back to users. Attempts are rows in auth_events:
 * recordEvent() writes them and retryAfter() counts them over a sliding window. Both sign-in paths
 * share one failure count per address, which createSession() clears. Tokens and login codes are
 * stored only as digests. Failures found inside a sign-in transaction are returned as values and
 * thrown after it, so that a recorded failure does not leave the transaction through an exception.
 */
#include "auth_service.h"

#include "api_error.h"
#include "totp.h"

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

namespace ondrel::service {

namespace {

    constexpr std::string_view kCodeRequest = "code_request";
    constexpr std::string_view kFailedVerification = "failed_verification";
    constexpr std::size_t kTokenBytes = 32;
    constexpr std::size_t kCodeSaltBytes = 16;
    constexpr int kLoginCodeDigits = 6;

    // Unsalted on purpose: the digest must be the same each time, because authenticate() finds the
    // session by it. The input is 32 random bytes in hex, not something a person chose.
    crypto::Bytes tokenDigest(std::string_view token)
    {
        return crypto::sha256(token);
    }

    // The salt differs per row, so equal codes get different digests. A code therefore cannot be
    // looked up by its digest; verifyLoginCode() has to try each open row of the address.
    crypto::Bytes codeDigest(const crypto::Bytes &salt, std::string_view code)
    {
        return crypto::sha256(std::string(crypto::asText(salt)) + std::string(code));
    }

    bool isSixDigits(std::string_view code)
    {
        return code.size() == static_cast<std::size_t>(kLoginCodeDigits)
            && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
    }

    [[noreturn]] void throwTooManyAttempts(std::int64_t retryAfterSeconds)
    {
        throw ApiError(429, errors::kTooManyAttempts, retryAfterSeconds);
    }

} // namespace

// The decoy hash is made from a random password with the same iteration count as real ones, so
// that checking it costs the same. It reads _settings, which must be initialized before it.
AuthService::AuthService(Database &database, AuthSettings settings, Clock clock, LoginCodeMailbox mailbox)
    : _database(database)
    , _settings(settings)
    , _clock(std::move(clock))
    , _mailbox(std::move(mailbox))
    , _decoyHash(crypto::hashPassword(crypto::toHex(crypto::randomBytes(16)), _settings.passwordIterations))
{
}

std::string AuthService::normalizeEmail(std::string_view email)
{
    const auto isBlank
        = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!email.empty() && isBlank(email.front()))
        email.remove_prefix(1);
    while (!email.empty() && isBlank(email.back()))
        email.remove_suffix(1);
    std::string out(email);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Checks the shape only, on an already normalized address: one '@' with something on both sides.
// "a@b" passes; "@b", "a@" and "a@b@c" do not.
bool AuthService::isPlausibleEmail(std::string_view email)
{
    if (email.empty() || email.size() > 254)
        return false;
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8, do not turn negative and fail the
    // control character test.
    for (unsigned char c : email) {
        if (c <= 0x20 || c == 0x7f)
            return false;
    }
    const auto at = email.find('@');
    return at != std::string_view::npos && at > 0 && at + 1 < email.size()
        && email.find('@', at + 1) == std::string_view::npos;
}

std::int64_t AuthService::now() const
{
    return unixSeconds(_clock());
}

// Returns nothing when another event still fits under the limit, otherwise the seconds to wait.
// The limit must be at least 1, since it is used to index back from the newest event. Taking the
// connection lets a caller check and record in one transaction.
std::optional<std::int64_t> AuthService::retryAfter(Connection &connection, const std::string &email,
    std::string_view kind, int limit, std::int64_t now) const
{
    const std::int64_t window = _settings.rateLimitWindow.count();
    auto statement = connection.prepare("SELECT at FROM auth_events WHERE email = ? AND kind = ? AND at > ? "
                                        "ORDER BY at ASC");
    statement.bindAll(email, kind, now - window);
    std::vector<std::int64_t> times;
    while (statement.step())
        times.push_back(statement.integer(0));
    if (static_cast<int>(times.size()) < limit)
        return std::nullopt;
    // A slot frees when the event that keeps the count at the limit leaves the window.
    const std::int64_t blocking = times[times.size() - static_cast<std::size_t>(limit)];
    // With limit 3, a window of 900 and events at 100, 200, 300 and 400, the blocking one is at
    // 200. At time 500 the wait is 200 + 900 - 500 = 600; at 1100 only two events still count.
    return std::max<std::int64_t>(1, blocking + window - now);
}

void AuthService::recordEvent(
    Connection &connection, const std::string &email, std::string_view kind, std::int64_t now)
{
    // Clears old events of all addresses. The cutoff matches the one in retryAfter(), so no row
    // that still counts is lost.
    connection.execute("DELETE FROM auth_events WHERE at <= ?", now - _settings.rateLimitWindow.count());
    connection.execute("INSERT INTO auth_events (email, kind, at) VALUES (?, ?, ?)", email, kind, now);
}

void AuthService::checkNotLockedOut(const std::string &email)
{
    const auto wait = _database.run([&](Connection &connection) {
        return retryAfter(connection, email, kFailedVerification, _settings.maxFailedVerifications, now());
    });
    if (wait)
        throwTooManyAttempts(*wait);
}

// Must run in the caller's transaction, so that reading the last accepted step and storing the new
// one belong together. An empty or undecodable secret rejects every code.
bool AuthService::acceptTotp(Connection &connection, std::int64_t userId, const std::string &secretBase32,
    std::string_view code, std::int64_t now)
{
    const auto secret = crypto::base32Decode(secretBase32);
    if (!secret || secret->empty())
        return false;
    auto statement = connection.prepare("SELECT totp_last_step FROM users WHERE id = ?");
    statement.bindAll(userId);
    if (!statement.step())
        return false;
    const auto lastStep = statement.optionalInteger(0);
    const auto step = totp::matchingStep(*secret, code, now, lastStep);
    if (!step)
        return false;
    connection.execute("UPDATE users SET totp_last_step = ? WHERE id = ?", *step, userId);
    return true;
}

Session AuthService::createSession(
    Connection &connection, std::int64_t userId, const std::string &email, std::int64_t now)
{
    // Cleaning up here covers all users, not just this one. It also deletes the login code that
    // verifyLoginCode() has just marked as used.
    connection.execute("DELETE FROM sessions WHERE expires_at <= ?", now);
    connection.execute("DELETE FROM login_codes WHERE expires_at <= ? OR used_at IS NOT NULL", now);
    // A successful sign-in forgives the address's earlier failures.
    connection.execute("DELETE FROM auth_events WHERE email = ? AND kind = ?", email, kFailedVerification);

    Session session;
    // The 64 hex characters leave only through the returned session. The table gets the digest, so
    // a lost token cannot be read back, only replaced by a new sign-in.
    session.token = crypto::toHex(crypto::randomBytes(kTokenBytes));
    session.email = email;
    session.expiresAt = now + _settings.tokenLifetime.count();
    connection.execute(
        "INSERT INTO sessions (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)",
        tokenDigest(session.token), userId, now, session.expiresAt);
    return session;
}

Session AuthService::loginPassword(
    std::string_view rawEmail, std::string_view password, std::string_view totpCode)
{
    const std::string email = normalizeEmail(rawEmail);
    // Comes before the password check, so a locked-out address does not cost a slow hash.
    checkNotLockedOut(email);

    struct Stored
    {
        std::int64_t id = 0;
        std::optional<std::string> passwordHash;
        std::optional<std::string> totpSecret;
    };
    const auto stored = _database.run([&](Connection &connection) -> std::optional<Stored> {
        auto statement
            = connection.prepare("SELECT id, password_hash, totp_secret FROM users WHERE email = ?");
        statement.bindAll(email);
        if (!statement.step())
            return std::nullopt;
        return Stored { statement.integer(0), statement.optionalText(1), statement.optionalText(2) };
    });

    // The slow hash runs outside the database lock. An unknown address or an
    // account without a password is checked against a decoy hash, so both take
    // as long as a wrong password and answer the same.
    const bool hasPassword = stored && stored->passwordHash;
    // The hash must stay on the left of &&: testing hasPassword first would skip it and make the
    // answer faster for unknown addresses. The right side keeps a match with the decoy from
    // counting.
    const bool passwordOk
        = crypto::verifyPassword(password, hasPassword ? *stored->passwordHash : _decoyHash) && hasPassword;

    enum class Outcome
    {
        Success,
        BadPassword,
        TotpRequired,
        BadTotp
    };
    Session session;
    const Outcome outcome = _database.transaction([&](Connection &connection) {
        const std::int64_t at = now();
        if (!passwordOk) {
            recordEvent(connection, email, kFailedVerification, at);
            return Outcome::BadPassword;
        }
        // stored is known to hold a row here, because passwordOk is false without one.
        if (stored->totpSecret) {
            // Not recorded as a failure: the password was right, and this answer is how the client
            // learns to ask for the code.
            if (totpCode.empty())
                return Outcome::TotpRequired;
            if (!acceptTotp(connection, stored->id, *stored->totpSecret, totpCode, at)) {
                recordEvent(connection, email, kFailedVerification, at);
                return Outcome::BadTotp;
            }
        }
        session = createSession(connection, stored->id, email, at);
        return Outcome::Success;
    });

    switch (outcome) {
    case Outcome::Success:
        return session;
    case Outcome::BadPassword:
        throw ApiError(401, errors::kInvalidCredentials);
    case Outcome::TotpRequired:
        throw ApiError(401, errors::kTotpRequired);
    case Outcome::BadTotp:
        throw ApiError(401, errors::kInvalidTotp);
    }
    // Each case above leaves the function; this covers a value outside the enumeration.
    throw ApiError(500, errors::kInternal);
}

// A code is sent whether or not the address has an account: signing in with a
// code creates the account on the first successful verification. This also
// keeps the answer from telling which addresses are registered.
std::int64_t AuthService::requestLoginCode(std::string_view rawEmail)
{
    const std::string email = normalizeEmail(rawEmail);
    if (!isPlausibleEmail(email))
        throw ApiError(400, errors::kInvalidEmail);

    const std::string code = crypto::randomDigits(kLoginCodeDigits);
    const crypto::Bytes salt = crypto::randomBytes(kCodeSaltBytes);
    // The limit is checked and the request recorded in one transaction, so that two simultaneous
    // requests do not both take the last slot. A refused request is not recorded and so does not
    // extend the wait.
    const auto wait = _database.transaction([&](Connection &connection) -> std::optional<std::int64_t> {
        const std::int64_t at = now();
        if (const auto wait = retryAfter(connection, email, kCodeRequest, _settings.maxCodeRequests, at))
            return wait;
        recordEvent(connection, email, kCodeRequest, at);
        // Only expired codes go. Earlier codes that are still valid stay usable beside the new
        // one.
        connection.execute("DELETE FROM login_codes WHERE expires_at <= ?", at);
        connection.execute("INSERT INTO login_codes (email, salt, code_hash, created_at, expires_at) "
                           "VALUES (?, ?, ?, ?, ?)",
            email, salt, codeDigest(salt, code), at, at + _settings.loginCodeLifetime.count());
        return std::nullopt;
    });
    if (wait)
        throwTooManyAttempts(*wait);

    // Called after the transaction, so the code is already stored when it arrives and a slow
    // delivery does not hold up the database. Without a mailbox the code is stored but not
    // delivered.
    if (_mailbox)
        _mailbox(email, code);
    return _settings.loginCodeLifetime.count();
}

Session AuthService::verifyLoginCode(
    std::string_view rawEmail, std::string_view code, std::string_view totpCode)
{
    const std::string email = normalizeEmail(rawEmail);

    struct RateLimited
    {
        std::int64_t retryAfter;
    };
    using Outcome = std::variant<Session, RateLimited, ApiError>;

    // Everything happens in one transaction, so a code is accepted at most once
    // even when two requests race. The code stays usable while the account's
    // authenticator code is missing or wrong, so the user can add it and retry.
    Outcome outcome = _database.transaction([&](Connection &connection) -> Outcome {
        const std::int64_t at = now();
        if (const auto wait
            = retryAfter(connection, email, kFailedVerification, _settings.maxFailedVerifications, at))
            return RateLimited { *wait };

        std::optional<std::int64_t> codeId;
        // A code of the wrong shape skips the digests but still reaches the failure branch below,
        // so it counts as an attempt.
        if (isSixDigits(code)) {
            auto statement = connection.prepare("SELECT id, salt, code_hash FROM login_codes "
                                                "WHERE email = ? AND used_at IS NULL AND expires_at > ?");
            statement.bindAll(email, at);
            while (statement.step()) {
                const crypto::Bytes digest = codeDigest(statement.blob(1), code);
                const crypto::Bytes expected = statement.blob(2);
                // The comparison stands before the !codeId test and the loop does not stop early,
                // so each open code is compared whether or not one has matched. The first match is
                // kept.
                if (crypto::constantTimeEquals(crypto::asText(digest), crypto::asText(expected)) && !codeId)
                    codeId = statement.integer(0);
            }
        }
        if (!codeId) {
            recordEvent(connection, email, kFailedVerification, at);
            return ApiError(400, errors::kInvalidLoginCode);
        }

        std::optional<std::int64_t> userId;
        {
            // The block ends this query before the code is marked as used and a user may be
            // inserted.
            auto statement = connection.prepare("SELECT id, totp_secret FROM users WHERE email = ?");
            statement.bindAll(email);
            if (statement.step()) {
                userId = statement.integer(0);
                if (const auto secret = statement.optionalText(1)) {
                    if (totpCode.empty())
                        return ApiError(401, errors::kTotpRequired);
                    if (!acceptTotp(connection, *userId, *secret, totpCode, at)) {
                        recordEvent(connection, email, kFailedVerification, at);
                        return ApiError(401, errors::kInvalidTotp);
                    }
                }
            }
        }

        connection.execute("UPDATE login_codes SET used_at = ? WHERE id = ?", at, *codeId);
        // The first sign-in creates the account, with neither a password nor an authenticator
        // secret. Until a password is set, loginPassword() refuses it like an unknown address.
        if (!userId) {
            connection.execute("INSERT INTO users (email, created_at) VALUES (?, ?)", email, at);
            userId = connection.lastInsertId();
        }
        return createSession(connection, *userId, email, at);
    });

    if (auto *session = std::get_if<Session>(&outcome))
        return std::move(*session);
    if (const auto *limited = std::get_if<RateLimited>(&outcome))
        throwTooManyAttempts(limited->retryAfter);
    // With the other two alternatives handled, the variant can only hold the error.
    throw std::get<ApiError>(outcome);
}

AuthenticatedUser AuthService::authenticate(std::string_view token)
{
    if (token.empty())
        throw ApiError(401, errors::kUnauthorized);
    const auto user = _database.run([&](Connection &connection) -> std::optional<AuthenticatedUser> {
        auto statement = connection.prepare("SELECT users.id, users.email FROM sessions "
                                            "JOIN users ON users.id = sessions.user_id "
                                            "WHERE sessions.token_hash = ? AND sessions.expires_at > ?");
        // The expiry second itself is already too late: a session with expires_at 1000 works at
        // 999 but not at 1000. Using a session does not extend it.
        statement.bindAll(tokenDigest(token), now());
        if (!statement.step())
            return std::nullopt;
        return AuthenticatedUser { statement.integer(0), statement.text(1) };
    });
    if (!user)
        throw ApiError(401, errors::kUnauthorized);
    return *user;
}

std::optional<Account> AuthService::findAccount(std::string_view rawEmail)
{
    const std::string email = normalizeEmail(rawEmail);
    return _database.run([&](Connection &connection) -> std::optional<Account> {
        // The query returns just whether a hash exists, so the hash itself stays in the database.
        // The authenticator secret is returned as stored.
        auto statement = connection.prepare("SELECT id, email, password_hash IS NOT NULL, totp_secret "
                                            "FROM users WHERE email = ?");
        statement.bindAll(email);
        if (!statement.step())
            return std::nullopt;
        return Account { statement.integer(0), statement.text(1), statement.integer(2) != 0,
            statement.optionalText(3) };
    });
}

Account AuthService::createAccount(std::string_view rawEmail, std::optional<std::string_view> password,
    std::optional<std::string> totpSecretBase32)
{
    const std::string email = normalizeEmail(rawEmail);
    if (!isPlausibleEmail(email))
        throw ApiError(400, errors::kInvalidEmail);
    std::optional<std::string> hash;
    // Hashed before the database call, because the hash is slow and would hold the lock. Without a
    // password it stays empty and the account can sign in by code only.
    if (password)
        hash = crypto::hashPassword(*password, _settings.passwordIterations);
    const std::int64_t id = _database.run([&](Connection &connection) {
        connection.execute(
            "INSERT INTO users (email, password_hash, totp_secret, created_at) VALUES (?, ?, ?, ?)", email,
            hash, totpSecretBase32, now());
        return connection.lastInsertId();
    });
    return Account { id, email, hash.has_value(), std::move(totpSecretBase32) };
}

void AuthService::setPassword(std::int64_t userId, std::string_view password)
{
    const std::string hash = crypto::hashPassword(password, _settings.passwordIterations);
    _database.run([&](Connection &connection) {
        // Only the user row changes, so sessions that are already open stay valid. An unknown id
        // matches no row and is not reported.
        connection.execute("UPDATE users SET password_hash = ? WHERE id = ?", hash, userId);
    });
}

void AuthService::setTotpSecret(std::int64_t userId, const std::string &totpSecretBase32)
{
    _database.run([&](Connection &connection) {
        // The last accepted step belongs to the old secret, so it is cleared along with it and the
        // first code of the new secret is judged without it.
        connection.execute(
            "UPDATE users SET totp_secret = ?, totp_last_step = NULL WHERE id = ?", totpSecretBase32, userId);
    });
}

} // namespace ondrel::service
