/*
 * Keeps users' mailboxes, folders, messages and outgoing mail in a database and imitates a mail
 * server on top of them. Connecting a mailbox or sending a message only stores a pending row with
 * its outcome and a due time; finishDueWork must be called later to apply what has come due.
 * Received mail, demo mail and Sent copies enter through MessageWriter, which fills the owner,
 * inbox and snippet columns that the lists read back without further work. Work runs inside a
 * callback on the shared Database, as a transaction where several steps must hold together.
 * Summaries are also cached in memory per user, behind _summariesMutex.
 */
#include "mail_store.h"

#include "api_error.h"
#include "demo_mail.h"
#include "mail_ids.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace ondrel::service {

namespace {

    // The same text answers a missing row and a row of another user, so a caller cannot tell the
    // two apart.
    constexpr const char *kMailboxNotFound = "mailbox not found";
    constexpr const char *kFolderNotFound = "folder not found";
    constexpr const char *kMessageNotFound = "message not found";
    constexpr const char *kAttachmentNotFound = "attachment not found";
    // Goes into last_sync_error when a pending connection ends in auth_error, and reaches the
    // client as part of the mailbox record.
    constexpr const char *kRejectedLogin
        = "Authentication failed: the mail server rejected the username or app password.";
    // Counted in UTF-8 characters, not bytes: 160 Cyrillic letters take 320 bytes and still fit.
    constexpr std::size_t kSnippetCharacters = 160;

    // Address lists are stored as one JSON text column; fromJsonArray is the way back.
    std::string toJsonArray(const std::vector<std::string> &values)
    {
        // The first three arguments are the defaults for compact output, spelled out to reach the
        // fourth. With the replace handler, invalid UTF-8 turns into the replacement character;
        // the default handler would throw and abort the insert.
        return nlohmann::json(values).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }

    // Tolerant by design of its calls: text that is not a JSON array gives an empty list, and
    // elements that are not strings are dropped, so one odd row cannot make a whole listing fail.
    std::vector<std::string> fromJsonArray(const std::string &text)
    {
        std::vector<std::string> out;
        // With exceptions turned off, a parse error yields a discarded value, which the is_array
        // test below rejects.
        const auto json = nlohmann::json::parse(text, nullptr, false);
        if (!json.is_array())
            return out;
        for (const auto &item : json) {
            if (item.is_string())
                out.push_back(item.get<std::string>());
        }
        return out;
    }

    // Changes bytes in place and keeps the length, which roughHtmlText relies on to use one offset
    // in both the original and the lowered text.
    std::string lowerAscii(std::string text)
    {
        // The cast to unsigned char is required: std::tolower is undefined for negative values,
        // which bytes of UTF-8 text can be where char is signed.
        for (char &c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    // The domain of "Name <user@domain>" or "user@domain", lower-cased.
    std::string recipientDomain(const std::string &recipient)
    {
        std::string address = recipient;
        const auto open = address.rfind('<');
        const auto close = address.rfind('>');
        if (open != std::string::npos && close != std::string::npos && close > open)
            address = address.substr(open + 1, close - open - 1);
        // The last '@' is the separator, since a quoted local part may contain one itself.
        const auto at = address.rfind('@');
        return at == std::string::npos ? std::string() : lowerAscii(address.substr(at + 1));
    }

    // Where a submission to these recipients ends when the mailbox can send.
    std::string submissionOutcome(const std::vector<std::string> &to)
    {
        // Only remembered, not returned at once, because a later recipient may still turn the
        // whole submission into "failed".
        bool uncertain = false;
        for (const std::string &recipient : to) {
            const std::string domain = recipientDomain(recipient);
            // Failure wins whatever the order: with an uncertain recipient first and a failing one
            // second, the result is "failed". An empty list falls through to "sent".
            if (domain == kFailingDomain)
                return "failed";
            if (domain == kUncertainDomain)
                uncertain = true;
        }
        return uncertain ? "uncertain" : "sent";
    }

    // readSummary picks these columns by position, so both must change together. The query using
    // them has to name mail_messages m and mail_accounts a.
    constexpr const char *kSummaryColumns
        = "m.id, m.thread_id, m.from_address, m.subject, m.snippet, m.is_read, m.sent_at, a.id, "
          "a.email_address, m.has_attachments, m.category";

    // Converts the current row of a query built on kSummaryColumns; the caller must have stepped
    // to a row first.
    MessageSummary readSummary(const Statement &row)
    {
        MessageSummary item;
        item.id = row.integer(0);
        item.threadId = row.text(1);
        item.fromAddress = row.text(2);
        item.subject = row.text(3);
        item.snippet = row.text(4);
        item.isRead = row.integer(5) != 0;
        item.sentAt = row.integer(6);
        item.accountId = row.integer(7);
        item.accountEmail = row.text(8);
        item.hasAttachments = row.integer(9) != 0;
        item.category = row.text(10);
        return item;
    }

    // Reads up to limit + 1 rows: the extra row only tells that a next page exists.
    template <typename Item, typename Read, typename TimeOf>
    Page<Item> readPage(Statement &statement, int limit, Read read, TimeOf timeOf)
    {
        // With limit 2 and three matching rows, the page holds the first two and next is the key
        // of the second, so the following query starts at the third. With exactly two rows, next
        // stays unset.
        Page<Item> page;
        bool more = false;
        while (statement.step()) {
            // Tested before reading, so the extra row is never added to the page.
            if (static_cast<int>(page.items.size()) == limit) {
                more = true;
                break;
            }
            page.items.push_back(read(statement));
        }
        // The key is that of the last row returned, not of the extra one; using the extra row
        // would skip it on the next page. The emptiness test protects back() when limit is 0.
        if (more && !page.items.empty())
            page.next = Keyset { timeOf(page.items.back()), page.items.back().id };
        return page;
    }

    // Encodes one code point by its size. For 0x2014 the three-byte branch gives e2, 80 and 94:
    // the top 4 bits, then two groups of 6 bits. Values of 0x110000 and above append nothing.
    void appendUtf8(std::string &out, std::uint32_t codePoint)
    {
        if (codePoint < 0x80) {
            out.push_back(static_cast<char>(codePoint));
        } else if (codePoint < 0x800) {
            out.push_back(static_cast<char>(0xc0 | (codePoint >> 6)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3f)));
        } else if (codePoint < 0x10000) {
            out.push_back(static_cast<char>(0xe0 | (codePoint >> 12)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3f)));
        } else if (codePoint < 0x110000) {
            out.push_back(static_cast<char>(0xf0 | (codePoint >> 18)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3f)));
        }
    }

    // The text of an HTML body, roughly: tags dropped, script and style
    // contents skipped, the common entities decoded. Only for snippets.
    std::string roughHtmlText(const std::string &html)
    {
        // Output still has runs of blanks, one per dropped tag and more; makeSnippet collapses
        // them afterwards.
        std::string out;
        std::size_t i = 0;
        // A lowered copy makes tag and entity names match in any case, while the output is taken
        // from the original text.
        const std::string lower = lowerAscii(html);
        while (i < html.size()) {
            if (html[i] == '<') {
                // These elements hold no text meant for the message body, so their contents go
                // along with their tags.
                for (const char *skipped : { "script", "style", "head", "title" }) {
                    const std::string open = std::string("<") + skipped;
                    if (lower.compare(i, open.size(), open) == 0) {
                        // Jumps to the closing tag, and the search for '>' below then drops that
                        // tag as well. Without a closing tag, i stays put and just the opening tag
                        // is removed.
                        const auto end = lower.find(std::string("</") + skipped, i);
                        if (end != std::string::npos)
                            i = end;
                        break;
                    }
                }
                // An unfinished tag at the end of the text ends the conversion, and what was
                // collected so far is the result.
                const auto close = html.find('>', i);
                if (close == std::string::npos)
                    break;
                i = close + 1;
                // A space in place of the tag keeps words apart: "one<br>two" becomes "one two"
                // instead of "onetwo".
                out.push_back(' ');
                continue;
            }
            if (html[i] == '&') {
                const auto semicolon = html.find(';', i);
                // Limits the name to nine characters, so a bare '&' followed by a semicolon much
                // later in the sentence is treated as plain text.
                if (semicolon != std::string::npos && semicolon - i <= 10) {
                    const std::string entity = lower.substr(i + 1, semicolon - i - 1);
                    // Stays unset for an entity not listed here, which is then copied to the
                    // output unchanged, starting with its '&'.
                    std::optional<std::uint32_t> codePoint;
                    if (entity == "amp")
                        codePoint = '&';
                    else if (entity == "lt")
                        codePoint = '<';
                    else if (entity == "gt")
                        codePoint = '>';
                    else if (entity == "quot")
                        codePoint = '"';
                    else if (entity == "apos" || entity == "#39")
                        codePoint = '\'';
                    else if (entity == "nbsp")
                        codePoint = ' ';
                    else if (entity == "mdash")
                        codePoint = 0x2014;
                    else if (entity == "ndash")
                        codePoint = 0x2013;
                    else if (entity == "hellip")
                        codePoint = 0x2026;
                    if (codePoint) {
                        // Continues after the semicolon, so decoded text is not decoded again:
                        // "&amp;lt;" yields "&lt;" and not "<".
                        appendUtf8(out, *codePoint);
                        i = semicolon + 1;
                        continue;
                    }
                }
            }
            out.push_back(html[i]);
            ++i;
        }
        return out;
    }

} // namespace

