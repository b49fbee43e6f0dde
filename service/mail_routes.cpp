/*
 * Serves the dashboard's mail API: each route takes the signed-in user's id, checks and converts
 * what the path, query or body holds, makes one call to the MailStore and shapes the result as
 * JSON or raw bytes. The parsing helpers throw ApiError, and they run before the store call, so a
 * request refused here has changed nothing. Row numbers are turned into prefixed public ids on the
 * way out and parsed back on the way in, with the kind checked both times by the same functions.
 * The handlers share the store by reference and keep no state of their own between requests.
 */
#include "mail_routes.h"

#include "api_error.h"
#include "auth_routes.h"
#include "auth_service.h"
#include "mail_ids.h"

#include <algorithm>
#include <set>

namespace ondrel::service {

namespace {

    constexpr const char *kBase = "/v1/dashboard/mail";
    // One path segment as sent; the router decodes it for the handler.
    constexpr const char *kSegment = "([^/]+)";

    std::string path(const std::string &rest)
    {
        return std::string(kBase) + rest;
    }

    // An unset time becomes an explicit null, so the member is present in the answer either way.
    Json optionalTime(const std::optional<std::int64_t> &time)
    {
        return time ? Json(isoUtc(*time)) : Json(nullptr);
    }

    // An identifier from the path; any text this service did not hand out
    // answers 404 like an identifier of another user.
    std::int64_t idFromPath(const RequestContext &context, std::size_t index, IdKind kind)
    {
        const auto id = parsePublicId(kind, context.pathParameter(index));
        if (!id)
            throw ApiError(404, errors::kNotFound);
        return *id;
    }

    // ---- Body members ------------------------------------------------------

    const Json *member(const Json &body, const char *name)
    {
        const auto it = body.find(name);
        // An explicit null counts as absent, so the callers treat {"to": null} like {}. The
        // pointer leads into `body` itself and is valid only while that Json lives unchanged.
        return it == body.end() || it->is_null() ? nullptr : &*it;
    }

    // Tells three cases apart: an absent member gives "" or, if `required`, a 400; a member of
    // another type is a 400 even when it is optional; an empty string passes unless `allowEmpty`
    // is false. So `required` alone still lets a client send "", which parseNewMailbox uses for
    // members that have a fallback.
    std::string stringMember(const Json &body, const char *name, bool required, bool allowEmpty = true)
    {
        const Json *value = member(body, name);
        if (!value) {
            if (required)
                throw ApiError(400, std::string(name) + " is required");
            return {};
        }
        if (!value->is_string())
            throw ApiError(400, std::string(name) + " must be a string");
        std::string text = value->get<std::string>();
        if (!allowEmpty && text.empty())
            throw ApiError(400, std::string(name) + " is required");
        return text;
    }

    int portMember(const Json &body, const char *name)
    {
        const Json *value = member(body, name);
        if (!value)
            throw ApiError(400, std::string(name) + " is required");
        // Whole JSON numbers only: 993.0, "993" and true are refused.
        if (!value->is_number_integer())
            throw ApiError(400, std::string(name) + " must be an integer");
        // Read as 64 bits and narrowed only after the range test; a direct read into a smaller
        // type could turn 65537 into a port that looks valid.
        const auto port = value->get<std::int64_t>();
        if (port < 1 || port > 65535)
            throw ApiError(400, std::string(name) + " must be from 1 to 65535");
        return static_cast<int>(port);
    }

    // Strips blanks at both ends and leaves inner ones alone. The end is cut first, so a text of
    // blanks only is already empty when the second loop starts, and substr(0) of it is "".
    std::string trimmed(std::string text)
    {
        const auto isBlank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        while (!text.empty() && isBlank(static_cast<unsigned char>(text.back())))
            text.pop_back();
        std::size_t start = 0;
        while (start < text.size() && isBlank(static_cast<unsigned char>(text[start])))
            ++start;
        return text.substr(start);
    }

    bool hasControlCharacters(const std::string &text)
    {
        return std::any_of(text.begin(), text.end(), [](char c) {
            // Without the cast, bytes of 0x80 and above are negative where char is signed and
            // would pass as below 0x20, so any non-ASCII UTF-8 name would be refused.
            const auto u = static_cast<unsigned char>(c);
            return u < 0x20 || u == 0x7f;
        });
    }

