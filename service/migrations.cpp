#include "migrations.h"

namespace ondrel::service {

const std::vector<Migration> &serviceMigrations()
{
    static const std::vector<Migration> migrations = {
        { 1, R"sql(
-- Accounts. Addresses are stored trimmed and lower-cased.
CREATE TABLE users (
    id INTEGER PRIMARY KEY,
    email TEXT NOT NULL UNIQUE,
    password_hash TEXT,         -- "pbkdf2-sha256$iterations$salt$hash"; NULL: sign-in by code only
    totp_secret TEXT,           -- base32; NULL: no authenticator
    totp_last_step INTEGER,     -- last accepted time step, so a code is good only once
    created_at INTEGER NOT NULL
);

-- Bearer tokens, kept only as SHA-256 digests.
CREATE TABLE sessions (
    token_hash BLOB PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL
);
CREATE INDEX sessions_by_user ON sessions(user_id);
CREATE INDEX sessions_by_expiry ON sessions(expires_at);

-- One-time codes sent by e-mail, kept only as salted SHA-256 digests.
CREATE TABLE login_codes (
    id INTEGER PRIMARY KEY,
    email TEXT NOT NULL,
    salt BLOB NOT NULL,
    code_hash BLOB NOT NULL,
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL,
    used_at INTEGER
);
CREATE INDEX login_codes_by_email ON login_codes(email, expires_at);

-- Recent sign-in events per address, for the rate limits.
CREATE TABLE auth_events (
    id INTEGER PRIMARY KEY,
    email TEXT NOT NULL,
    kind TEXT NOT NULL,         -- 'code_request' or 'failed_verification'
    at INTEGER NOT NULL
);
CREATE INDEX auth_events_by_email ON auth_events(email, kind, at);
)sql" },
    };
    return migrations;
}

} // namespace ondrel::service