// Builds the one-line preview stored with a message: whitespace runs become single spaces, both
// ends are trimmed, and the text is cut at kSnippetCharacters. The HTML body counts only when the
// plain text is empty.
std::string makeSnippet(const std::string &bodyText, const std::string &bodyHtml)
{
    const std::string source = bodyText.empty() ? roughHtmlText(bodyHtml) : bodyText;
    std::string out;
    std::size_t characters = 0;
    // Marks a pending space. It is written only when another visible character follows, so
    // trailing whitespace does not use up the limit.
    bool blank = false;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(source[i]);
        // UTF-8 continuation bytes have the form 10xxxxxx. They are copied but not counted, so "é"
        // (c3 a9) is one character.
        const bool continuation = (c & 0xc0) == 0x80;
        // Stop at the first new character past the limit, never inside one.
        if (!continuation && characters >= kSnippetCharacters)
            break;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            // Whitespace before the first visible character sets no pending space, which trims the
            // start.
            blank = !out.empty();
            continue;
        }
        if (blank) {
            out.push_back(' ');
            ++characters;
            blank = false;
            // The space itself may be the last character allowed. After 159 characters and a gap,
            // it is number 160, the loop ends, and the trim below leaves 159.
            if (characters >= kSnippetCharacters)
                break;
        }
        out.push_back(static_cast<char>(c));
        if (!continuation)
            ++characters;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Pairs of display name and role, in the order they are to be shown. Names depend on the provider
// but the roles are the same in both sets, so code must look folders up by role and not by name.
std::vector<std::pair<std::string, std::string>> standardFolders(const std::string &provider)
{
    if (provider == "yandex" || provider == "mailru")
        return { { "Входящие", "inbox" }, { "Отправленные", "sent" }, { "Черновики", "drafts" },
            { "Спам", "spam" }, { "Корзина", "trash" }, { "Архив", "archive" } };
    return { { "Inbox", "inbox" }, { "Sent", "sent" }, { "Drafts", "drafts" }, { "Spam", "spam" },
        { "Trash", "trash" }, { "Archive", "archive" } };
}

// ---- MessageWriter --------------------------------------------------------