    // A host name or address literal; no blanks, slashes or user parts.
    bool isPlausibleHost(const std::string &host)
    {
        // An empty host fails here, so a caller that allows one, as parseNewMailbox does, has to
        // test for it first.
        if (host.empty() || host.size() > 253)
            return false;
        return std::all_of(host.begin(), host.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
                || c == '-' || c == ':' || c == '[' || c == ']' || c == '_';
        });
    }

    const std::set<std::string> &knownProviders()
    {
        // Built once on the first call and only read afterwards. The lookup is exact, so "Gmail"
        // is unknown. "custom" is the one entry that parseNewMailbox treats differently: it makes
        // both host names mandatory.
        static const std::set<std::string> providers = { "gmail", "outlook", "yandex", "mailru", "custom" };
        return providers;
    }

    // The accepted values for both imap_security and smtp_security. A new mode also has to be
    // added to the two error messages in parseNewMailbox, which spell the list out.
    const std::set<std::string> &securityModes()
    {
        static const std::set<std::string> modes = { "ssl", "starttls", "none" };
        return modes;
    }

    // Builds the mailbox member by member, and the first failure decides the answer. All members
    // read here must be present, even those that may be empty: a "custom" mailbox must name its
    // servers, while another provider may send "" for a host but still has to send both ports.
    NewMailbox parseNewMailbox(const JsonBody &body)
    {
        const Json &json = body.json();
        NewMailbox mailbox;
        // Normalized before the check, so the form that is tested is also the form that is stored
        // in the record and used as the fallback user name.
        mailbox.emailAddress = AuthService::normalizeEmail(stringMember(json, "email_address", true));
        if (!AuthService::isPlausibleEmail(mailbox.emailAddress))
            throw ApiError(400, errors::kInvalidEmail);
        mailbox.displayName = trimmed(stringMember(json, "display_name", true));
        mailbox.provider = stringMember(json, "provider", true);
        if (!knownProviders().count(mailbox.provider))
            throw ApiError(400, "unknown provider");
        // Tested after trimming, so "" and "   " both fall back to the email address, while a
        // missing or null username is still a 400.
        mailbox.username = trimmed(stringMember(json, "username", true));
        if (mailbox.username.empty())
            mailbox.username = mailbox.emailAddress;
        // Not trimmed, unlike the members around it: a blank at either end may be part of the
        // password.
        mailbox.password = stringMember(json, "password", true, false);
        mailbox.imapHost = trimmed(stringMember(json, "imap_host", true));
        mailbox.imapPort = portMember(json, "imap_port");
        mailbox.imapSecurity = stringMember(json, "imap_security", true);
        mailbox.smtpHost = trimmed(stringMember(json, "smtp_host", true));
        mailbox.smtpPort = portMember(json, "smtp_port");
        mailbox.smtpSecurity = stringMember(json, "smtp_security", true);
        if (!securityModes().count(mailbox.imapSecurity))
            throw ApiError(400, "imap_security must be \"ssl\", \"starttls\" or \"none\"");
        if (!securityModes().count(mailbox.smtpSecurity))
            throw ApiError(400, "smtp_security must be \"ssl\", \"starttls\" or \"none\"");
        // The service knows the servers of the providers it supports natively;
        // any other server must be named.
        const bool custom = mailbox.provider == "custom";
        // The pairs hold pointers, so the loop tests the mailbox's own strings and one body covers
        // both servers, with `name` used for the message. An empty host gets past both tests when
        // the provider is not "custom".
        for (const auto &[name, host] :
            { std::pair { "imap_host", &mailbox.imapHost }, std::pair { "smtp_host", &mailbox.smtpHost } }) {
            if (host->empty() && custom)
                throw ApiError(400, std::string(name) + " is required");
            if (!host->empty() && !isPlausibleHost(*host))
                throw ApiError(400, std::string(name) + " is not a valid host name");
        }
        // Runs on the trimmed texts: a line break at the end of a display name has already been
        // dropped, while one in the middle is refused.
        if (hasControlCharacters(mailbox.displayName) || hasControlCharacters(mailbox.username))
            throw ApiError(400, "display_name and username must not contain control characters");
        return mailbox;
    }

