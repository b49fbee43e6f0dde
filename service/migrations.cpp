/*
 * Holds the database schema as two numbered SQL steps: sign-in data first, then mailboxes and
 * their mail. Ownership runs down cascading foreign keys, from user to mailbox to folder to
 * message to attachment, so deleting a row also clears what hangs below it; SQLite does this only
 * on connections with foreign key enforcement turned on. Unfinished work lives in the rows
 * themselves: a due time that is not NULL marks a pending connection attempt or submission, and
 * the next_ column beside it names the outcome. login_codes and auth_events are tied to an address
 * and not to a user row, so they can exist without an account.
 */
#include "migrations.h"

namespace ondrel::service {

// The CREATE statements have no IF NOT EXISTS, so running a step again on a database that already
// has its tables fails at the first one. Editing the text of a step also leaves tables that were
// already created as they are, which is why a change to the schema belongs in a new step. Order
// matters too: step 2 refers to users from step 1. SQLite accepts such a reference while the
// parent table is absent, but with enforcement on, inserts into the child table then fail.
const std::vector<Migration> &serviceMigrations()
{
    // Code that inserts or moves a message must keep user_id and in_inbox in line with its folder,
    // as no constraint ties them together. The partial inbox index helps only queries that ask for
    // in_inbox = 1. In the list indexes id breaks ties: messages 7 and 8 with the same sent_at
    // come out as 8, then 7, which gives paging a fixed order. The UNIQUE pairs start with
    // user_id, so two users may connect the same address or use the same idempotency key, but one
    // user cannot do so twice. The sql delimiter lets the text hold quotes and parentheses.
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
        { 2, R"sql(
-- Mailboxes connected for a user. The mailbox password is not kept: this
-- service never logs in to a real server, so all it needs to remember is how
-- the running connection attempt will end (next_status).
CREATE TABLE mail_accounts (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    email_address TEXT NOT NULL,        -- trimmed and lower-cased
    display_name TEXT NOT NULL,
    provider TEXT NOT NULL,
    username TEXT NOT NULL,
    imap_host TEXT NOT NULL,
    imap_port INTEGER NOT NULL,
    imap_security TEXT NOT NULL,
    smtp_host TEXT NOT NULL,
    smtp_port INTEGER NOT NULL,
    smtp_security TEXT NOT NULL,
    status TEXT NOT NULL,               -- 'connecting', 'ok', 'auth_error' or 'disabled'
    next_status TEXT,                   -- where a connection attempt ends ...
    status_due_ms INTEGER,              -- ... and when (Unix ms); NULL: nothing pending
    last_synced_at INTEGER,
    last_sync_error TEXT,
    welcomed INTEGER NOT NULL DEFAULT 0,       -- the first sync has delivered the welcome mail
    receives_demo_mail INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL,
    UNIQUE (user_id, email_address)
);
CREATE INDEX mail_accounts_due ON mail_accounts(status_due_ms) WHERE status_due_ms IS NOT NULL;

-- Folders of a mailbox. The role marks the usual folders whatever their
-- name's language; the unified inbox is every folder with the role 'inbox'.
CREATE TABLE mail_folders (
    id INTEGER PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES mail_accounts(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    role TEXT NOT NULL,                 -- 'inbox', 'sent', 'drafts', 'trash', 'spam', 'archive', 'starred' or ''
    position INTEGER NOT NULL
);
CREATE INDEX mail_folders_by_account ON mail_folders(account_id, position);

-- Received and stored messages. user_id and in_inbox copy what the mailbox and
-- the folder say, so the list queries run on one index each.
CREATE TABLE mail_messages (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    account_id INTEGER NOT NULL REFERENCES mail_accounts(id) ON DELETE CASCADE,
    folder_id INTEGER NOT NULL REFERENCES mail_folders(id) ON DELETE CASCADE,
    in_inbox INTEGER NOT NULL,
    thread_id TEXT NOT NULL,
    from_address TEXT NOT NULL,
    to_addresses TEXT NOT NULL,         -- JSON array of strings
    cc_addresses TEXT NOT NULL,         -- JSON array of strings
    subject TEXT NOT NULL,
    snippet TEXT NOT NULL,
    body_text TEXT NOT NULL,
    body_html TEXT NOT NULL,
    category TEXT NOT NULL,
    is_read INTEGER NOT NULL,
    has_attachments INTEGER NOT NULL,
    sent_at INTEGER NOT NULL
);
CREATE INDEX mail_messages_by_folder ON mail_messages(folder_id, sent_at DESC, id DESC);
CREATE INDEX mail_messages_unified_inbox ON mail_messages(user_id, sent_at DESC, id DESC) WHERE in_inbox = 1;
CREATE INDEX mail_messages_unread ON mail_messages(folder_id) WHERE is_read = 0;
CREATE INDEX mail_messages_by_account ON mail_messages(account_id);
CREATE INDEX mail_messages_by_user ON mail_messages(user_id);

CREATE TABLE mail_attachments (
    id INTEGER PRIMARY KEY,
    message_id INTEGER NOT NULL REFERENCES mail_messages(id) ON DELETE CASCADE,
    filename TEXT NOT NULL,
    content_type TEXT NOT NULL,
    content_id TEXT NOT NULL,           -- '' when not referenced from the HTML body
    size_bytes INTEGER NOT NULL,
    content BLOB                        -- NULL: not fetched, cannot be downloaded
);
CREATE INDEX mail_attachments_by_message ON mail_attachments(message_id);

-- Mail the user sent through the service, with its delivery state.
CREATE TABLE outgoing_messages (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    account_id INTEGER NOT NULL REFERENCES mail_accounts(id) ON DELETE CASCADE,
    idempotency_key TEXT NOT NULL,
    to_addresses TEXT NOT NULL,         -- JSON array of strings
    subject TEXT NOT NULL,
    body_text TEXT NOT NULL,
    reply_to_message_id TEXT,
    state TEXT NOT NULL,                -- 'sending', 'sent', 'failed' or 'uncertain'
    next_state TEXT,                    -- where the submission ends ...
    state_due_ms INTEGER,               -- ... and when (Unix ms); NULL: settled
    created_at INTEGER NOT NULL,
    UNIQUE (user_id, idempotency_key)
);
CREATE INDEX outgoing_messages_by_user ON outgoing_messages(user_id, created_at DESC, id DESC);
CREATE INDEX outgoing_messages_by_account ON outgoing_messages(account_id);
CREATE INDEX outgoing_messages_due ON outgoing_messages(state_due_ms) WHERE state_due_ms IS NOT NULL;

CREATE TABLE outgoing_attachments (
    id INTEGER PRIMARY KEY,
    outgoing_id INTEGER NOT NULL REFERENCES outgoing_messages(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    filename TEXT NOT NULL,
    content_type TEXT NOT NULL,
    size_bytes INTEGER NOT NULL,
    content BLOB NOT NULL
);
CREATE INDEX outgoing_attachments_by_message ON outgoing_attachments(outgoing_id, position);

-- Users whose demo mail has been generated, so a second seeding adds nothing.
CREATE TABLE demo_mail_seeds (
    user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    kind TEXT NOT NULL,                 -- 'demo' or 'large'
    message_count INTEGER NOT NULL,
    seeded_at INTEGER NOT NULL
);
)sql" },
    };
    // The static vector is built on the first call, with initialisation that C++ makes
    // thread-safe, and then shared by later calls. It lives until the program ends, so callers may
    // keep the reference.
    return migrations;
}

} // namespace ondrel::service