MessageWriter::MessageWriter(Connection &connection)
    : _connection(connection)
    , _insertMessage(connection.prepare(
          "INSERT INTO mail_messages (user_id, account_id, folder_id, in_inbox, thread_id, from_address, "
          "to_addresses, cc_addresses, subject, snippet, body_text, body_html, category, is_read, "
          "has_attachments, sent_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"))
    , _insertAttachment(
          connection.prepare("INSERT INTO mail_attachments (message_id, filename, content_type, "
                             "content_id, size_bytes, content) VALUES (?, ?, ?, ?, ?, ?)"))
    , _setThread(connection.prepare("UPDATE mail_messages SET thread_id = ? WHERE id = ?"))
{
}

// Finds the owner, the account and the inbox flag of a folder, with one query per folder for the
// life of the writer. A folder whose role or account changed meanwhile would still be served from
// the cache, so a writer is meant for a short burst of inserts.
const MessageWriter::FolderFacts &MessageWriter::folderFacts(std::int64_t folderId)
{
    if (const auto it = _folders.find(folderId); it != _folders.end())
        return it->second;
    auto statement = _connection.prepare("SELECT a.user_id, a.id, f.role FROM mail_folders f "
                                         "JOIN mail_accounts a ON a.id = f.account_id WHERE f.id = ?");
    statement.bindAll(folderId);
    // Throws before anything is cached, so an unknown id leaves no empty entry behind. This is a
    // caller's error and not a 404, because folder ids reach the writer from inside the service.
    if (!statement.step())
        throw DatabaseError("no folder " + std::to_string(folderId));
    return _folders[folderId]
        = FolderFacts { statement.integer(0), statement.integer(1), statement.text(2) == "inbox" };
}

// Writes the message, its thread id and its attachments as separate statements. The callers in
// this code hold a transaction around it, so that a failure halfway does not leave a message
// without its attachments.
std::int64_t MessageWriter::insert(const NewMessage &message)
{
    // Owner and account are derived from the folder and not taken from the caller, so the copied
    // columns cannot disagree with the folder's mailbox.
    const FolderFacts &folder = folderFacts(message.folderId);
    // Inline images shown in the HTML body are parts of the message, not files
    // the user was sent: they do not make a message one "with attachments".
    const bool hasFiles = std::any_of(message.attachments.begin(), message.attachments.end(),
        [](const NewAttachment &attachment) { return attachment.contentId.empty(); });
    // The values follow the column order of the prepared INSERT. reset comes first because the
    // same statement serves each message of this writer.
    _insertMessage.reset()
        .bindAll(folder.userId, folder.accountId, message.folderId, folder.inbox ? 1 : 0, message.threadId,
            message.fromAddress, toJsonArray(message.to), toJsonArray(message.cc), message.subject,
            makeSnippet(message.bodyText, message.bodyHtml), message.bodyText, message.bodyHtml,
            message.category, message.isRead ? 1 : 0, hasFiles ? 1 : 0, message.sentAt)
        .run();
    // Must be read before the attachment inserts below, which would replace it with their own row
    // ids.
    const std::int64_t id = _connection.lastInsertId();
    // A message without a thread starts one named after its own row id. That id exists only after
    // the insert, hence the second statement.
    if (message.threadId.empty())
        _setThread.reset().bindAll(publicId(IdKind::Thread, id), id).run();
    for (const NewAttachment &attachment : message.attachments) {
        // When the bytes are present, their real length wins over the declared size; sizeBytes is
        // used just for an attachment known by its description alone.
        _insertAttachment.reset().bindAll(id, attachment.filename, attachment.contentType,
            attachment.contentId,
            attachment.content ? static_cast<std::int64_t>(attachment.content->size())
                               : attachment.sizeBytes);
        // The sixth parameter is bound apart because it is either a blob or NULL. NULL is what
        // message() reports as content not available and what attachment() answers with a 404.
        if (attachment.content)
            _insertAttachment.bind(6, *attachment.content);
        else
            _insertAttachment.bind(6, nullptr);
        _insertAttachment.run();
    }
    return id;
}

// ---- MailStore ------------------------------------------------------------

MailStore::MailStore(Database &database, Clock clock, MailSettings settings)
    : _database(database)
    , _clock(std::move(clock))
    , _settings(std::move(settings))
{
}

// Stores a ready-made mailbox with its folders, skipping the pending connection that createMailbox
// goes through. It opens no transaction of its own, so the caller decides what succeeds or fails
// together with it.
std::int64_t MailStore::insertMailbox(
    Connection &connection, std::int64_t userId, const MailboxSetup &setup, std::int64_t now)
{
    // welcomed is set to 1, so a later reconnect through finishDueWork adds no welcome messages.
    // The address doubles as the username, and the ports and security modes are fixed.
    connection.execute(
        "INSERT INTO mail_accounts (user_id, email_address, display_name, provider, username, imap_host, "
        "imap_port, imap_security, smtp_host, smtp_port, smtp_security, status, last_synced_at, welcomed, "
        "receives_demo_mail, created_at) VALUES (?, ?, ?, ?, ?, ?, 993, 'ssl', ?, 587, 'starttls', ?, ?, 1, "
        "?, ?)",
        userId, setup.emailAddress, setup.displayName, setup.provider, setup.emailAddress, setup.imapHost,
        setup.smtpHost, setup.status, setup.lastSyncedAt, setup.receivesDemoMail ? 1 : 0, now);
    const std::int64_t accountId = connection.lastInsertId();
    auto insertFolder = connection.prepare(
        "INSERT INTO mail_folders (account_id, name, role, position) VALUES (?, ?, ?, ?)");
    // Positions count up from 0 in the order of setup.folders, which is the order listFolders
    // returns.
    int position = 0;
    for (const auto &[name, role] : setup.folders)
        insertFolder.reset().bindAll(accountId, name, role, position++).run();
    return accountId;
}

// Maps a role to one folder id. A role the mailbox lacks has no key, so callers use find and
// handle the missing case.
std::map<std::string, std::int64_t> MailStore::folderRoles(Connection &connection, std::int64_t accountId)
{
    // With inbox folders at positions 0 and 5, the one at 5 is stored first and then overwritten
    // by the one at 0.
    std::map<std::string, std::int64_t> roles;
    auto statement = connection.prepare("SELECT role, id FROM mail_folders WHERE account_id = ? AND role <> "
                                        "'' ORDER BY position DESC, id DESC");
    statement.bindAll(accountId);
    // Read last to first, so the first folder of a role wins.
    while (statement.step())
        roles[statement.text(0)] = statement.integer(1);
    return roles;
}