    // "anna@example.com" or "Anna Smith <anna@example.com>".
    bool isValidRecipient(const std::string &recipient)
    {
        // The empty test has to stay first, because back() below needs at least one character.
        if (recipient.empty() || recipient.size() > 320 || hasControlCharacters(recipient))
            return false;
        std::string address = recipient;
        if (recipient.back() == '>') {
            const auto open = recipient.rfind('<');
            if (open == std::string::npos)
                return false;
            address = recipient.substr(open + 1, recipient.size() - open - 2);
        }
        return AuthService::isPlausibleEmail(AuthService::normalizeEmail(address))
            && address.find_first_of("<>,;\" ") == std::string::npos;
    }

    // The last part of a path, whichever separator the client's system uses.
    std::string baseName(const std::string &filename)
    {
        const auto slash = filename.find_last_of("/\\");
        // "C:\docs\a.txt" and "docs/a.txt" both give "a.txt". A text that ends in a separator
        // gives "", which parseSendRequest refuses.
        return slash == std::string::npos ? filename : filename.substr(slash + 1);
    }

    // Checks the whole message before anything reaches the store. Malformed members answer 400,
    // ids that do not parse answer 404, and a body or attachments over their limits answer 413.
    // Cheap tests of type and count come before the loops, so an oversized list is refused without
    // looking at its items.
    SendRequest parseSendRequest(const JsonBody &body)
    {
        const Json &json = body.json();
        SendRequest request;
        // An absent or empty account_id is a 400, but a text that is no account id, such as
        // "msg_7", answers 404 as a mailbox that cannot be found.
        const auto account = parsePublicId(IdKind::Account, stringMember(json, "account_id", true, false));
        if (!account)
            throw ApiError(404, "mailbox not found");
        request.accountId = *account;

        const Json *to = member(json, "to");
        if (!to)
            throw ApiError(400, "to is required");
        if (!to->is_array())
            throw ApiError(400, "to must be an array of addresses");
        if (to->empty())
            throw ApiError(400, "to needs at least one address");
        if (to->size() > kMaxRecipients)
            throw ApiError(400, "too many recipients (at most " + std::to_string(kMaxRecipients) + ")");
        for (const Json &item : *to) {
            if (!item.is_string())
                throw ApiError(400, "to must be an array of addresses");
            // Trimmed before the check, and the trimmed text is what the request keeps. Order and
            // repeated addresses are left as the client sent them.
            const std::string recipient = trimmed(item.get<std::string>());
            if (!isValidRecipient(recipient))
                throw ApiError(400, "invalid recipient address: " + recipient);
            request.to.push_back(recipient);
        }

        // The subject may be left out and is then empty; body_text has to be present but may be
        // "".
        request.subject = stringMember(json, "subject", false);
        request.bodyText = stringMember(json, "body_text", true);
        // size() counts bytes, not characters, so text outside ASCII reaches the limit with fewer
        // characters.
        if (request.bodyText.size() > kMaxSendBodyTextBytes)
            throw ApiError(413, "body_text exceeds 1 MiB");
        // Required and never empty, because the store's send uses it to recognize a repeated
        // request. The length limit counts bytes here as well.
        request.idempotencyKey = stringMember(json, "idempotency_key", true, false);
        if (request.idempotencyKey.size() > 200 || hasControlCharacters(request.idempotencyKey))
            throw ApiError(400, "idempotency_key must be at most 200 printable characters");
        // Absent and null both mean that the message is not a reply, and replyToMessageId then
        // keeps its default.
        if (const Json *reply = member(json, "reply_to_message_id")) {
            if (!reply->is_string())
                throw ApiError(400, "reply_to_message_id must be a string");
            const auto id = parsePublicId(IdKind::Message, reply->get<std::string>());
            if (!id)
                throw ApiError(404, "message not found");
            request.replyToMessageId = *id;
        }

        if (const Json *attachments = member(json, "attachments")) {
            if (!attachments->is_array())
                throw ApiError(400, "attachments must be an array");
            if (attachments->size() > kMaxSendAttachments)
                throw ApiError(413, "at most " + std::to_string(kMaxSendAttachments) + " attachments");
            // Sums the decoded sizes over all attachments, not the longer Base64 texts. With the
            // 10 MiB named in the message, three files of 4 MiB pass at 4 and 8 and fail at 12,
            // before the third is stored in the request.
            std::size_t total = 0;
            for (const Json &item : *attachments) {
                if (!item.is_object())
                    throw ApiError(400, "every attachment must be an object");
                Upload upload;
                // Only the last path part is kept, and the tests below run on that part. They have
                // to follow baseName, since "docs/" is not empty when it arrives but is
                // afterwards, and "a/.." becomes "..".
                upload.filename = baseName(stringMember(item, "filename", true, false));
                if (upload.filename.empty() || upload.filename == "." || upload.filename == ".."
                    || hasControlCharacters(upload.filename) || upload.filename.size() > 255)
                    throw ApiError(400, "invalid attachment filename");
                upload.contentType = stringMember(item, "content_type", false);
                // Covers a missing type as well as an empty one, so each upload leaves here with a
                // type.
                if (upload.contentType.empty())
                    upload.contentType = "application/octet-stream";
                if (hasControlCharacters(upload.contentType) || upload.contentType.size() > 255)
                    throw ApiError(400, "invalid attachment content_type");
                const std::string content = stringMember(item, "content", true);
                auto bytes = crypto::base64DecodeStrict(content);
                if (!bytes)
                    throw ApiError(400, "attachment content must be standard Base64");
                total += bytes->size();
                if (total > kMaxSendAttachmentBytes)
                    throw ApiError(413, "attachments exceed 10 MiB in total");
                // The bytes are moved rather than copied, so `bytes` must not be read after this;
                // its size was added to the total above.
                upload.bytes = std::move(*bytes);
                request.attachments.push_back(std::move(upload));
            }
        }
        return request;
    }

