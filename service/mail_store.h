#pragma once

#include "clock.h"
#include "crypto.h"
#include "database.h"
#include "mail_analytics.h"
#include "mail_paging.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::service {

// ---- What the store hands out -------------------------------------------

struct MailboxRecord
{
    std::int64_t id = 0;
    std::string emailAddress;
    std::string displayName;
    std::string provider;
    std::string status; // "connecting", "ok", "auth_error" or "disabled"
    std::optional<std::int64_t> lastSyncedAt;
    std::optional<std::string> lastSyncError;
};

struct FolderRecord
{
    std::int64_t id = 0;
    std::string name;
    std::string role;
    std::int64_t unreadCount = 0;
};

struct MessageSummary
{
    std::int64_t id = 0;
    std::string threadId;
    std::string fromAddress;
    std::string subject;
    std::string snippet;
    bool isRead = false;
    std::int64_t sentAt = 0;
    std::int64_t accountId = 0;
    std::string accountEmail;
    bool hasAttachments = false;
    std::string category;
};

struct AttachmentRecord
{
    std::int64_t id = 0;
    std::string filename;
    std::string contentType;
    std::string contentId;
    std::int64_t sizeBytes = 0;
    bool downloadable = false;
};

struct MessageRecord
{
    std::int64_t id = 0;
    std::int64_t accountId = 0;
    std::int64_t folderId = 0;
    std::string threadId;
    std::string fromAddress;
    std::vector<std::string> toAddresses;
    std::vector<std::string> ccAddresses;
    std::string subject;
    std::string bodyText;
    std::string bodyHtml;
    bool hasAttachments = false;
    bool isRead = false;
    std::int64_t sentAt = 0;
    std::vector<AttachmentRecord> attachments;
};

struct AttachmentContent
{
    std::string filename;
    std::string contentType;
    crypto::Bytes bytes;
};

struct OutgoingAttachmentRecord
{
    std::string filename;
    std::string contentType;
    std::int64_t sizeBytes = 0;
};

struct OutgoingRecord
{
    std::int64_t id = 0;
    std::int64_t accountId = 0;
    std::vector<std::string> to;
    std::string subject;
    std::string bodyText;
    std::optional<std::string> replyToMessageId;
    std::string state; // "sending", "sent", "failed" or "uncertain"
    std::int64_t createdAt = 0;
    std::vector<OutgoingAttachmentRecord> attachments;
};

template <typename Item> struct Page
{
    std::vector<Item> items;
    std::optional<Keyset> next; // nothing on the last page
};

// ---- What callers hand in -------------------------------------------------

// A validated request to connect a mailbox.
struct NewMailbox
{
    std::string emailAddress; // normalised
    std::string displayName;
    std::string provider;
    std::string username;
    std::string password;
    std::string imapHost;
    int imapPort = 993;
    std::string imapSecurity;
    std::string smtpHost;
    int smtpPort = 587;
    std::string smtpSecurity;
};

struct Upload
{
    std::string filename;
    std::string contentType;
    crypto::Bytes bytes;
};

// A validated send request; `accountId` is still to be checked against the user.
struct SendRequest
{
    std::int64_t accountId = 0;
    std::vector<std::string> to;
    std::string subject;
    std::string bodyText;
    std::string idempotencyKey;
    std::optional<std::int64_t> replyToMessageId;
    std::vector<Upload> attachments;
};

struct SendResult
{
    OutgoingRecord message;
    bool created = false; // false: an earlier request with the same key
};

// A mailbox created directly (demo data, tests), with its folders.
struct MailboxSetup
{
    std::string emailAddress;
    std::string displayName;
    std::string provider;
    std::string imapHost;
    std::string smtpHost;
    std::string status = "ok";
    std::optional<std::int64_t> lastSyncedAt;
    bool receivesDemoMail = false;
    std::vector<std::pair<std::string, std::string>> folders; // (name, role) in display order
};

struct NewAttachment
{
    std::string filename;
    std::string contentType;
    std::string contentId; // "" unless the HTML body refers to it with cid:
    std::int64_t sizeBytes = 0;
    std::optional<crypto::Bytes> content; // nothing: listed but not downloadable
};

struct NewMessage
{
    std::int64_t folderId = 0;
    std::string threadId; // "" gives the message a thread of its own
    std::string fromAddress;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::string subject;
    std::string bodyText;
    std::string bodyHtml;
    std::string category = "primary";
    bool isRead = false;
    std::int64_t sentAt = 0;
    std::vector<NewAttachment> attachments;
};

// Inserts messages with statements prepared once, for bulk work inside one
// transaction. Do not keep it beyond the Connection it was made with.
class MessageWriter
{
public:
    explicit MessageWriter(Connection &connection);
    std::int64_t insert(const NewMessage &message);

private:
    struct FolderFacts
    {
        std::int64_t userId;
        std::int64_t accountId;
        bool inbox;
    };
    const FolderFacts &folderFacts(std::int64_t folderId);