// Folder ids in display order; an empty result tells finishDueWork that the mailbox has not been
// set up yet.
std::vector<std::int64_t> MailStore::folderIds(Connection &connection, std::int64_t accountId)
{
    std::vector<std::int64_t> ids;
    auto statement
        = connection.prepare("SELECT id FROM mail_folders WHERE account_id = ? ORDER BY position, id");
    statement.bindAll(accountId);
    while (statement.step())
        ids.push_back(statement.integer(0));
    return ids;
}

// Serves both as the reader of one mailbox and as the ownership check: other methods call it just
// for the 404 it throws when the mailbox does not belong to the user.
MailboxRecord MailStore::mailboxRecord(Connection &connection, std::int64_t userId, std::int64_t accountId)
{
    auto statement = connection.prepare(
        "SELECT id, email_address, display_name, provider, status, last_synced_at, last_sync_error "
        "FROM mail_accounts WHERE id = ? AND user_id = ?");
    statement.bindAll(accountId, userId);
    if (!statement.step())
        throw ApiError(404, kMailboxNotFound);
    // Fields are filled by position, so the column list here, the one in listMailboxes and the
    // order of MailboxRecord's fields have to stay in step.
    return MailboxRecord { statement.integer(0), statement.text(1), statement.text(2), statement.text(3),
        statement.text(4), statement.optionalInteger(5), statement.optionalText(6) };
}

// A user without mailboxes gets an empty list and no error. Ordering by id keeps the list in the
// order of creation.
std::vector<MailboxRecord> MailStore::listMailboxes(std::int64_t userId)
{
    return _database.run([&](Connection &connection) {
        std::vector<MailboxRecord> out;
        auto statement = connection.prepare(
            "SELECT id, email_address, display_name, provider, status, last_synced_at, last_sync_error "
            "FROM mail_accounts WHERE user_id = ? ORDER BY id");
        statement.bindAll(userId);
        while (statement.step())
            out.push_back(
                MailboxRecord { statement.integer(0), statement.text(1), statement.text(2), statement.text(3),
                    statement.text(4), statement.optionalInteger(5), statement.optionalText(6) });
        return out;
    });
}

std::vector<FolderRecord> MailStore::listFolders(std::int64_t userId, std::int64_t accountId)
{
    return _database.run([&](Connection &connection) {
        mailboxRecord(connection, userId, accountId); // 404 for another user's mailbox
        std::vector<FolderRecord> out;
        // Unread messages are counted when asked, so setRead and the inserts have no counter to
        // maintain. The subquery also keeps folders without unread mail in the result, with 0.
        auto statement = connection.prepare(
            "SELECT f.id, f.name, f.role, "
            "(SELECT COUNT(*) FROM mail_messages m WHERE m.folder_id = f.id AND m.is_read = 0) "
            "FROM mail_folders f WHERE f.account_id = ? ORDER BY f.position, f.id");
        statement.bindAll(accountId);
        while (statement.step())
            out.push_back(FolderRecord {
                statement.integer(0), statement.text(1), statement.text(2), statement.integer(3) });
        return out;
    });
}

// One list over all the user's mailboxes, newest first. It relies on the in_inbox flag that
// MessageWriter copies from the folder's role, so no join with the folders is needed.
Page<MessageSummary> MailStore::listInbox(std::int64_t userId, const PageRequest &page)
{
    return _database.run([&](Connection &connection) {
        const std::string base = std::string("SELECT ") + kSummaryColumns
            + " FROM mail_messages m JOIN mail_accounts a ON a.id = m.account_id "
              "WHERE m.user_id = ? AND m.in_inbox = 1 ";
        const std::string order = " ORDER BY m.sent_at DESC, m.id DESC LIMIT ?";
        // The comparison mirrors the sort order, with the id separating messages of the same
        // second. After the key (100, 7) come rows such as (100, 6) or (99, 50), but not (100, 8).
        // Unlike an offset, this does not shift when new mail arrives between two pages.
        auto statement
            = connection.prepare(page.after ? base + "AND (m.sent_at, m.id) < (?, ?)" + order : base + order);
        // The placeholders differ in number between the two forms, so this branch must match the
        // one that chose the SQL. The extra row in the limit is the one readPage looks for.
        if (page.after)
            statement.bindAll(userId, page.after->time, page.after->id, page.limit + 1);
        else
            statement.bindAll(userId, page.limit + 1);
        return readPage<MessageSummary>(
            statement, page.limit, readSummary, [](const MessageSummary &item) { return item.sentAt; });
    });
}

Page<MessageSummary> MailStore::listFolderMessages(
    std::int64_t userId, std::int64_t folderId, const PageRequest &page)
{
    return _database.run([&](Connection &connection) {
        // Checked first because the list query below filters by folder alone. It also separates an
        // unknown folder, a 404, from an empty one, which gives an empty page.
        auto owner
            = connection.prepare("SELECT 1 FROM mail_folders f JOIN mail_accounts a ON a.id = f.account_id "
                                 "WHERE f.id = ? AND a.user_id = ?");
        owner.bindAll(folderId, userId);
        if (!owner.step())
            throw ApiError(404, kFolderNotFound);

        const std::string base = std::string("SELECT ") + kSummaryColumns
            + " FROM mail_messages m JOIN mail_accounts a ON a.id = m.account_id WHERE m.folder_id = ? ";
        const std::string order = " ORDER BY m.sent_at DESC, m.id DESC LIMIT ?";
        auto statement
            = connection.prepare(page.after ? base + "AND (m.sent_at, m.id) < (?, ?)" + order : base + order);
        if (page.after)
            statement.bindAll(folderId, page.after->time, page.after->id, page.limit + 1);
        else
            statement.bindAll(folderId, page.limit + 1);
        return readPage<MessageSummary>(
            statement, page.limit, readSummary, [](const MessageSummary &item) { return item.sentAt; });
    });
}