    // The common envelope of the paged lists. `next` is the position the store hands back for the
    // following page; without one, next_cursor is null, which tells the client to stop. `kind`
    // must be the one given to pageRequest in the same handler, or the client's next request is
    // refused with a 400.
    Json pageJson(std::vector<Json> items, const std::optional<Keyset> &next, CursorKind kind)
    {
        Json page = Json::object();
        page["data"] = Json(std::move(items));
        page["next_cursor"] = next ? Json(encodeCursor(kind, *next)) : Json(nullptr);
        return page;
    }

    // The kind keeps the lists apart: a cursor from /sent starts with "o" once decoded, so /inbox,
    // which expects "m", answers 400 to it.
    PageRequest pageRequest(const RequestContext &context, CursorKind kind)
    {
        return parsePageRequest(context.queryParameter("limit"), context.queryParameter("cursor"), kind);
    }

    Json bucketsJson(const std::vector<CountBucket> &buckets)
    {
        // Starting from an array makes an empty list come out as [] and not null. The order of the
        // buckets is kept, as it carries meaning: largest first, or oldest day first for "daily".
        Json out = Json::array();
        for (const CountBucket &bucket : buckets)
            out.push_back(Json { { "label", bucket.label }, { "count", bucket.count } });
        return out;
    }

    // Like bucketsJson, with the unread count beside the total; used for the senders and the
    // mailboxes.
    Json statsJson(const std::vector<CountWithUnread> &stats)
    {
        Json out = Json::array();
        for (const CountWithUnread &stat : stats)
            out.push_back(
                Json { { "label", stat.label }, { "count", stat.count }, { "unread", stat.unread } });
        return out;
    }