    Connection &_connection;
    Statement _insertMessage;
    Statement _insertAttachment;
    Statement _setThread;
    std::map<std::int64_t, FolderFacts> _folders;
};

// The snippet stored with a message: the start of its readable text.
std::string makeSnippet(const std::string &bodyText, const std::string &bodyHtml);

// The usual folders of a new mailbox, named as its provider names them.
std::vector<std::pair<std::string, std::string>> standardFolders(const std::string &provider);

struct MailSettings
{
    // How long connecting a mailbox and submitting a message take.
    std::chrono::milliseconds transitionDelay { 3000 };
    // The mailbox password that the pretend mail server refuses.
    std::string rejectedPassword = "wrong-password";
};

// Limits of one send request.
inline constexpr std::size_t kMaxSendAttachments = 10;
inline constexpr std::size_t kMaxSendAttachmentBytes = 10 * 1024 * 1024;
inline constexpr std::size_t kMaxRecipients = 100;
// The text of a message, in bytes of UTF-8.
inline constexpr std::size_t kMaxSendBodyTextBytes = 1024 * 1024;

// Recipients on these domains end a submission as "failed" or "uncertain".
inline constexpr const char *kFailingDomain = "fail.invalid";
inline constexpr const char *kUncertainDomain = "uncertain.invalid";

// The user's mail: mailboxes, folders, messages, attachments and outgoing mail.
// Every read and change takes the signed-in user's id and touches only that
// user's rows; a row of another user answers exactly like a missing one (ApiError
// 404). Safe to call from several threads.
class MailStore
{
public:
    MailStore(Database &database, Clock clock, MailSettings settings = {});

    Database &database() { return _database; }
    const MailSettings &settings() const { return _settings; }
    std::int64_t now() const { return unixSeconds(_clock()); }

    std::vector<MailboxRecord> listMailboxes(std::int64_t userId);
    std::vector<FolderRecord> listFolders(std::int64_t userId, std::int64_t accountId);
    Page<MessageSummary> listInbox(std::int64_t userId, const PageRequest &page);
    Page<MessageSummary> listFolderMessages(
        std::int64_t userId, std::int64_t folderId, const PageRequest &page);
    MessageRecord message(std::int64_t userId, std::int64_t messageId);
    void setRead(std::int64_t userId, std::int64_t messageId, bool isRead);
    AttachmentContent attachment(std::int64_t userId, std::int64_t attachmentId);
    MailSummary summary(std::int64_t userId);
    Page<OutgoingRecord> listOutgoing(std::int64_t userId, const PageRequest &page);

    // Starts connecting; ApiError 409 when the user already has the address.
    MailboxRecord createMailbox(std::int64_t userId, const NewMailbox &mailbox);
    // Starts connecting again with a new password.
    MailboxRecord updateCredential(std::int64_t userId, std::int64_t accountId, const std::string &password);
    // Removes the mailbox with its folders, messages, attachments and outgoing mail.
    void deleteMailbox(std::int64_t userId, std::int64_t accountId);
    SendResult send(std::int64_t userId, const SendRequest &request);

    // Background work, run by the worker thread (and by tests directly).
    // Ends the connection attempts and submissions that are due; returns how
    // many it ended.
    int finishDueWork();
    // Marks every connected mailbox as synchronised now.
    void markSynced();
    // Delivers one new message to a connected demo mailbox chosen by `seed`.
    // Returns false when there is no such mailbox.
    bool deliverDemoMail(std::uint64_t seed);

    // Creates a mailbox with its folders for `userId` inside `connection`'s
    // transaction. Returns its id; folder ids follow from folderIds().
    static std::int64_t insertMailbox(
        Connection &connection, std::int64_t userId, const MailboxSetup &setup, std::int64_t now);
    // Folder ids of a mailbox by role (only folders that have one).
    static std::map<std::string, std::int64_t> folderRoles(Connection &connection, std::int64_t accountId);
    static std::vector<std::int64_t> folderIds(Connection &connection, std::int64_t accountId);

private:
    std::int64_t nowMs() const { return unixMilliseconds(_clock()); }
    MailboxRecord mailboxRecord(Connection &connection, std::int64_t userId, std::int64_t accountId);
    OutgoingRecord outgoingRecord(Connection &connection, std::int64_t outgoingId);
    void startConnecting(Connection &connection, std::int64_t accountId, const std::string &password);

    Database &_database;
    Clock _clock;
    // The last analytics record of each user, with the database's change
    // count and the minute it was made for. A client asks after every page it
    // loads; the record is made again only when the data changed (any write,
    // to any table) or the minute moved on.
    struct CachedSummary
    {
        std::int64_t changes = -1;
        std::int64_t minute = -1;
        MailSummary summary;
    };
    std::mutex _summariesMutex;
    std::map<std::int64_t, CachedSummary> _summaries;
    MailSettings _settings;
};

} // namespace ondrel::service