// Returns the full message with a description of each attachment but without their bytes, which
// attachment() fetches one at a time. Reading does not mark the message as read; that takes
// setRead.
MessageRecord MailStore::message(std::int64_t userId, std::int64_t messageId)
{
    return _database.run([&](Connection &connection) {
        auto statement = connection.prepare(
            "SELECT id, account_id, folder_id, thread_id, from_address, to_addresses, cc_addresses, subject, "
            "body_text, body_html, has_attachments, is_read, sent_at FROM mail_messages "
            "WHERE id = ? AND user_id = ?");
        statement.bindAll(messageId, userId);
        if (!statement.step())
            throw ApiError(404, kMessageNotFound);
        MessageRecord record;
        record.id = statement.integer(0);
        record.accountId = statement.integer(1);
        record.folderId = statement.integer(2);
        record.threadId = statement.text(3);
        record.fromAddress = statement.text(4);
        record.toAddresses = fromJsonArray(statement.text(5));
        record.ccAddresses = fromJsonArray(statement.text(6));
        record.subject = statement.text(7);
        record.bodyText = statement.text(8);
        record.bodyHtml = statement.text(9);
        record.hasAttachments = statement.integer(10) != 0;
        record.isRead = statement.integer(11) != 0;
        record.sentAt = statement.integer(12);

        // Filtering by message id is enough here, since the query above has already proved that
        // the message belongs to the user. The last column tells whether there are bytes to
        // download, without loading them.
        auto attachments = connection.prepare(
            "SELECT id, filename, content_type, content_id, size_bytes, content IS NOT NULL "
            "FROM mail_attachments WHERE message_id = ? ORDER BY id");
        attachments.bindAll(messageId);
        while (attachments.step())
            record.attachments.push_back(
                AttachmentRecord { attachments.integer(0), attachments.text(1), attachments.text(2),
                    attachments.text(3), attachments.integer(4), attachments.integer(5) != 0 });
        return record;
    });
}

// The WHERE clause carries the ownership test, so no changed row means a missing message or
// another user's. The count has to be read before another statement runs on the connection.
void MailStore::setRead(std::int64_t userId, std::int64_t messageId, bool isRead)
{
    _database.run([&](Connection &connection) {
        connection.execute("UPDATE mail_messages SET is_read = ? WHERE id = ? AND user_id = ?",
            isRead ? 1 : 0, messageId, userId);
        if (connection.changes() == 0)
            throw ApiError(404, kMessageNotFound);
    });
}

AttachmentContent MailStore::attachment(std::int64_t userId, std::int64_t attachmentId)
{
    return _database.run([&](Connection &connection) {
        // Attachments have no user column, so ownership comes from the message they belong to.
        auto statement
            = connection.prepare("SELECT a.filename, a.content_type, a.content, a.content IS NOT NULL "
                                 "FROM mail_attachments a JOIN mail_messages m ON m.id = a.message_id "
                                 "WHERE a.id = ? AND m.user_id = ?");
        statement.bindAll(attachmentId, userId);
        if (!statement.step())
            throw ApiError(404, kAttachmentNotFound);
        // Asks for NULL and not for an empty blob, so a stored file of zero bytes can still be
        // downloaded.
        if (statement.integer(3) == 0)
            throw ApiError(404, "attachment content is not available");
        return AttachmentContent { statement.text(0), statement.text(1), statement.blob(2) };
    });
}

// The summary covers the mail the user received and kept: every folder except
// Sent, Drafts, Trash and Spam. Mail the user wrote or threw away is not part
// of the flow of incoming mail it describes.
MailSummary MailStore::summary(std::int64_t userId)
{
    // Taken once, so the cache key and the calculation describe the same moment.
    const std::int64_t at = now();
    // The summary depends on the time as well as on the rows, so a cached one lives for one clock
    // minute at most. Times 120 to 179 all give minute 2, and 180 misses the cache.
    const std::int64_t minute = at / 60;
    std::vector<AnalyticsMessage> messages;
    std::vector<std::string> mailboxes;
    std::int64_t changes = 0;
    // Carries a cache hit out of the callback, since a return in there leaves the callback and not
    // this method.
    std::optional<MailSummary> cached;
    _database.run([&](Connection &connection) {
        // Read under the connection's lock, before the rows: a write after
        // this point leaves the stored count behind, so the next call reads again.
        changes = connection.totalChanges();
        {
            // This mutex is taken while the connection is held. Code holding it must therefore not
            // call into _database, or two threads could wait for each other.
            std::lock_guard lock(_summariesMutex);
            const auto found = _summaries.find(userId);
            // The change count covers writes for other users too, so any write on the connection
            // makes the cached entries stale. That costs a recalculation but needs no bookkeeping
            // in the methods that write.
            if (found != _summaries.end() && found->second.changes == changes
                && found->second.minute == minute) {
                cached = found->second.summary;
                return;
            }
        }
        auto accounts
            = connection.prepare("SELECT email_address FROM mail_accounts WHERE user_id = ? ORDER BY id");
        accounts.bindAll(userId);
        while (accounts.step())
            mailboxes.push_back(accounts.text(0));

        // Copies of the columns are collected here so that the calculation can run after the
        // connection has been released.
        auto statement = connection.prepare(
            "SELECT m.category, m.from_address, a.email_address, m.is_read, m.has_attachments, m.sent_at "
            "FROM mail_messages m JOIN mail_folders f ON f.id = m.folder_id "
            "JOIN mail_accounts a ON a.id = m.account_id "
            "WHERE m.user_id = ? AND f.role NOT IN ('sent', 'drafts', 'trash', 'spam')");
        statement.bindAll(userId);
        while (statement.step())
            messages.push_back(AnalyticsMessage { statement.text(0), statement.text(1), statement.text(2),
                statement.integer(3) != 0, statement.integer(4) != 0, statement.integer(5) });
    });
    if (cached)
        return *cached;
    // Runs outside both locks, so a large mailbox does not hold up other requests. Two calls may
    // do the same work at once; the later one to finish replaces the entry.
    MailSummary summary = summarizeMail(messages, mailboxes, at);
    std::lock_guard lock(_summariesMutex);
    // One entry per user, overwritten each time. It is stored with the count read before the rows,
    // so an entry that was overtaken by a write does not match on the next call.
    _summaries[userId] = CachedSummary { changes, minute, summary };
    return summary;
}