    // Content-Disposition with the name both as plain ASCII and in RFC 5987 form.
    std::string contentDisposition(const std::string &filename)
    {
        std::string ascii;
        std::string encoded;
        static const char *hex = "0123456789ABCDEF";
        // Reads unsigned bytes, since the shifts below need an index from 0 to 15. A two-byte "é"
        // followed by ".pdf" gives "_.pdf" in the plain form and "%C3%A9.pdf" in the encoded one.
        for (unsigned char c : filename) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '.' || c == '-' || c == '_';
            // One "_" for each character the plain form cannot carry.
            if (c < 0x80)
                ascii.push_back(c >= 0x20 && c != '"' && c != '\\' && c != 0x7f ? static_cast<char>(c) : '_');
            else if ((c & 0xc0) != 0x80)
                ascii.push_back('_');
            // A narrower set than the plain form allows: a blank stays a blank in the quoted name
            // but becomes "%20" here.
            if (plain) {
                encoded.push_back(static_cast<char>(c));
            } else {
                encoded.push_back('%');
                encoded.push_back(hex[c >> 4]);
                encoded.push_back(hex[c & 15]);
            }
        }
        return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
    }

} // namespace

// The answer for a mailbox holds its identity and sync state; user name, password and server
// settings are not part of it, so creating a mailbox or changing its password does not echo them.
Json mailboxJson(const MailboxRecord &mailbox)
{
    return Json { { "id", publicId(IdKind::Account, mailbox.id) }, { "email_address", mailbox.emailAddress },
        { "display_name", mailbox.displayName }, { "provider", mailbox.provider },
        { "status", mailbox.status }, { "last_synced_at", optionalTime(mailbox.lastSyncedAt) },
        { "last_sync_error", mailbox.lastSyncError ? Json(*mailbox.lastSyncError) : Json(nullptr) } };
}

// The role is passed on as the record has it, next to the name to display.
Json folderJson(const FolderRecord &folder)
{
    return Json { { "id", publicId(IdKind::Folder, folder.id) }, { "display_name", folder.name },
        { "unread_count", folder.unreadCount }, { "role", folder.role } };
}

// The row of a list: a snippet in place of the bodies, and the mailbox address beside its id.
// thread_id is copied from the record as it stands, while the message and account ids go through
// publicId.
Json messageSummaryJson(const MessageSummary &item)
{
    return Json { { "id", publicId(IdKind::Message, item.id) }, { "thread_id", item.threadId },
        { "from_address", item.fromAddress }, { "subject", item.subject }, { "snippet", item.snippet },
        { "is_read", item.isRead }, { "sent_at", isoUtc(item.sentAt) },
        { "account_id", publicId(IdKind::Account, item.accountId) }, { "account_email", item.accountEmail },
        { "has_attachments", item.hasAttachments }, { "category", item.category } };
}

Json messageJson(const MessageRecord &message)
{
    // Starts as an array so that a message without attachments shows []. Each entry has its own
    // public id, which the download route takes back.
    Json attachments = Json::array();
    for (const AttachmentRecord &attachment : message.attachments)
        attachments.push_back(
            Json { { "id", publicId(IdKind::Attachment, attachment.id) }, { "filename", attachment.filename },
                { "content_type", attachment.contentType }, { "content_id", attachment.contentId },
                { "size_bytes", attachment.sizeBytes }, { "downloadable", attachment.downloadable } });
    return Json { { "id", publicId(IdKind::Message, message.id) },
        { "account_id", publicId(IdKind::Account, message.accountId) },
        { "folder_id", publicId(IdKind::Folder, message.folderId) }, { "thread_id", message.threadId },
        { "from_address", message.fromAddress }, { "to_addresses", message.toAddresses },
        { "cc_addresses", message.ccAddresses }, { "subject", message.subject },
        { "body_text", message.bodyText }, { "body_html", message.bodyHtml },
        { "has_attachments", message.hasAttachments }, { "is_read", message.isRead },
        { "sent_at", isoUtc(message.sentAt) }, { "attachments", attachments } };
}

Json outgoingJson(const OutgoingRecord &message)
{
    // Unlike those in messageJson, these attachments carry no id, only name, size and type.
    Json attachments = Json::array();
    for (const OutgoingAttachmentRecord &attachment : message.attachments)
        attachments.push_back(Json { { "filename", attachment.filename },
            { "size_bytes", attachment.sizeBytes }, { "content_type", attachment.contentType } });
    return Json { { "id", publicId(IdKind::Outgoing, message.id) },
        { "account_id", publicId(IdKind::Account, message.accountId) }, { "to", message.to },
        { "subject", message.subject }, { "body_text", message.bodyText }, { "state", message.state },
        { "created_at", isoUtc(message.createdAt) },
        { "reply_to_message_id", message.replyToMessageId ? Json(*message.replyToMessageId) : Json(nullptr) },
        { "attachments", attachments } };
}

Json summaryJson(const MailSummary &summary)
{
    // Passes the heatmap on as a flat array: Monday 00:00 is slot 0 if weekday 1 is Monday, and an
    // empty one stays [].
    return Json { { "total", summary.total }, { "unread", summary.unread },
        { "attachments", summary.attachments }, { "today", summary.today },
        { "categories", bucketsJson(summary.categories) }, { "top_senders", bucketsJson(summary.topSenders) },
        { "daily", bucketsJson(summary.daily) }, { "last_week", summary.lastWeek },
        { "previous_week", summary.previousWeek },
        { "unread_categories", bucketsJson(summary.unreadCategories) },
        { "noisy_senders", statsJson(summary.noisySenders) }, { "accounts", statsJson(summary.accounts) },
        { "heatmap", summary.heatmap } };
}

// Each handler holds a reference to `store`, so the store has to outlive the returned routes. All
// routes demand a signed-in user, and each store call gets that user's id as its first argument; a
// new route should keep to both.
std::vector<Route> mailRoutes(MailStore &store)
{
    // The two helper lambdas are locals of this function, so the handlers capture them by value; a
    // reference would dangle once the routes are returned.
    const auto userId = [](const RequestContext &context) { return context.signedInUser().id; };
    const auto json = [](Json body, int status = 200) {
        Reply reply;
        reply.status = status;
        reply.body = std::move(body);
        return reply;
    };

    return {
        { HttpMethod::Get, path("/accounts"), Access::SignedIn,
            [&store, userId, json](RequestContext &context) {
                Json data = Json::array();
                for (const MailboxRecord &mailbox : store.listMailboxes(userId(context)))
                    data.push_back(mailboxJson(mailbox));
                return json(Json { { "data", data } });
            } },
        { HttpMethod::Post, path("/accounts"), Access::SignedIn,
            [&store, userId, json](RequestContext &context) {
                // Parsing finishes before the store is called, so a bad body creates nothing.
                const NewMailbox mailbox = parseNewMailbox(context.jsonBody());
                return json(mailboxJson(store.createMailbox(userId(context), mailbox)), 201);
            } },
        { HttpMethod::Get, path("/accounts/") + kSegment + "/folders", Access::SignedIn,
            [&store, userId, json](RequestContext &context) {
                Json data = Json::array();
                for (const FolderRecord &folder :
                    store.listFolders(userId(context), idFromPath(context, 1, IdKind::Account)))
                    data.push_back(folderJson(folder));
                return json(Json { { "data", data } });
            } },
        { HttpMethod::Patch, path("/accounts/") + kSegment + "/credential", Access::SignedIn,
            [&store, userId, json](RequestContext &context) {
                // The id is checked before the body is read, so a malformed id answers 404
                // whatever the body holds.
                const std::int64_t account = idFromPath(context, 1, IdKind::Account);
                const JsonBody body = context.jsonBody();
                // The same rule as for a new mailbox: the password has to be there, must not be
                // empty and is not trimmed.
                const std::string password = stringMember(body.json(), "password", true, false);
                return json(mailboxJson(store.updateCredential(userId(context), account, password)));
            } },
        { HttpMethod::Delete, path("/accounts/") + kSegment, Access::SignedIn,
            [&store, userId](RequestContext &context) {
                store.deleteMailbox(userId(context), idFromPath(context, 1, IdKind::Account));
                Reply reply;
                reply.status = 204;
                // A 204 answer has no content, so an empty raw text is set in place of a JSON
                // body.
                reply.rawBody = std::string();
                return reply;
            } },
        { HttpMethod::Get, path("/inbox"), Access::SignedIn,
            [&store, userId](RequestContext &context) {
                // Limit and cursor are checked before the query, so an invalid one costs no store
                // call.
                const PageRequest page = pageRequest(context, CursorKind::Messages);
                const auto result = store.listInbox(userId(context), page);
                std::vector<Json> items;
                for (const MessageSummary &item : result.items)
                    items.push_back(messageSummaryJson(item));
                Reply reply;
                reply.body = pageJson(std::move(items), result.next, CursorKind::Messages);
                return reply;
            } },
        { HttpMethod::Get, path("/folders/") + kSegment + "/messages", Access::SignedIn,
            [&store, userId](RequestContext &context) {
                // With both a bad folder id and a bad cursor the answer is 404, because the path
                // is looked at first.
                const std::int64_t folder = idFromPath(context, 1, IdKind::Folder);
                const PageRequest page = pageRequest(context, CursorKind::Messages);
                const auto result = store.listFolderMessages(userId(context), folder, page);
                std::vector<Json> items;
                for (const MessageSummary &item : result.items)
                    items.push_back(messageSummaryJson(item));
                Reply reply;
                reply.body = pageJson(std::move(items), result.next, CursorKind::Messages);
                return reply;
            } },
        { HttpMethod::Get, path("/messages/") + kSegment, Access::SignedIn,
            [&store, userId, json](RequestContext &context) {
                return json(
                    messageJson(store.message(userId(context), idFromPath(context, 1, IdKind::Message))));
            } },
        { HttpMethod::Post, path("/messages/") + kSegment + "/read", Access::SignedIn,
            [&store, userId, json](RequestContext &context) {
                const std::int64_t message = idFromPath(context, 1, IdKind::Message);
                // Held in a local because `isRead` points into its JSON and is read again after
                // the store call.
                const JsonBody body = context.jsonBody();
                const Json *isRead = member(body.json(), "is_read");
                if (!isRead)
                    throw ApiError(400, "is_read is required");
                // Strictly a JSON boolean: 1 and "true" are refused.
                if (!isRead->is_boolean())
                    throw ApiError(400, "is_read must be true or false");
                store.setRead(userId(context), message, isRead->get<bool>());
                // Echoes the requested state without reading the message again; it is reached only
                // when setRead has returned without throwing.
                return json(Json {
                    { "id", publicId(IdKind::Message, message) }, { "is_read", isRead->get<bool>() } });
            } },
        { HttpMethod::Get, path("/attachments/") + kSegment + "/download", Access::SignedIn,
            [&store, userId](RequestContext &context) {
                const AttachmentContent content
                    = store.attachment(userId(context), idFromPath(context, 1, IdKind::Attachment));
                Reply reply;
                // The attachment goes out as raw bytes rather than inside JSON, with its own
                // content type, or the generic binary one if none was stored.
                reply.rawBody = std::string(crypto::asText(content.bytes));
                reply.contentType
                    = content.contentType.empty() ? "application/octet-stream" : content.contentType;
                reply.headers.emplace_back("Content-Disposition", contentDisposition(content.filename));
                // The stored type is what the sender claimed; never let a browser guess another.
                reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
                return reply;
            } },
        { HttpMethod::Get, path("/analytics"), Access::SignedIn,
            [&store, userId, json](
                RequestContext &context) { return json(summaryJson(store.summary(userId(context)))); } },
        { HttpMethod::Get, path("/sent"), Access::SignedIn,
            [&store, userId](RequestContext &context) {
                // The only list with the Outgoing kind, both here and in pageJson below; the two
                // must stay the same.
                const PageRequest page = pageRequest(context, CursorKind::Outgoing);
                const auto result = store.listOutgoing(userId(context), page);
                std::vector<Json> items;
                for (const OutgoingRecord &item : result.items)
                    items.push_back(outgoingJson(item));
                Reply reply;
                reply.body = pageJson(std::move(items), result.next, CursorKind::Outgoing);
                return reply;
            } },
        { HttpMethod::Post, path("/send"), Access::SignedIn,
            [&store, userId, json](RequestContext &context) {
                // The request is complete and checked before send runs, so a refused message does
                // not use up its idempotency key.
                const SendRequest request = parseSendRequest(context.jsonBody());
                const SendResult result = store.send(userId(context), request);
                // 202: accepted for delivery; a repeated key answers 200 with the first message.
                return json(outgoingJson(result.message), result.created ? 202 : 200);
            } },
    };
}

} // namespace ondrel::service