// Looks up by id alone and does not check the user. Callers must pass an id they have already
// selected for that user, or one from the service's own list of due work.
OutgoingRecord MailStore::outgoingRecord(Connection &connection, std::int64_t outgoingId)
{
    auto statement
        = connection.prepare("SELECT id, account_id, to_addresses, subject, body_text, "
                             "reply_to_message_id, state, created_at FROM outgoing_messages WHERE id = ?");
    statement.bindAll(outgoingId);
    if (!statement.step())
        throw ApiError(404, errors::kNotFound);
    // The empty braces stand for the attachments, which are filled from the second query.
    OutgoingRecord record { statement.integer(0), statement.integer(1), fromJsonArray(statement.text(2)),
        statement.text(3), statement.text(4), statement.optionalText(5), statement.text(6),
        statement.integer(7), {} };
    auto attachments
        = connection.prepare("SELECT filename, content_type, size_bytes FROM outgoing_attachments "
                             "WHERE outgoing_id = ? ORDER BY position");
    attachments.bindAll(outgoingId);
    while (attachments.step())
        record.attachments.push_back(
            OutgoingAttachmentRecord { attachments.text(0), attachments.text(1), attachments.integer(2) });
    return record;
}

// Pages over keys first and then loads the records, because each record needs its own attachment
// query. Only rows that are on the page are loaded this way, not the extra one.
Page<OutgoingRecord> MailStore::listOutgoing(std::int64_t userId, const PageRequest &page)
{
    return _database.run([&](Connection &connection) {
        const std::string base = "SELECT id, created_at FROM outgoing_messages WHERE user_id = ? ";
        const std::string order = " ORDER BY created_at DESC, id DESC LIMIT ?";
        auto statement
            = connection.prepare(page.after ? base + "AND (created_at, id) < (?, ?)" + order : base + order);
        if (page.after)
            statement.bindAll(userId, page.after->time, page.after->id, page.limit + 1);
        else
            statement.bindAll(userId, page.limit + 1);
        // Keyset has both the id and the time that readPage needs to build next, so the keys can
        // serve as the page's items.
        const auto keys = readPage<Keyset>(
            statement, page.limit,
            [](const Statement &row) {
                // The columns are swapped on purpose: the query gives id then created_at, while a
                // Keyset starts with the time.
                return Keyset { row.integer(1), row.integer(0) };
            },
            [](const Keyset &key) { return key.time; });
        // next can be copied as it is, since the records come in the same order as their keys.
        Page<OutgoingRecord> out;
        out.next = keys.next;
        for (const Keyset &key : keys.items)
            out.items.push_back(outgoingRecord(connection, key.id));
        return out;
    });
}

// Decides the result of the login at once but hides it in next_status until the due time. With
// nowMs at 1000000 and a delay of 1500, finishDueWork applies it from 1001500 on. The password is
// compared here and not written to the row. Ownership is not checked, so callers do that first.
void MailStore::startConnecting(Connection &connection, std::int64_t accountId, const std::string &password)
{
    const std::string outcome = password == _settings.rejectedPassword ? "auth_error" : "ok";
    // Overwrites an outcome that is still pending, so after two quick password changes only the
    // last one counts. The old error is cleared so that it is not shown during the new attempt.
    connection.execute("UPDATE mail_accounts SET status = 'connecting', next_status = ?, status_due_ms = ?, "
                       "last_sync_error = NULL WHERE id = ?",
        outcome, nowMs() + _settings.transitionDelay.count(), accountId);
}

// Returns while the mailbox is still 'connecting'. Folders and welcome messages appear when
// finishDueWork completes a successful login.
MailboxRecord MailStore::createMailbox(std::int64_t userId, const NewMailbox &mailbox)
{
    return _database.transaction([&](Connection &connection) {
        // The duplicate test is per user, so two users may connect the same address. It compares
        // the address exactly as given, and shares a transaction with the insert.
        auto existing
            = connection.prepare("SELECT 1 FROM mail_accounts WHERE user_id = ? AND email_address = ?");
        existing.bindAll(userId, mailbox.emailAddress);
        if (existing.step())
            throw ApiError(409, "mailbox already connected");
        connection.execute(
            "INSERT INTO mail_accounts (user_id, email_address, display_name, provider, username, imap_host, "
            "imap_port, imap_security, smtp_host, smtp_port, smtp_security, status, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'connecting', ?)",
            userId, mailbox.emailAddress, mailbox.displayName, mailbox.provider, mailbox.username,
            mailbox.imapHost, mailbox.imapPort, mailbox.imapSecurity, mailbox.smtpHost, mailbox.smtpPort,
            mailbox.smtpSecurity, now());
        const std::int64_t id = connection.lastInsertId();
        // Adds the outcome and the due time; a row left without them would stay in 'connecting',
        // as finishDueWork selects by due time.
        startConnecting(connection, id, mailbox.password);
        return mailboxRecord(connection, userId, id);
    });
}

MailboxRecord MailStore::updateCredential(
    std::int64_t userId, std::int64_t accountId, const std::string &password)
{
    return _database.transaction([&](Connection &connection) {
        // Called only for its 404, because startConnecting updates by account id without looking
        // at the user.
        mailboxRecord(connection, userId, accountId);
        startConnecting(connection, accountId, password);
        // Read again so that the caller sees the new 'connecting' status and the cleared error.
        return mailboxRecord(connection, userId, accountId);
    });
}

void MailStore::deleteMailbox(std::int64_t userId, std::int64_t accountId)
{
    _database.transaction([&](Connection &connection) {
        // Folders, messages, attachments and outgoing mail go with it (foreign keys).
        connection.execute("DELETE FROM mail_accounts WHERE id = ? AND user_id = ?", accountId, userId);
        // Nothing deleted means that the mailbox is missing or belongs to someone else; both end
        // in the same 404.
        if (connection.changes() == 0)
            throw ApiError(404, kMailboxNotFound);
    });
}

// Records a submission and returns it in state 'sending'; finishDueWork moves it on and files the
// Sent copy. A failing check throws before the first write.
SendResult MailStore::send(std::int64_t userId, const SendRequest &request)
{
    return _database.transaction([&](Connection &connection) {
        // A repeated key returns the message stored the first time, whatever else the new request
        // says, and the flag is false. This makes a retry after a lost reply harmless: no second
        // message is created. Keys are compared within one user.
        auto earlier = connection.prepare(
            "SELECT id FROM outgoing_messages WHERE user_id = ? AND idempotency_key = ?");
        earlier.bindAll(userId, request.idempotencyKey);
        if (earlier.step())
            return SendResult { outgoingRecord(connection, earlier.integer(0)), false };

        mailboxRecord(connection, userId, request.accountId);
        std::optional<std::string> replyTo;
        if (request.replyToMessageId) {
            // The original must be the user's own, or its thread could later be joined by somebody
            // else's message.
            auto original = connection.prepare("SELECT 1 FROM mail_messages WHERE id = ? AND user_id = ?");
            original.bindAll(*request.replyToMessageId, userId);
            if (!original.step())
                throw ApiError(404, kMessageNotFound);
            // Stored in its public text form, which the client gets back unchanged; finishDueWork
            // parses it to find the thread.
            replyTo = publicId(IdKind::Message, *request.replyToMessageId);
        }

        // The outcome depends on the recipients alone at this point. Whether the mailbox can send
        // is judged when the message comes due, so sending from a mailbox that is still connecting
        // is accepted.
        connection.execute(
            "INSERT INTO outgoing_messages (user_id, account_id, idempotency_key, to_addresses, "
            "subject, body_text, reply_to_message_id, state, next_state, state_due_ms, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, 'sending', ?, ?, ?)",
            userId, request.accountId, request.idempotencyKey, toJsonArray(request.to), request.subject,
            request.bodyText, replyTo, submissionOutcome(request.to),
            nowMs() + _settings.transitionDelay.count(), now());
        const std::int64_t id = connection.lastInsertId();
        auto insertAttachment = connection.prepare("INSERT INTO outgoing_attachments (outgoing_id, position, "
                                                   "filename, content_type, size_bytes, content) "
                                                   "VALUES (?, ?, ?, ?, ?, ?)");
        // Numbers the files from 0 in upload order, which the readers of this table sort by.
        int position = 0;
        for (const Upload &upload : request.attachments)
            insertAttachment.reset()
                .bindAll(id, position++, upload.filename, upload.contentType,
                    static_cast<std::int64_t>(upload.bytes.size()), upload.bytes)
                .run();
        return SendResult { outgoingRecord(connection, id), true };
    });
}

// Applies the outcomes that have come due, for all users, and returns how many mailboxes and
// messages were settled, failures included. Calling it with nothing due changes nothing and
// returns 0.
int MailStore::finishDueWork()
{
    // Due times are kept in milliseconds, while the times shown to users are in seconds. Both are
    // taken once, so the whole pass works with one moment.
    const std::int64_t atMs = nowMs();
    const std::int64_t at = now();
    return _database.transaction([&](Connection &connection) {
        int finished = 0;

        // A copy of what is needed from the row, including welcomed as it was before the update
        // below sets it.
        struct DueMailbox
        {
            std::int64_t id;
            std::string nextStatus;
            std::string email;
            std::string provider;
            bool welcomed;
        };
        // Rows are collected before anything is changed, and the inner block closes the query, so
        // the updates do not alter a table that is still being read.
        std::vector<DueMailbox> mailboxes;
        {
            // Settled rows have a NULL due time, which no comparison matches, so each outcome is
            // applied once.
            auto due = connection.prepare("SELECT id, next_status, email_address, provider, welcomed "
                                          "FROM mail_accounts WHERE status_due_ms <= ?");
            due.bindAll(atMs);
            while (due.step())
                mailboxes.push_back(DueMailbox {
                    due.integer(0), due.text(1), due.text(2), due.text(3), due.integer(4) != 0 });
        }
        for (const DueMailbox &mailbox : mailboxes) {
            ++finished;
            // Whatever is not "ok" ends as auth_error. Clearing the due time along with the status
            // takes the row out of the next pass.
            if (mailbox.nextStatus != "ok") {
                connection.execute("UPDATE mail_accounts SET status = 'auth_error', last_sync_error = ?, "
                                   "next_status = NULL, status_due_ms = NULL WHERE id = ?",
                    kRejectedLogin, mailbox.id);
                continue;
            }
            connection.execute(
                "UPDATE mail_accounts SET status = 'ok', last_synced_at = ?, last_sync_error = NULL, "
                "next_status = NULL, status_due_ms = NULL, welcomed = 1 WHERE id = ?",
                at, mailbox.id);
            // The first successful sync finds the mailbox's folders and a few messages.
            if (folderIds(connection, mailbox.id).empty()) {
                // Runs only for a mailbox without folders, so a reconnect after a password change
                // keeps the existing ones. The order of standardFolders becomes the position.
                auto insertFolder = connection.prepare(
                    "INSERT INTO mail_folders (account_id, name, role, position) VALUES (?, ?, ?, ?)");
                int position = 0;
                for (const auto &[name, role] : standardFolders(mailbox.provider))
                    insertFolder.reset().bindAll(mailbox.id, name, role, position++).run();
            }
            // Uses the value read before the update, which has already set the column to 1. A
            // mailbox is thus welcomed on its first successful login and not on later ones.
            if (!mailbox.welcomed) {
                const auto roles = folderRoles(connection, mailbox.id);
                if (const auto inbox = roles.find("inbox"); inbox != roles.end()) {
                    // One writer for the whole batch, so the statements are prepared once and the
                    // inbox is looked up once.
                    MessageWriter writer(connection);
                    for (const NewMessage &message :
                        welcomeMessages(mailbox.email, mailbox.provider, inbox->second, at))
                        writer.insert(message);
                }
            }
        }

        // Carries the outcome that send chose; the loop below may still override it with "failed".
        struct DueOutgoing
        {
            std::int64_t id;
            std::int64_t accountId;
            std::string nextState;
        };
        // Messages come after mailboxes for a reason: if a login and a message fall due in the
        // same pass, the message sees the mailbox's new status.
        std::vector<DueOutgoing> outgoing;
        {
            auto due = connection.prepare(
                "SELECT id, account_id, next_state FROM outgoing_messages WHERE state_due_ms <= ?");
            due.bindAll(atMs);
            while (due.step())
                outgoing.push_back(DueOutgoing { due.integer(0), due.integer(1), due.text(2) });
        }
        for (const DueOutgoing &item : outgoing) {
            ++finished;
            auto account = connection.prepare(
                "SELECT status, email_address, display_name, user_id FROM mail_accounts WHERE id = ?");
            account.bindAll(item.accountId);
            // Looks at the status now and not at the time of sending. A status other than 'ok',
            // including 'connecting', fails the message, and so does a missing account row.
            const bool canSend = account.step() && account.text(0) == "ok";
            // A mailbox whose login fails cannot submit anything.
            const std::string state = canSend ? item.nextState : "failed";
            connection.execute(
                "UPDATE outgoing_messages SET state = ?, next_state = NULL, state_due_ms = NULL WHERE id = ?",
                state, item.id);
            // Failed and uncertain messages are settled as well but leave no copy. Past this point
            // the account row was found, so its columns can be read below.
            if (state != "sent")
                continue;
            // Like a mail server, keep a copy in the mailbox's Sent folder.
            const auto roles = folderRoles(connection, item.accountId);
            const auto sentFolder = roles.find("sent");
            // A mailbox without a Sent folder still counts the message as sent; just the copy is
            // left out.
            if (sentFolder == roles.end())
                continue;
            const OutgoingRecord record = outgoingRecord(connection, item.id);
            const std::string displayName = account.text(2);
            const std::string address = account.text(1);
            NewMessage copy;
            copy.folderId = sentFolder->second;
            copy.fromAddress = displayName.empty() ? address : displayName + " <" + address + ">";
            copy.to = record.to;
            copy.subject = record.subject;
            copy.bodyText = record.bodyText;
            // The user wrote it, so it must not raise the unread count of the Sent folder.
            copy.isRead = true;
            // Dated by the moment the user pressed send, not by this pass, so the copy sorts where
            // the user expects it.
            copy.sentAt = record.createdAt;
            if (record.replyToMessageId) {
                auto thread = connection.prepare("SELECT thread_id FROM mail_messages WHERE id = ?");
                // If the id does not parse or the original has been deleted since, no row is
                // found, threadId stays empty and the writer starts a new thread for the copy.
                thread.bindAll(parsePublicId(IdKind::Message, *record.replyToMessageId).value_or(0));
                if (thread.step())
                    copy.threadId = thread.text(0);
            }
            auto files
                = connection.prepare("SELECT filename, content_type, content FROM outgoing_attachments "
                                     "WHERE outgoing_id = ? ORDER BY position");
            files.bindAll(item.id);
            while (files.step()) {
                NewAttachment file;
                file.filename = files.text(0);
                file.contentType = files.text(1);
                // Setting the content makes the writer take the size from the bytes, so sizeBytes
                // can be left alone.
                file.content = files.blob(2);
                copy.attachments.push_back(std::move(file));
            }
            MessageWriter(connection).insert(copy);
        }
        return finished;
    });
}

// Moves the sync time of all connected mailboxes at once, for every user. Those still connecting
// or with a rejected login keep their old time.
void MailStore::markSynced()
{
    const std::int64_t at = now();
    _database.run([&](Connection &connection) {
        connection.execute("UPDATE mail_accounts SET last_synced_at = ? WHERE status = 'ok'", at);
    });
}

// Puts one demo message into one mailbox and returns whether it did. False means that no connected
// mailbox takes demo mail, or that the chosen one has no inbox; no other mailbox is tried then.
bool MailStore::deliverDemoMail(std::uint64_t seed)
{
    const std::int64_t at = now();
    return _database.transaction([&](Connection &connection) {
        // Holds what demoArrival needs to address the message to the mailbox's owner.
        struct Candidate
        {
            std::int64_t id;
            std::string email;
            std::string displayName;
            std::string provider;
        };
        std::vector<Candidate> candidates;
        // The order by id makes the choice repeatable: the same seed and the same mailboxes pick
        // the same one.
        auto statement
            = connection.prepare("SELECT id, email_address, display_name, provider FROM mail_accounts "
                                 "WHERE receives_demo_mail = 1 AND status = 'ok' ORDER BY id");
        while (statement.step())
            candidates.push_back(
                Candidate { statement.integer(0), statement.text(1), statement.text(2), statement.text(3) });
        if (candidates.empty())
            return false;
        // Seed 7 with three candidates picks index 1. The emptiness test above must stay in front
        // of this, since a remainder by zero is undefined.
        const Candidate &chosen = candidates[seed % candidates.size()];
        const auto roles = folderRoles(connection, chosen.id);
        const auto inbox = roles.find("inbox");
        if (inbox == roles.end())
            return false;
        // The seed goes on to demoArrival as well, so one number drives both the choice of mailbox
        // and the message.
        MessageWriter(connection)
            .insert(demoArrival(seed, chosen.email, chosen.displayName, chosen.provider, inbox->second, at));
        return true;
    });
}

} // namespace ondrel::service
