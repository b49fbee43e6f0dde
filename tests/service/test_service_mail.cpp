// The mail endpoints over real HTTP against an in-process service: what one
// user may see of another's mail, identifiers in paths, cursor paging while mail
// arrives, read state and unread counts, sending with idempotency keys and
// delivery outcomes, connecting, repairing and removing mailboxes, attachment
// downloads, the analytics summary on a fixed data set, and malformed requests.

#include "api_error.h"
#include "auth_routes.h"
#include "crypto.h"
#include "mail_ids.h"
#include "service_fixture.h"

#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

using namespace ondrel::service;
using namespace ondrel::service::testing;

namespace {

// Prefix shared by the mail routes. Tests append paths such as `/inbox` to it, so a change of
// version or location is made here once.
const std::string kBase = "/v1/dashboard/mail";

// What a test needs to know of a mailbox it created: the number of its row and the numbers of its
// folders by role. These are database ids; they go through `publicId` before they appear in a path
// or body.
struct Box
{
    std::int64_t id = 0;
    std::map<std::string, std::int64_t> roles;

    // `at` throws for a role the mailbox lacks, so a misspelt role stops the test at once instead
    // of yielding folder 0.
    std::int64_t folder(const std::string &role) const { return roles.at(role); }
};

// Writes a mailbox straight to the database, past the connect route and its waiting time. It
// starts out connected and has no welcome mail, so tests control exactly which messages exist. The
// folder list can be replaced, and its order is the order in which the folders route lists them.
Box addMailbox(ServiceFixture &service, std::int64_t userId, const std::string &email,
    std::vector<std::pair<std::string, std::string>> folders
    = { { "Inbox", "inbox" }, { "Sent", "sent" }, { "Archive", "archive" }, { "Spam", "spam" } })
{
    return service.database.transaction([&](Connection &connection) {
        MailboxSetup setup;
        setup.emailAddress = email;
        setup.displayName = "Owner";
        setup.provider = "custom";
        setup.lastSyncedAt = service.clock.now();
        setup.folders = std::move(folders);
        Box box;
        box.id = MailStore::insertMailbox(connection, userId, setup, service.clock.now());
        // Reads the folder ids back in the same transaction, so a `Box` describes a mailbox that
        // was stored completely or not at all.
        box.roles = MailStore::folderRoles(connection, box.id);
        return box;
    });
}

// An unread message in the `primary` category unless the caller says otherwise. The subject
// contains the time, which makes a message recognisable in failure output. Attachments, copies and
// HTML are added by the tests that need them.
NewMessage makeMessage(std::int64_t folder, std::int64_t sentAt,
    const std::string &from = "Sender <s@example.com>", const std::string &category = "primary",
    bool isRead = false)
{
    NewMessage message;
    message.folderId = folder;
    message.fromAddress = from;
    message.to = { "owner@example.com" };
    message.subject = "Subject at " + std::to_string(sentAt);
    message.bodyText = "Body";
    message.category = category;
    message.isRead = isRead;
    message.sentAt = sentAt;
    return message;
}

// Stores a message through the service's own writer, so derived data is kept up as it would be for
// real mail, and returns the number that `publicId` turns into `msg_...`.
std::int64_t addMessage(ServiceFixture &service, const NewMessage &message)
{
    return service.database.transaction(
        [&](Connection &connection) { return MessageWriter(connection).insert(message); });
}

// Reads a single number behind the back of the HTTP interface. It also serves `MAX(id)` and a
// plain column, provided the query gives a row, as the result of `step()` is not looked at.
std::int64_t countRows(ServiceFixture &service, const std::string &sql)
{
    return service.database.run([&](Connection &connection) {
        auto statement = connection.prepare(sql);
        statement.step();
        return statement.integer(0);
    });
}

// The header block of a GET answer exactly as the server sent it.
std::string rawHeaders(int port, const std::string &path, const std::string &token)
{
    // Speaks HTTP over a bare socket because the client library changes header values before a
    // test can see them. Returns an empty string when no connection can be made, so the searches
    // in the caller fail.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    // `Connection: close` matters: the loop below reads until the server closes, and on a
    // connection kept open it would wait for more.
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer "
        + token + "\r\nConnection: close\r\n\r\n";
    ::send(fd, request.data(), request.size(), 0);
    std::string answer;
    char buffer[4096];
    ssize_t received = 0;
    while ((received = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<std::size_t>(received));
    ::close(fd);
    // Keeps the line break after the last header, so a test can look for a whole header between
    // two `\r\n`, even the last one. Without a blank line in the answer, at most one character is
    // returned, since `npos + 2` wraps round to 1.
    return answer.substr(0, answer.find("\r\n\r\n") + 2);
}

// Address of one message by its public id, for example `/v1/dashboard/mail/messages/msg_5` for row
// 5.
std::string messagePath(std::int64_t id)
{
    return kBase + "/messages/" + publicId(IdKind::Message, id);
}

// `QCOMPARE` prints a `QString` in full when values differ, which makes it easier to see where two
// JSON texts part.
QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

// Test tables write their texts as "..."_q.
QString operator""_q(const char *text, std::size_t size)
{
    // The length comes from the compiler, so nothing depends on a terminating zero. Neighbouring
    // literals are joined before the operator is called once, which lets the tables split a long
    // JSON text over two lines.
    return QString::fromUtf8(text, qsizetype(size));
}

// A valid request to connect a mailbox, with one member changed or removed.
Json accountBody(const std::string &email = "new@example.org", const std::string &password = "app password")
{
    // Every member is filled in correctly, so when a test spoils one of them, the error that comes
    // back can only be about that one. The empty user name is valid too.
    return Json { { "email_address", email }, { "display_name", "New" }, { "provider", "custom" },
        { "username", "" }, { "password", password }, { "imap_host", "imap.example.org" },
        { "imap_port", 993 }, { "imap_security", "ssl" }, { "smtp_host", "smtp.example.org" },
        { "smtp_port", 587 }, { "smtp_security", "starttls" } };
}

// The smallest ordinary send request, without attachments or a reply. `to` is passed as JSON and
// not as a list of strings, and the account is already in its public form.
Json sendBody(const std::string &account, const Json &to, const std::string &key)
{
    return Json { { "account_id", account }, { "to", to }, { "subject", "Hello" },
        { "body_text", "Hi there" }, { "idempotency_key", key } };
}

// Reads every id of a message list, following cursors, with `betweenPages`
// run after each page.
std::vector<std::string> readAllPages(ServiceFixture &service, const std::string &path,
    const std::string &token, int limit, const std::function<void()> &betweenPages = {})
{
    std::vector<std::string> ids;
    std::string cursor;
    // The bound keeps a faulty cursor that never ends from hanging the test. No list in these
    // tests comes near a hundred pages.
    for (int guard = 0; guard < 100; ++guard) {
        // The cursor is put into the URL as it is. That works because cursors are base64url, whose
        // letters need no escaping in a query.
        std::string url = path + "?limit=" + std::to_string(limit);
        if (!cursor.empty())
            url += "&cursor=" + cursor;
        const HttpAnswer page = service.call("GET", url, token);
        // A failure comes back as a list with one telling entry, such as "HTTP 400", so the
        // comparison in the caller fails and shows the status.
        if (page.status != 200)
            return { "HTTP " + std::to_string(page.status) };
        for (const Json &item : page.body["data"])
            ids.push_back(item["id"].get<std::string>());
        // Runs before the check for the last page, so it is called once per page, the last
        // included: three pages mean three calls.
        if (betweenPages)
            betweenPages();
        if (page.body["next_cursor"].is_null())
            return ids;
        cursor = page.body["next_cursor"].get<std::string>();
    }
    return ids;
}

} // namespace

// Each test, and each row of a table, starts a `ServiceFixture` of its own with an empty database.
// Ids, the clock and idempotency keys therefore never carry over from one test to the next.
// Functions ending in `_data` supply the rows for the test whose name they extend.
class TestServiceMail : public QObject
{
    Q_OBJECT

private slots:
    void everyMailRouteNeedsSignIn_data();
    void everyMailRouteNeedsSignIn();
    void usersSeeOnlyTheirOwnMail_data();
    void usersSeeOnlyTheirOwnMail();
    void identifiersAreDecodedPerSegment_data();
    void identifiersAreDecodedPerSegment();
    void recordShapes();
    void pagingIsStableWhileMailArrives();
    void pageQueryIsChecked_data();
    void pageQueryIsChecked();
    void readStateFollowsIntoUnreadCounts();
    void sendIsIdempotentPerUser();
    void sendOutcomes_data();
    void sendOutcomes();
    void sendKeepsDecodedAttachments();
    void malformedSendBodies_data();
    void malformedSendBodies();
    void connectingMailboxes_data();
    void connectingMailboxes();
    void repairingAMailbox();
    void duplicateMailboxIsRefused();
    void malformedAccountBodies_data();
    void malformedAccountBodies();
    void deletingAMailboxRemovesItsMail();
    void attachmentDownload();
    void analyticsOnAFixedDataSet();
    void analyticsOfAUserWithoutMail();
    void analyticsFollowEveryChange();
};

// One row for each method and path of the mail interface. The ids in the paths name nothing,
// because no mail is created; a new route needs a row here.
void TestServiceMail::everyMailRouteNeedsSignIn_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    // The row name is method and path together, since paths such as `/accounts` appear with two
    // methods and would otherwise share a name.
    for (const auto &[method, path] : std::vector<std::pair<const char *, const char *>> {
             { "GET", "/accounts" }, { "POST", "/accounts" }, { "GET", "/accounts/acc_1/folders" },
             { "PATCH", "/accounts/acc_1/credential" }, { "DELETE", "/accounts/acc_1" }, { "GET", "/inbox" },
             { "GET", "/folders/fld_1/messages" }, { "GET", "/messages/msg_1" },
             { "POST", "/messages/msg_1/read" }, { "GET", "/attachments/att_1/download" },
             { "GET", "/analytics" }, { "GET", "/sent" }, { "POST", "/send" } })
        QTest::newRow((std::string(method) + " " + path).c_str()) << QByteArray(method) << QByteArray(path);
}

// The check for a session has to come first. If the route looked at the id or the body before it,
// `acc_1` would give 404 and the empty object 400, and either would tell a stranger something.
void TestServiceMail::everyMailRouteNeedsSignIn()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    ServiceFixture service;
    // An absent token and an unknown one must get the same answer.
    for (const std::string &token : { std::string(), std::string("not-a-token") }) {
        const HttpAnswer answer
            = service.call(method.toStdString(), kBase + path.toStdString(), token, std::string("{}"));
        QCOMPARE(answer.status, 401);
        QCOMPARE(text(answer.error()), QStringLiteral("unauthorized"));
    }
}

// Each row is one request that touches something of the owner's. The test sends it first as
// another user, who must get 404, then as the owner, who must get `ownerStatus`. The second half
// shows that the 404 is about ownership and not about a malformed request.
void TestServiceMail::usersSeeOnlyTheirOwnMail_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path"); // {acc}, {fld}, {msg}, {att} stand for the owner's ids
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("ownerStatus");

    QTest::newRow("folders") << "GET"_q
                             << "/accounts/{acc}/folders"_q << QString() << 200;
    QTest::newRow("folder messages") << "GET"_q
                                     << "/folders/{fld}/messages"_q << QString() << 200;
    QTest::newRow("message") << "GET"_q
                             << "/messages/{msg}"_q << QString() << 200;
    QTest::newRow("read state") << "POST"_q
                                << "/messages/{msg}/read"_q
                                << R"({"is_read": true})"_q << 200;
    QTest::newRow("attachment") << "GET"_q
                                << "/attachments/{att}/download"_q << QString() << 200;
    QTest::newRow("credential") << "PATCH"_q
                                << "/accounts/{acc}/credential"_q
                                << R"({"password": "x"})"_q << 200;
    // The mailbox is named in the body, not in the path, so ownership has to be checked there as
    // well.
    QTest::newRow("send from the mailbox") << "POST"_q
                                           << "/send"_q
                                           << R"({"account_id": "{acc}", "to": ["a@example.com"], )"_q
                                              R"("body_text": "x", "idempotency_key": "k-{acc}"})"_q
                                           << 202;
    // `{own}` is the mailbox of whoever sends the request. The message replied to is therefore the
    // one foreign thing in it, and a check limited to the account would let the request through.
    QTest::newRow("reply to the message")
        << "POST"_q
        << "/send"_q
        << R"({"account_id": "{own}", "to": ["a@example.com"], "body_text": "x", )"_q
           R"("idempotency_key": "r-{msg}", "reply_to_message_id": "{msg}"})"_q
        << 202;
    QTest::newRow("delete") << "DELETE"_q
                            << "/accounts/{acc}"_q << QString() << 204;
}

// Sets up two users with a mailbox each and one message with a file, belonging to the owner. The
// foreign request goes first, because the owner's own request may change or delete what the row is
// about.
void TestServiceMail::usersSeeOnlyTheirOwnMail()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, body);
    QFETCH(int, ownerStatus);

    ServiceFixture service;
    const auto [ownerId, ownerToken] = service.signIn("owner@example.com");
    const auto [otherId, otherToken] = service.signIn("other@example.com");
    const Box owners = addMailbox(service, ownerId, "owner@example.com");
    const Box others = addMailbox(service, otherId, "other@example.com");
    NewMessage message = makeMessage(owners.folder("inbox"), service.clock.now() - 60);
    // The size is given as 0 although there is content; the service records the real length, as
    // `recordShapes` shows.
    message.attachments.push_back({ "a.txt", "text/plain", "", 0, crypto::Bytes { 'h', 'i' } });
    const std::int64_t messageId = addMessage(service, message);
    // `addMessage` returns the id of the message alone. As just one file exists, the highest id is
    // the id of that file.
    const std::int64_t attachmentId = countRows(service, "SELECT MAX(id) FROM mail_attachments");

    // Takes the text by value because `replace` changes it in place, and both the path and the
    // body are filled in once per caller. Apart from `{own}`, the placeholders name the owner's
    // things whoever calls.
    const auto fill = [&](QString text, const Box &caller) {
        return text
            .replace(QStringLiteral("{acc}"), QString::fromStdString(publicId(IdKind::Account, owners.id)))
            .replace(QStringLiteral("{own}"), QString::fromStdString(publicId(IdKind::Account, caller.id)))
            .replace(QStringLiteral("{fld}"),
                QString::fromStdString(publicId(IdKind::Folder, owners.folder("inbox"))))
            .replace(QStringLiteral("{msg}"), QString::fromStdString(publicId(IdKind::Message, messageId)))
            .replace(
                QStringLiteral("{att}"), QString::fromStdString(publicId(IdKind::Attachment, attachmentId)))
            .toStdString();
    };
    // An empty column means a request without any body, which is not the same as an empty one.
    const auto bodyFor = [&](const Box &caller) {
        return body.isEmpty() ? std::nullopt : std::optional(fill(body, caller));
    };

    // Another user gets the same answer as for an id that does not exist, and changes nothing.
    const HttpAnswer foreign
        = service.call(method.toStdString(), kBase + fill(path, others), otherToken, bodyFor(others));
    // 404 and not 403: a refusal that admits the thing exists would let a user find out which ids
    // are in use.
    QCOMPARE(foreign.status, 404);
    QVERIFY2(foreign.error().find("not found") != std::string::npos, foreign.error().c_str());
    QCOMPARE(countRows(service, "SELECT COUNT(*) FROM outgoing_messages"), std::int64_t(0));
    QCOMPARE(countRows(service, "SELECT COUNT(*) FROM mail_accounts"), std::int64_t(2));
    // There is one message in the database, so this reads its flag directly. It must still be
    // unread after a foreign attempt to mark it.
    QCOMPARE(countRows(service, "SELECT is_read FROM mail_messages"), std::int64_t(0));
    // A changed credential puts a mailbox back to `connecting`, so none may be in that state after
    // the foreign request.
    QCOMPARE(countRows(service, "SELECT COUNT(*) FROM mail_accounts WHERE status = 'connecting'"),
        std::int64_t(0));

    // The owner reaches the same thing.
    const HttpAnswer own
        = service.call(method.toStdString(), kBase + fill(path, owners), ownerToken, bodyFor(owners));
    QCOMPARE(own.status, ownerStatus);

    // Lists of the other user stay empty of the owner's mail.
    const HttpAnswer inbox = service.call("GET", kBase + "/inbox", otherToken);
    QCOMPARE(inbox.status, 200);
    QVERIFY(inbox.body["data"].empty());
    const HttpAnswer accounts = service.call("GET", kBase + "/accounts", otherToken);
    // The other user sees one mailbox, their own. This also holds after the row that deletes the
    // owner's mailbox, so a deletion must not reach further than its target.
    QCOMPARE(accounts.body["data"].size(), std::size_t(1));
    QCOMPARE(accounts.body["data"][0]["email_address"].get<std::string>(), std::string("other@example.com"));
}

// An id may be percent-encoded, but decoding happens after the path is split at slashes. What
// comes out must be the exact public form: the right prefix, an underscore and a number written in
// one way.
void TestServiceMail::identifiersAreDecodedPerSegment_data()
{
    QTest::addColumn<QString>("idInPath"); // {n} stands for the message's number
    QTest::addColumn<int>("status");
    QTest::newRow("plain") << "msg_{n}"_q << 200;
    // `%5F` is the underscore, so this is the same id as in the plain row.
    QTest::newRow("encoded underscore") << "msg%5F{n}"_q << 200;
    // `%6d%73%67` spells `msg`. Hex digits of either case have to be accepted.
    QTest::newRow("encoded letters, lower-case hex") << "%6d%73%67_{n}"_q << 200;
    // `%2F` becomes a slash inside the id, which makes it no valid number. Decoding the whole path
    // first would split it here and look for a different route.
    QTest::newRow("encoded slash stays in the segment") << "msg_{n}%2Fx"_q << 404;
    QTest::newRow("encoded space") << "msg_{n}%20"_q << 404;
    QTest::newRow("malformed escape") << "msg_{n}%G1"_q << 404;
    QTest::newRow("truncated escape") << "msg_{n}%2"_q << 404;
    // Refusing a leading zero leaves each message with a single spelling of its id, so clients can
    // compare ids as text.
    QTest::newRow("leading zero") << "msg_0{n}"_q << 404;
    // The number exists as a message, but the prefix says folder. The kind is part of the id and
    // must not be ignored.
    QTest::newRow("another kind's prefix") << "fld_{n}"_q << 404;
    QTest::newRow("no number") << "msg_"_q << 404;
    QTest::newRow("negative") << "msg_-{n}"_q << 404;
    QTest::newRow("decoded slash splits the path") << "msg_{n}/x"_q << 404;
}

void TestServiceMail::identifiersAreDecodedPerSegment()
{
    QFETCH(QString, idInPath);
    QFETCH(int, status);
    ServiceFixture service;
    const auto [userId, token] = service.signIn("owner@example.com");
    const Box box = addMailbox(service, userId, "owner@example.com");
    const std::int64_t id = addMessage(service, makeMessage(box.folder("inbox"), service.clock.now()));
    // The placeholder is filled in after the message is stored, as its number is not known when
    // the table is built. The percent signs go out as written.
    const std::string path
        = kBase + "/messages/" + idInPath.replace(QStringLiteral("{n}"), QString::number(id)).toStdString();
    const HttpAnswer answer = service.call("GET", path, token);
    QCOMPARE(answer.status, status);
    // A 200 alone could come from another row, so the answer has to name the very message that was
    // asked for.
    if (status == 200)
        QCOMPARE(answer.body["id"].get<std::string>(), publicId(IdKind::Message, id));
}

// Pins the JSON of each record. Whole records are compared as text, which also fails when a member
// is added or renamed; the long message record is checked by key and by a few values.
void TestServiceMail::recordShapes()
{
    ServiceFixture service;
    const auto [userId, token] = service.signIn("owner@example.com");
    const Box box = addMailbox(service, userId, "owner@example.com");
    // Ninety seconds before the clock's start of 22:13:32 is 22:12:02, the `sent_at` expected
    // below. The quoted name with a comma must come back unchanged.
    NewMessage message = makeMessage(
        box.folder("inbox"), FakeClock::kStart - 90, "\"Smith, Anna\" <anna@example.com>", "finance");
    message.cc = { "cc@example.com" };
    message.bodyHtml = "<p>Hi</p>";
    message.attachments.push_back({ "r.pdf", "application/pdf", "", 0, crypto::Bytes { '%', 'P' } });
    // No content but a stated size: a file that was too large to fetch. It is listed with its size
    // and marked as not downloadable.
    message.attachments.push_back({ "big.mp4", "video/mp4", "", 5000000, std::nullopt });
    const std::int64_t id = addMessage(service, message);

    const HttpAnswer accounts = service.call("GET", kBase + "/accounts", token);
    QCOMPARE(accounts.status, 200);
    const Json &account = accounts.body["data"][0];
    // `last_synced_at` is the time the mailbox was inserted, because the fixture's clock stands
    // still until a test moves it.
    QCOMPARE(text(account.dump()),
        text(Json { { "id", publicId(IdKind::Account, box.id) }, { "email_address", "owner@example.com" },
            { "display_name", "Owner" }, { "provider", "custom" }, { "status", "ok" },
            { "last_synced_at", "2023-11-14T22:13:32Z" }, { "last_sync_error", nullptr } }
                 .dump()));

    const HttpAnswer folders
        = service.call("GET", kBase + "/accounts/" + publicId(IdKind::Account, box.id) + "/folders", token);
    QCOMPARE(folders.body["data"].size(), std::size_t(4));
    QCOMPARE(text(folders.body["data"][0].dump()),
        text(Json { { "id", publicId(IdKind::Folder, box.folder("inbox")) }, { "display_name", "Inbox" },
            { "unread_count", 1 }, { "role", "inbox" } }
                 .dump()));

    const HttpAnswer inbox = service.call("GET", kBase + "/inbox", token);
    QCOMPARE(inbox.status, 200);
    QVERIFY(inbox.body["next_cursor"].is_null());
    // The thread has the same number as the message, since a message that answers nothing starts a
    // thread under its own id. The snippet comes from the plain text, although the message has
    // HTML too.
    QCOMPARE(text(inbox.body["data"][0].dump()),
        text(Json { { "id", publicId(IdKind::Message, id) }, { "thread_id", publicId(IdKind::Thread, id) },
            { "from_address", "\"Smith, Anna\" <anna@example.com>" }, { "subject", message.subject },
            { "snippet", "Body" }, { "is_read", false }, { "sent_at", "2023-11-14T22:12:02Z" },
            { "account_id", publicId(IdKind::Account, box.id) }, { "account_email", "owner@example.com" },
            { "has_attachments", true }, { "category", "finance" } }
                 .dump()));

    const HttpAnswer whole = service.call("GET", messagePath(id), token);
    QCOMPARE(whole.status, 200);
    const Json &attachments = whole.body["attachments"];
    QCOMPARE(attachments.size(), std::size_t(2));
    QCOMPARE(text(attachments[1].dump()),
        text(Json {
            { "id",
                publicId(IdKind::Attachment, countRows(service, "SELECT MAX(id) FROM mail_attachments")) },
            { "filename", "big.mp4" }, { "content_type", "video/mp4" }, { "content_id", "" },
            { "size_bytes", 5000000 }, { "downloadable", false } }
                 .dump()));
    // Two bytes of content give a size of 2, although the test passed 0: the size follows the
    // content when there is some.
    QCOMPARE(attachments[0]["size_bytes"].get<std::int64_t>(), std::int64_t(2));
    QCOMPARE(attachments[0]["downloadable"].get<bool>(), true);
    for (const char *key : { "id", "account_id", "folder_id", "thread_id", "from_address", "to_addresses",
             "cc_addresses", "subject", "body_text", "body_html", "has_attachments", "is_read", "sent_at" })
        QVERIFY2(whole.body.contains(key), key);
    QCOMPARE(whole.body["folder_id"].get<std::string>(), publicId(IdKind::Folder, box.folder("inbox")));
    QCOMPARE(whole.body["cc_addresses"][0].get<std::string>(), std::string("cc@example.com"));
    QCOMPARE(whole.body["body_html"].get<std::string>(), std::string("<p>Hi</p>"));
}

// A cursor must mark a position in the order, not a count of rows to skip. With a count, mail
// arriving on top would push the last rows of one page onto the next. The inbox, a single folder
// and the outgoing list are put through the same trial.
void TestServiceMail::pagingIsStableWhileMailArrives()
{
    ServiceFixture service;
    const auto [userId, token] = service.signIn("owner@example.com");
    const Box first = addMailbox(service, userId, "owner@example.com");
    const Box second = addMailbox(service, userId, "second@example.com");
    // 75 messages over two inboxes, pairs sharing a sent time so the order
    // also depends on the id; plus mail outside the inboxes.
    const std::int64_t now = service.clock.now();
    // Dividing by two gives messages 0 and 1 the same time, then 2 and 3, and so on. Every third
    // goes to the second mailbox: 25 there and 50 in the first, so pairs are often spread over
    // both inboxes.
    for (int i = 0; i < 75; ++i)
        addMessage(service, makeMessage((i % 3 ? first : second).folder("inbox"), now - 3600 - (i / 2) * 60));
    // These are newer than the inbox mail, so if archived mail leaked into the inbox list it would
    // appear right at the top.
    for (int i = 0; i < 5; ++i)
        addMessage(service, makeMessage(first.folder("archive"), now - 100 - i));

    // All 75 fit on one page of 100, so this reading cannot be disturbed by paging and serves as
    // the reference.
    const std::vector<std::string> before = readAllPages(service, kBase + "/inbox", token, 100);
    QCOMPARE(before.size(), std::size_t(75));

    // New mail lands on top after every page while a client pages through.
    int arrivals = 0;
    const std::vector<std::string> during = readAllPages(service, kBase + "/inbox", token, 30, [&] {
        ++arrivals;
        // Each arrival gets a time of its own, later than everything already listed, so it belongs
        // above the first page.
        service.clock.advance(std::chrono::seconds(5));
        addMessage(service, makeMessage(second.folder("inbox"), service.clock.now()));
    });
    // Seventy-five messages at 30 a page are 30, 30 and 15, so the callback ran three times and
    // new mail did arrive between the pages.
    QCOMPARE(arrivals, 3);
    QCOMPARE(during, before); // nothing repeated, nothing skipped, same order

    // The list is newest first with the id deciding between equal times.
    std::vector<std::pair<std::string, std::string>> keys;
    const HttpAnswer all = service.call("GET", kBase + "/inbox?limit=100", token);
    for (const Json &item : all.body["data"])
        keys.emplace_back(item["sent_at"].get<std::string>(), item["id"].get<std::string>());
    // The 75 from the start and the three that arrived; a fresh reading shows them all.
    QCOMPARE(keys.size(), std::size_t(78));
    for (std::size_t i = 1; i < keys.size(); ++i) {
        // Times in this fixed ISO format sort as text in the same order as in time, so the strings
        // can be compared directly.
        QVERIFY(keys[i - 1].first >= keys[i].first);
        // Four letters are cut off for `msg_`, and the rest is compared as a number: as text,
        // `msg_9` would count as greater than `msg_10`.
        if (keys[i - 1].first == keys[i].first)
            QVERIFY(std::stoll(keys[i - 1].second.substr(4)) > std::stoll(keys[i].second.substr(4)));
    }

    // A folder pages the same way.
    const std::string folderPath
        = kBase + "/folders/" + publicId(IdKind::Folder, first.folder("inbox")) + "/messages";
    const std::vector<std::string> folderBefore = readAllPages(service, folderPath, token, 100);
    // A page of 7 cuts the list of 50 in eight, so several page borders fall inside and between
    // pairs with equal times.
    const std::vector<std::string> folderDuring = readAllPages(service, folderPath, token, 7, [&] {
        service.clock.advance(std::chrono::seconds(5));
        addMessage(service, makeMessage(first.folder("inbox"), service.clock.now()));
    });
    // Still 50, because the arrivals during the inbox trial went to the second mailbox.
    QCOMPARE(folderBefore.size(), std::size_t(50));
    QCOMPARE(folderDuring, folderBefore);

    // And the outgoing list.
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(service
                     .call("POST", kBase + "/send", token,
                         sendBody(publicId(IdKind::Account, first.id), Json::array({ "a@example.com" }),
                             "key-" + std::to_string(i))
                             .dump())
                     .status,
            202);
        // The clock moves after every second message, so the outgoing list has pairs with equal
        // times as well.
        if (i % 2)
            service.clock.advance(std::chrono::seconds(1));
    }
    const std::vector<std::string> sentBefore = readAllPages(service, kBase + "/sent", token, 100);
    // Starts beyond the keys `key-0` to `key-11` used above. A key used before would be taken as a
    // retry and add nothing, and the trial would pass without any new mail.
    int sent = 100;
    const std::vector<std::string> sentDuring = readAllPages(service, kBase + "/sent", token, 5, [&] {
        service.clock.advance(std::chrono::seconds(1));
        service.call("POST", kBase + "/send", token,
            sendBody(publicId(IdKind::Account, first.id), Json::array({ "a@example.com" }),
                "key-" + std::to_string(++sent))
                .dump());
    });
    // Twelve at 5 a page give three pages, so messages are sent while the list is being read.
    QCOMPARE(sentBefore.size(), std::size_t(12));
    QCOMPARE(sentDuring, sentBefore);
}

// A successful row gives the number of items expected on the page, a failing one the error text. A
// limit that is too large is lowered to 100, while one that is no positive whole number is
// refused.
void TestServiceMail::pageQueryIsChecked_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("items");
    QTest::addColumn<QString>("error");
    // With no query at all the page holds 30 items.
    QTest::newRow("default limit") << QString() << 200 << 30 << QString();
    QTest::newRow("limit 1") << "limit=1"_q << 200 << 1 << QString();
    QTest::newRow("limit above the cap") << "limit=500"_q << 200 << 100 << QString();
    QTest::newRow("limit 0") << "limit=0"_q << 400 << 0 << "limit must be a positive whole number"_q;
    QTest::newRow("negative limit") << "limit=-5"_q << 400 << 0 << "limit must be a positive whole number"_q;
    QTest::newRow("limit not a number")
        << "limit=ten"_q << 400 << 0 << "limit must be a positive whole number"_q;
    QTest::newRow("fractional limit")
        << "limit=2.5"_q << 400 << 0 << "limit must be a positive whole number"_q;
    QTest::newRow("empty limit") << "limit="_q << 400 << 0 << "limit must be a positive whole number"_q;
    // Too large for an integer type, so the parser has to notice the overflow. It counts as
    // malformed, unlike 500, which is merely lowered.
    QTest::newRow("huge limit") << "limit=99999999999999999999999"_q << 400 << 0
                                << "limit must be a positive whole number"_q;
    QTest::newRow("garbage cursor") << "cursor=abc%21"_q << 400 << 0 << "invalid cursor"_q;
    // An empty cursor is an error, not a request for the first page, so a client that lost its
    // cursor finds out instead of starting over.
    QTest::newRow("empty cursor") << "cursor="_q << 400 << 0 << "invalid cursor"_q;
    // base64url of "o.1700000000.5": a cursor of the outgoing list.
    QTest::newRow("cursor of another list")
        << "cursor=by4xNzAwMDAwMDAwLjU"_q << 400 << 0 << "invalid cursor"_q;
    // base64url of "m.1700000000.0": no row has id 0.
    QTest::newRow("cursor with id 0") << "cursor=bS4xNzAwMDAwMDAwLjA"_q << 400 << 0 << "invalid cursor"_q;
}

void TestServiceMail::pageQueryIsChecked()
{
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(int, items);
    QFETCH(QString, error);
    ServiceFixture service;
    const auto [userId, token] = service.signIn("owner@example.com");
    const Box box = addMailbox(service, userId, "owner@example.com");
    // More than the cap of 100, so every successful row leaves something for a next page and must
    // return a cursor.
    for (int i = 0; i < 120; ++i)
        addMessage(service, makeMessage(box.folder("inbox"), service.clock.now() - i));

    const HttpAnswer answer = service.call("GET", kBase + "/inbox?" + query.toStdString(), token);
    QCOMPARE(answer.status, status);
    if (status == 200) {
        QCOMPARE(int(answer.body["data"].size()), items);
        QVERIFY(answer.body["next_cursor"].is_string());
    } else {
        QCOMPARE(text(answer.error()), error);
    }
}

// Unread counts of a folder must follow each change of a message's flag, in both directions, and
// stay put when nothing really changes or the request is refused.
void TestServiceMail::readStateFollowsIntoUnreadCounts()
{
    ServiceFixture service;
    const auto [userId, token] = service.signIn("owner@example.com");
    const Box box = addMailbox(service, userId, "owner@example.com");
    const std::int64_t now = service.clock.now();
    // The newest of the inbox messages, which is why it is the first entry of the list further
    // down.
    const std::int64_t first = addMessage(service, makeMessage(box.folder("inbox"), now - 10));
    addMessage(service, makeMessage(box.folder("inbox"), now - 20));
    addMessage(service, makeMessage(box.folder("inbox"), now - 30, "x@example.com", "primary", true));
    addMessage(service, makeMessage(box.folder("archive"), now - 40));

    // Asks the folders route afresh on each call, so a count that is stored but not updated would
    // be seen.
    const auto unread = [&] {
        std::map<std::string, std::int64_t> counts;
        const HttpAnswer folders = service.call(
            "GET", kBase + "/accounts/" + publicId(IdKind::Account, box.id) + "/folders", token);
        for (const Json &folder : folders.body["data"])
            counts[folder["display_name"].get<std::string>()] = folder["unread_count"].get<std::int64_t>();
        return counts;
    };
    const auto setRead = [&](std::int64_t id, const std::string &body) {
        return service.call("POST", messagePath(id) + "/read", token, body);
    };
    // The third inbox message was stored as read and does not count; the archived one counts for
    // its own folder alone.
    QCOMPARE(unread(),
        (std::map<std::string, std::int64_t> {
            { "Inbox", 2 }, { "Sent", 0 }, { "Archive", 1 }, { "Spam", 0 } }));

    const HttpAnswer marked = setRead(first, R"({"is_read": true})");
    QCOMPARE(marked.status, 200);
    QCOMPARE(marked.body["is_read"].get<bool>(), true);
    QCOMPARE(unread()["Inbox"], std::int64_t(1));
    QCOMPARE(service.call("GET", messagePath(first), token).body["is_read"].get<bool>(), true);
    // Marking again changes nothing.
    QCOMPARE(setRead(first, R"({"is_read": true})").status, 200);
    // Still 1: a second marking must not lower a count that the first one already lowered.
    QCOMPARE(unread()["Inbox"], std::int64_t(1));
    QCOMPARE(setRead(first, R"({"is_read": false})").status, 200);
    QCOMPARE(unread()["Inbox"], std::int64_t(2));
    QCOMPARE(service.call("GET", kBase + "/inbox", token).body["data"][0]["is_read"].get<bool>(), false);

    // The flag has to be a real JSON boolean. Text, numbers and null are refused instead of
    // converted, because a misread value would silently change the state.
    for (const char *bad : { R"({"is_read": "true"})", R"({"is_read": 1})", R"({})", R"({"is_read": null})",
             "[true]", "not json" }) {
        const HttpAnswer answer = setRead(first, bad);
        QVERIFY2(answer.status == 400, bad);
    }
    QCOMPARE(unread()["Inbox"], std::int64_t(2));
    // A well-formed id of a message that does not exist, so the answer is 404 and not 400.
    QCOMPARE(setRead(first + 1000, R"({"is_read": true})").status, 404);
}

// A client that gets no answer repeats its request with the same key. The test repeats one while
// the message is on its way and again after it went out; each time the stored message is returned
// and none is added.
void TestServiceMail::sendIsIdempotentPerUser()
{
    ServiceFixture service;
    const auto [ownerId, ownerToken] = service.signIn("owner@example.com");
    const auto [otherId, otherToken] = service.signIn("other@example.com");
    const Box owners = addMailbox(service, ownerId, "owner@example.com");
    const Box others = addMailbox(service, otherId, "other@example.com");
    const std::string body = sendBody(
        publicId(IdKind::Account, owners.id), Json::array({ "a@example.com" }), "0123456789abcdef01234567")
                                 .dump();

    // 202 is for a message newly taken on, 200 for one already known under its key, so a client
    // can tell the two apart.
    const HttpAnswer first = service.call("POST", kBase + "/send", ownerToken, body);
    QCOMPARE(first.status, 202);
    QCOMPARE(first.body["state"].get<std::string>(), std::string("sending"));
    const HttpAnswer again = service.call("POST", kBase + "/send", ownerToken, body);
    QCOMPARE(again.status, 200);
    QCOMPARE(text(again.body["id"].dump()), text(first.body["id"].dump()));
    QCOMPARE(countRows(service, "SELECT COUNT(*) FROM outgoing_messages"), std::int64_t(1));

    // A retry after the message went out still answers with that one message.
    service.clock.advance(std::chrono::seconds(10));
    service.mail.finishDueWork();
    const HttpAnswer late = service.call("POST", kBase + "/send", ownerToken, body);
    QCOMPARE(late.status, 200);
    // The repeat shows the present state, not a copy of the first answer, which said `sending`.
    QCOMPARE(late.body["state"].get<std::string>(), std::string("sent"));
    QCOMPARE(countRows(service, "SELECT COUNT(*) FROM outgoing_messages"), std::int64_t(1));

    // Keys belong to a user: the same key from someone else is a new message.
    const HttpAnswer other = service.call("POST", kBase + "/send", otherToken,
        sendBody(publicId(IdKind::Account, others.id), Json::array({ "a@example.com" }),
            "0123456789abcdef01234567")
            .dump());
    QCOMPARE(other.status, 202);
    // If keys were shared between users, the second user would be handed the first user's message
    // here.
    QVERIFY(other.body["id"] != first.body["id"]);
    QCOMPARE(service.call("GET", kBase + "/sent", otherToken).body["data"].size(), std::size_t(1));
    QCOMPARE(service.call("GET", kBase + "/sent", ownerToken).body["data"].size(), std::size_t(1));
}

// The domain of the recipients decides the outcome. One failing address fails the message, and an
// uncertain one makes it uncertain unless another fails. A mailbox that cannot log in fails
// whatever the recipients are.
void TestServiceMail::sendOutcomes_data()
{
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<QString>("mailboxStatus");
    QTest::addColumn<QString>("state");
    // The second recipient has a display name, so the domain must be taken from inside the angle
    // brackets.
    QTest::newRow("ordinary recipients")
        << QStringList { "a@example.com"_q, "Bob <bob@example.org>"_q } << "ok"_q
        << "sent"_q;
    QTest::newRow("failing domain") << QStringList { "a@example.com"_q, "x@fail.invalid"_q } << "ok"_q
                                    << "failed"_q;
    // Domains are compared without regard to case, also when the address stands behind a name.
    QTest::newRow("failing domain, other case") << QStringList { "Name <x@FAIL.Invalid>"_q } << "ok"_q
                                                << "failed"_q;
    QTest::newRow("uncertain domain") << QStringList { "y@uncertain.invalid"_q } << "ok"_q
                                      << "uncertain"_q;
    // The uncertain address comes first, so the result must not depend on which recipient is
    // looked at first.
    QTest::newRow("failure wins over uncertainty")
        << QStringList { "y@uncertain.invalid"_q, "x@fail.invalid"_q } << "ok"_q
        << "failed"_q;
    // The whole domain is compared. A test for the ending alone would take `mx.fail.invalid` for
    // the failing domain.
    QTest::newRow("subdomain is another domain") << QStringList { "z@mx.fail.invalid"_q } << "ok"_q
                                                 << "sent"_q;
    QTest::newRow("mailbox that cannot log in") << QStringList { "a@example.com"_q } << "auth_error"_q
                                                << "failed"_q;
}

void TestServiceMail::sendOutcomes()
{
    QFETCH(QStringList, recipients);
    QFETCH(QString, mailboxStatus);
    QFETCH(QString, state);
    // The delay of three seconds is given explicitly because the steps of the clock below are
    // chosen around it.
    ServiceFixture service(
        fastSettings(), MailSettings { std::chrono::milliseconds(3000), "wrong-password" });
    const auto [userId, token] = service.signIn("owner@example.com");
    const Box box = addMailbox(service, userId, "owner@example.com");
    // Sets the state directly, so the `auth_error` row needs no failed login first.
    service.database.run([&](Connection &c) {
        c.execute("UPDATE mail_accounts SET status = ? WHERE id = ?", mailboxStatus.toStdString(), box.id);
    });
    Json to = Json::array();
    for (const QString &recipient : recipients)
        to.push_back(recipient.toStdString());
    const HttpAnswer sent = service.call(
        "POST", kBase + "/send", token, sendBody(publicId(IdKind::Account, box.id), to, "key").dump());
    // Taken on even when the mailbox cannot log in: the outcome shows later as the state of the
    // message, not as an error of this request.
    QCOMPARE(sent.status, 202);
    QCOMPARE(text(sent.body["to"].dump()), text(to.dump()));

    const auto currentState = [&] {
        return text(service.call("GET", kBase + "/sent", token).body["data"][0]["state"].get<std::string>());
    };
    // Two seconds are short of the delay, so nothing is due and the message is still on its way.
    service.clock.advance(std::chrono::seconds(2));
    QCOMPARE(service.mail.finishDueWork(), 0);
    QCOMPARE(currentState(), QStringLiteral("sending"));
    // Exactly three seconds now. Work becomes due at the limit itself, not after it.
    service.clock.advance(std::chrono::seconds(1));
    QCOMPARE(service.mail.finishDueWork(), 1);
    QCOMPARE(currentState(), state);
    // Finished work must not be picked up a second time, or the message would get two copies.
    QCOMPARE(service.mail.finishDueWork(), 0);

    // Only mail that went out gets a copy in the Sent folder.
    const HttpAnswer sentFolder = service.call(
        "GET", kBase + "/folders/" + publicId(IdKind::Folder, box.folder("sent")) + "/messages", token);
    // Both `failed` and `uncertain` leave the folder empty; a copy there would claim that the
    // message was sent.
    QCOMPARE(sentFolder.body["data"].size(), std::size_t(state == QStringLiteral("sent") ? 1 : 0));
}

// Follows two files through the whole path: Base64 in the request, bytes in the outgoing table, a
// copy in the Sent folder and the download. The bytes at the end must be those at the start.
void TestServiceMail::sendKeepsDecodedAttachments()
{
    ServiceFixture service;
    const auto [userId, token] = service.signIn("owner@example.com");
    const Box box = addMailbox(service, userId, "owner@example.com");
    const std::int64_t original
        = addMessage(service, makeMessage(box.folder("inbox"), service.clock.now() - 60));
    // The length is given because the text starts with a zero byte, which would otherwise end it
    // at once. Four bytes and "tail" make the 8 expected below; `\xff` and `\xfe` are not valid
    // UTF-8, so treating the content as text would damage it.
    std::string binary = std::string("\x00\x01\xff\xfe", 4) + "tail";
    Json body = sendBody(publicId(IdKind::Account, box.id), Json::array({ "a@example.com" }), "with-files");
    body["reply_to_message_id"] = publicId(IdKind::Message, original);
    // One name carries a Windows path and the other a Unix path. Only the last part may be kept,
    // since the folders of the sender's computer are nobody else's business.
    body["attachments"] = Json::array({
        Json { { "filename", "C:\\Users\\me\\Report.pdf" }, { "content_type", "application/octet-stream" },
            { "content", crypto::base64Encode(crypto::Bytes(binary.begin(), binary.end())) } },
        Json { { "filename", "/home/me/empty.txt" }, { "content_type", "application/octet-stream" },
            { "content", "" } },
    });
    const HttpAnswer sent = service.call("POST", kBase + "/send", token, body.dump());
    QCOMPARE(sent.status, 202);
    QCOMPARE(text(sent.body["attachments"].dump()),
        text(Json::array({ Json { { "filename", "Report.pdf" }, { "size_bytes", 8 },
                               { "content_type", "application/octet-stream" } },
                             Json { { "filename", "empty.txt" }, { "size_bytes", 0 },
                                 { "content_type", "application/octet-stream" } } })
                 .dump()));
    QCOMPARE(sent.body["reply_to_message_id"].get<std::string>(), publicId(IdKind::Message, original));
    // Reads the stored bytes themselves, so two mistakes that cancel each other out, such as
    // storing the Base64 text and decoding it on download, would still be seen.
    const crypto::Bytes stored = service.database.run([](Connection &c) {
        auto s = c.prepare("SELECT content FROM outgoing_attachments WHERE position = 0");
        s.step();
        return s.blob(0);
    });
    QCOMPARE(std::string(crypto::asText(stored)), binary);

    // The copy in Sent carries the files and joins the thread of the original.
    service.clock.advance(std::chrono::seconds(5));
    service.mail.finishDueWork();
    const HttpAnswer sentFolder = service.call(
        "GET", kBase + "/folders/" + publicId(IdKind::Folder, box.folder("sent")) + "/messages", token);
    QCOMPARE(sentFolder.body["data"].size(), std::size_t(1));
    // The original started its own thread, so the thread has its number; the sent copy must join
    // it instead of starting another.
    QCOMPARE(sentFolder.body["data"][0]["thread_id"].get<std::string>(), publicId(IdKind::Thread, original));
    // The sender is put together from the display name and address of the mailbox, as the request
    // names no sender.
    QCOMPARE(sentFolder.body["data"][0]["from_address"].get<std::string>(),
        std::string("Owner <owner@example.com>"));
    const HttpAnswer copy = service.call(
        "GET", kBase + "/messages/" + sentFolder.body["data"][0]["id"].get<std::string>(), token);
    QCOMPARE(copy.body["attachments"].size(), std::size_t(2));
    const HttpAnswer file = service.call("GET",
        kBase + "/attachments/" + copy.body["attachments"][0]["id"].get<std::string>() + "/download", token);
    QCOMPARE(file.status, 200);
    QCOMPARE(file.rawBody, binary);
}

// Each row spoils one thing in a request that is otherwise fine and gives the exact message
// expected. 400 stands for a malformed request, 404 for an id that leads nowhere, and 413 for too
// much data.
void TestServiceMail::malformedSendBodies_data()
{
    QTest::addColumn<QString>("body"); // {acc}: the user's mailbox; {other}: another user's mailbox
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    // The members that most rows share, without the opening brace and `account_id`, so a row can
    // put its own members in front.
    const QString valid = R"("to": ["a@example.com"], "body_text": "x", "idempotency_key": "k")"_q;
    QTest::newRow("not JSON") << "{to:"_q << 400 << "invalid JSON body"_q;
    QTest::newRow("array") << "[]"_q << 400 << "request body must be a JSON object"_q;
    QTest::newRow("no account") << "{"_q + valid + "}"_q << 400 << "account_id is required"_q;
    QTest::newRow("account as number")
        << R"({"account_id": 1, )"_q + valid + "}"_q << 400 << "account_id must be a string"_q;
    QTest::newRow("unknown account") << R"({"account_id": "acc_999", )"_q + valid + "}"_q << 404
                                     << "mailbox not found"_q;
    // The same answer as for an account that does not exist, so the sender cannot learn that the
    // id is in use.
    QTest::newRow("foreign account") << R"({"account_id": "{other}", )"_q + valid + "}"_q << 404
                                     << "mailbox not found"_q;
    QTest::newRow("no recipients key")
        << R"({"account_id": "{acc}", "body_text": "x", "idempotency_key": "k"})"_q << 400
        << "to is required"_q;
    QTest::newRow("recipients as string")
        << R"({"account_id": "{acc}", "to": "a@example.com", "body_text": "x", )"_q
           R"("idempotency_key": "k"})"_q
        << 400 << "to must be an array of addresses"_q;
    QTest::newRow("no recipient")
        << R"({"account_id": "{acc}", "to": [], "body_text": "x", "idempotency_key": "k"})"_q << 400
        << "to needs at least one address"_q;
    QTest::newRow("recipient as number")
        << R"({"account_id": "{acc}", "to": [7], "body_text": "x", "idempotency_key": "k"})"_q << 400
        << "to must be an array of addresses"_q;
    QTest::newRow("recipient without at sign")
        << R"({"account_id": "{acc}", "to": ["bob"], "body_text": "x", "idempotency_key": "k"})"_q << 400
        << "invalid recipient address: bob"_q;
    // One entry is one address. Splitting it at the comma would send mail to someone the client
    // did not list separately.
    QTest::newRow("two addresses in one")
        << R"({"account_id": "{acc}", "to": ["a@example.com, b@example.com"], "body_text": "x", "idempotency_key": "k"})"_q
        << 400 << "invalid recipient address: a@example.com, b@example.com"_q;
    // Blanks are trimmed before the address is reported, so the message ends right after the colon
    // and its space.
    QTest::newRow("blank recipient")
        << R"({"account_id": "{acc}", "to": ["  "], "body_text": "x", "idempotency_key": "k"})"_q << 400
        << "invalid recipient address: "_q;
    QTest::newRow("subject as number") << R"({"account_id": "{acc}", "subject": 5, )"_q + valid + "}"_q << 400
                                       << "subject must be a string"_q;
    QTest::newRow("no body")
        << R"({"account_id": "{acc}", "to": ["a@example.com"], "idempotency_key": "k"})"_q << 400
        << "body_text is required"_q;
    QTest::newRow("no key") << R"({"account_id": "{acc}", "to": ["a@example.com"], "body_text": "x"})"_q
                            << 400 << "idempotency_key is required"_q;
    QTest::newRow("empty key")
        << R"({"account_id": "{acc}", "to": ["a@example.com"], "body_text": "x", "idempotency_key": ""})"_q
        << 400 << "idempotency_key is required"_q;
    QTest::newRow("reply id as number") << R"({"account_id": "{acc}", "reply_to_message_id": 3, )"_q + valid
            + "}"_q << 400 << "reply_to_message_id must be a string"_q;
    QTest::newRow("reply to an unknown message")
        << R"({"account_id": "{acc}", "reply_to_message_id": "msg_999", )"_q + valid + "}"_q << 404
        << "message not found"_q;
    QTest::newRow("attachments as object") << R"({"account_id": "{acc}", "attachments": {}, )"_q + valid
            + "}"_q << 400 << "attachments must be an array"_q;
    QTest::newRow("attachment as string") << R"({"account_id": "{acc}", "attachments": ["x"], )"_q + valid
            + "}"_q << 400 << "every attachment must be an object"_q;
    QTest::newRow("attachment without name")
        << R"({"account_id": "{acc}", "attachments": [{"content": "aGk="}], )"_q + valid + "}"_q << 400
        << "filename is required"_q;
    // After the last backslash nothing is left, so there is no name to keep. The doubled
    // backslashes are JSON escapes for single ones.
    QTest::newRow("attachment named only by a folder")
        << R"({"account_id": "{acc}", "attachments": [{"filename": "C:\\dir\\", "content": "aGk="}], )"_q
            + valid + "}"_q
        << 400 << "invalid attachment filename"_q;
    QTest::newRow("attachment without content")
        << R"({"account_id": "{acc}", "attachments": [{"filename": "a"}], )"_q + valid + "}"_q << 400
        << "content is required"_q;
    // Two bytes need one `=` at the end; the same letters with it are accepted elsewhere in this
    // table's terms.
    QTest::newRow("Base64 without padding")
        << R"({"account_id": "{acc}", "attachments": [{"filename": "a", "content": "aGk"}], )"_q + valid
            + "}"_q
        << 400 << "attachment content must be standard Base64"_q;
    // `-` and `_` belong to the URL-safe alphabet, while standard Base64 uses `+` and `/` in their
    // place.
    QTest::newRow("URL-safe Base64")
        << R"({"account_id": "{acc}", "attachments": [{"filename": "a", "content": "-_8="}], )"_q + valid
            + "}"_q
        << 400 << "attachment content must be standard Base64"_q;
    // Inside a raw literal the `\n` reaches the service as a JSON escape, so the decoded string
    // holds a real line break.
    QTest::newRow("Base64 with a line break")
        << R"({"account_id": "{acc}", "attachments": [{"filename": "a", "content": "aGVs\nbG8="}], )"_q
            + valid + "}"_q
        << 400 << "attachment content must be standard Base64"_q;
    QTest::newRow("padding in the middle")
        << R"({"account_id": "{acc}", "attachments": [{"filename": "a", "content": "aG==aGk="}], )"_q + valid
            + "}"_q
        << 400 << "attachment content must be standard Base64"_q;
    // The objects are empty, so the number has to be checked before their members; otherwise the
    // answer would be about a missing file name.
    QTest::newRow("eleven attachments")
        << R"({"account_id": "{acc}", "attachments": [{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}], )"_q
            + valid + "}"_q
        << 413 << "at most 10 attachments"_q;
    // The last two rows hold a placeholder in place of a request; the test builds the large texts
    // itself, so the table stays small.
    QTest::newRow("more than 10 MiB") << "{big}"_q << 413 << "attachments exceed 10 MiB in total"_q;
    QTest::newRow("text over 1 MiB") << "{long text}"_q << 413 << "body_text exceeds 1 MiB"_q;
}

void TestServiceMail::malformedSendBodies()
{
    QFETCH(QString, body);
    QFETCH(int, status);
    QFETCH(QString, error);
    ServiceFixture service;
    const auto [userId, token] = service.signIn("owner@example.com");
    const auto [otherId, otherToken] = service.signIn("other@example.com");
    const Box box = addMailbox(service, userId, "owner@example.com");
    const Box others = addMailbox(service, otherId, "other@example.com");
    (void)otherToken;

    // Ids are filled in after the mailboxes exist. For the two large rows there is nothing to
    // replace, and the placeholder arrives whole at the comparison below.
    std::string request = body.replace(QStringLiteral("{acc}"), text(publicId(IdKind::Account, box.id)))
                              .replace(QStringLiteral("{other}"), text(publicId(IdKind::Account, others.id)))
                              .toStdString();
    if (request == "{big}") {
        // Exactly 10 MiB in two files is allowed; one byte more is not.
        const std::size_t half = 5 * 1024 * 1024;
        // Twice 5,242,880 bytes is 10,485,760, exactly 10 MiB. The limit applies to the decoded
        // files; their Base64 text is about a third longer and must still be let in.
        Json accepted
            = sendBody(publicId(IdKind::Account, box.id), Json::array({ "a@example.com" }), "big-ok");
        accepted["attachments"] = Json::array(
            { Json { { "filename", "a" }, { "content", crypto::base64Encode(crypto::Bytes(half, 'a')) } },
                Json {
                    { "filename", "b" }, { "content", crypto::base64Encode(crypto::Bytes(half, 'b')) } } });
        QCOMPARE(service.call("POST", kBase + "/send", token, accepted.dump()).status, 202);
        Json refused = accepted;
        // A new key, since with the old one the request could be answered as a retry of the
        // accepted message and its size would not be tested.
        refused["idempotency_key"] = "big-refused";
        // One byte more in the second file, so each file alone is well below 10 MiB and the sum
        // alone exceeds it.
        refused["attachments"][1]["content"] = crypto::base64Encode(crypto::Bytes(half + 1, 'b'));
        request = refused.dump();
    } else if (request == "{long text}") {
        // The limit counts bytes of UTF-8: 1 MiB of two-byte letters is
        // allowed, one byte more is not.
        std::string letters;
        // 524,288 letters of two bytes each are 1,048,576 bytes. A limit that counted letters
        // would still accept the text with one more.
        for (int i = 0; i < 512 * 1024; ++i)
            letters += "\u00e9";
        Json accepted
            = sendBody(publicId(IdKind::Account, box.id), Json::array({ "a@example.com" }), "long-ok");
        accepted["body_text"] = letters;
        QCOMPARE(service.call("POST", kBase + "/send", token, accepted.dump()).status, 202);
        Json refused = accepted;
        refused["idempotency_key"] = "long-refused";
        refused["body_text"] = letters + "a";
        request = refused.dump();
    }
    // Counted after the accepted request of the large rows, so the comparison at the end is about
    // the refused one alone.
    const std::int64_t before = countRows(service, "SELECT COUNT(*) FROM outgoing_messages");
    const HttpAnswer answer = service.call("POST", kBase + "/send", token, request);
    QCOMPARE(answer.status, status);
    QCOMPARE(text(answer.error()), error);
    QCOMPARE(countRows(service, "SELECT COUNT(*) FROM outgoing_messages"), before);
}

// Both passwords are accepted by the request itself. Which one is right shows later, when the
// login is tried.
void TestServiceMail::connectingMailboxes_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("finalStatus");
    QTest::addColumn<int>("welcomeMessages");
    QTest::newRow("accepted password") << "app password"_q
                                       << "ok"_q << 3;
    QTest::newRow("rejected password") << "wrong-password"_q
                                       << "auth_error"_q << 0;
}

// Connecting takes time: the route answers at once with `connecting`, and the result appears when
// the clock has passed the delay and `finishDueWork` has run. The test looks before and after that
// moment.
void TestServiceMail::connectingMailboxes()
{
    QFETCH(QString, password);
    QFETCH(QString, finalStatus);
    QFETCH(int, welcomeMessages);
    ServiceFixture service;
    const auto [userId, token] = service.signIn("owner@example.com");
    (void)userId;

    const HttpAnswer created = service.call(
        "POST", kBase + "/accounts", token, accountBody("New@Example.org", password.toStdString()).dump());
    QCOMPARE(created.status, 201);
    const std::string id = created.body["id"].get<std::string>();
    QCOMPARE(created.body["status"].get<std::string>(), std::string("connecting"));
    // Sent with capitals and returned in lower case. The stored form has to be uniform for the
    // duplicate check to work.
    QCOMPARE(created.body["email_address"].get<std::string>(), std::string("new@example.org"));
    QVERIFY(created.body["last_synced_at"].is_null());
    // The password is not stored anywhere.
    QCOMPARE(countRows(service,
                 "SELECT COUNT(*) FROM mail_accounts WHERE username LIKE '%password%' OR imap_host LIKE "
                 "'%password%'"),
        std::int64_t(0));

    // Returns a copy of the entry, not a reference, so it stays usable after the HTTP answer it
    // came from is gone.
    const auto account = [&] { return service.call("GET", kBase + "/accounts", token).body["data"][0]; };
    service.clock.advance(std::chrono::seconds(2));
    service.mail.finishDueWork();
    // One second short of the delay, so the status may not have changed yet.
    QCOMPARE(account()["status"].get<std::string>(), std::string("connecting"));

    service.clock.advance(std::chrono::seconds(1));
    QCOMPARE(service.mail.finishDueWork(), 1);
    const Json after = account();
    QCOMPARE(text(after["status"].get<std::string>()), finalStatus);
    const HttpAnswer folders = service.call("GET", kBase + "/accounts/" + id + "/folders", token);
    QCOMPARE(folders.status, 200);
    if (finalStatus == QStringLiteral("ok")) {
        // The time of the sync is the time the work was done, not the time of the request.
        QCOMPARE(after["last_synced_at"].get<std::string>(), isoUtc(service.clock.now()));
        QVERIFY(after["last_sync_error"].is_null());
        // The folders appear with the first successful login. After a refused one there are none,
        // as the other branch checks, although the mailbox itself is listed.
        QCOMPARE(folders.body["data"].size(), std::size_t(6));
        QCOMPARE(folders.body["data"][0]["display_name"].get<std::string>(), std::string("Inbox"));
    } else {
        QVERIFY(after["last_synced_at"].is_null());
        QVERIFY(!after["last_sync_error"].get<std::string>().empty());
        QVERIFY(folders.body["data"].empty());
    }
    const HttpAnswer inbox = service.call("GET", kBase + "/inbox", token);
    QCOMPARE(int(inbox.body["data"].size()), welcomeMessages);
    // The welcome messages must belong to the new mailbox and be unread; after a refused password
    // the list is empty and the loop has nothing to do.
    for (const Json &item : inbox.body["data"]) {
        QCOMPARE(item["account_id"].get<std::string>(), id);
        QCOMPARE(item["is_read"].get<bool>(), false);
    }
}

// Takes one mailbox through a wrong password, another wrong one, a good one and a second good one.
// Each change starts a new login, which `settle` lets run to its end.
void TestServiceMail::repairingAMailbox()
{
    ServiceFixture service;
    const auto [userId, token] = service.signIn("owner@example.com");
    (void)userId;
    const std::string id
        = service
              .call("POST", kBase + "/accounts", token, accountBody("x@example.org", "wrong-password").dump())
              .body["id"]
              .get<std::string>();
    // Four seconds are more than the delay of three, so the pending login is due. It returns the
    // mailbox as the accounts route then shows it.
    const auto settle = [&] {
        service.clock.advance(std::chrono::seconds(4));
        service.mail.finishDueWork();
        return service.call("GET", kBase + "/accounts", token).body["data"][0];
    };
    const auto update = [&](const std::string &password) {
        return service.call("PATCH", kBase + "/accounts/" + id + "/credential", token,
            Json { { "password", password } }.dump());
    };
    QCOMPARE(settle()["status"].get<std::string>(), std::string("auth_error"));

    // Still the wrong password: back to the error.
    HttpAnswer answer = update("wrong-password");
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body["status"].get<std::string>(), std::string("connecting"));
    // The old error disappears as soon as a new password is given, so the user does not see a
    // message about a password no longer in use.
    QVERIFY(answer.body["last_sync_error"].is_null());
    QCOMPARE(settle()["status"].get<std::string>(), std::string("auth_error"));

    // A good one connects, and the first sync brings the welcome mail once.
    QCOMPARE(update("new app password").status, 200);
    QCOMPARE(settle()["status"].get<std::string>(), std::string("ok"));
    QCOMPARE(service.call("GET", kBase + "/inbox", token).body["data"].size(), std::size_t(3));
    QCOMPARE(update("newer app password").status, 200);
    QCOMPARE(settle()["status"].get<std::string>(), std::string("ok"));
    // Still three: the second successful login must not deliver the welcome mail again.
    QCOMPARE(service.call("GET", kBase + "/inbox", token).body["data"].size(), std::size_t(3));

    // No password, an empty one, one of the wrong type and a body that is no object: none of them
    // may start a login.
    for (const std::string &bad : { std::string(R"({})"), std::string(R"({"password": ""})"),
             std::string(R"({"password": 5})"), std::string("[]") })
        QCOMPARE(service.call("PATCH", kBase + "/accounts/" + id + "/credential", token, bad).status, 400);
    QCOMPARE(update("x").status, 200);
    QCOMPARE(
        service.call("PATCH", kBase + "/accounts/acc_999/credential", token, R"({"password": "x"})").status,
        404);
}

// The address is unique for each user, not for the whole service, and is compared after trimming
// and lowering its case.
void TestServiceMail::duplicateMailboxIsRefused()
{
    ServiceFixture service;
    const auto [userId, token] = service.signIn("owner@example.com");
    const auto [otherId, otherToken] = service.signIn("other@example.com");
    (void)userId;
    (void)otherId;
    QCOMPARE(
        service.call("POST", kBase + "/accounts", token, accountBody("same@example.org").dump()).status, 201);
    // Blanks around it and capitals in it make this look like another address, which would slip
    // past a comparison of the raw text.
    const HttpAnswer again
        = service.call("POST", kBase + "/accounts", token, accountBody("  SAME@example.org ").dump());
    QCOMPARE(again.status, 409);
    QCOMPARE(text(again.error()), QStringLiteral("mailbox already connected"));
    QCOMPARE(countRows(service, "SELECT COUNT(*) FROM mail_accounts"), std::int64_t(1));
    // Another user may connect the same address.
    QCOMPARE(
        service.call("POST", kBase + "/accounts", otherToken, accountBody("same@example.org").dump()).status,
        201);
}

// The value is JSON text, not a plain string: `5` is a number, and text needs its own quotes. That
// way one column can express a wrong type as well as a wrong value.
void TestServiceMail::malformedAccountBodies_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("value"); // JSON; "-" removes the member
    QTest::addColumn<QString>("error");
    QTest::newRow("address missing") << "email_address"_q
                                     << "-"_q
                                     << "email_address is required"_q;
    QTest::newRow("address not an address") << "email_address"_q
                                            << R"("nobody")"_q
                                            << "invalid email address"_q;
    QTest::newRow("address as number") << "email_address"_q
                                       << "5"_q
                                       << "email_address must be a string"_q;
    QTest::newRow("display name missing") << "display_name"_q
                                          << "-"_q
                                          << "display_name is required"_q;
    QTest::newRow("display name as number") << "display_name"_q
                                            << "1"_q
                                            << "display_name must be a string"_q;
    QTest::newRow("provider unknown") << "provider"_q
                                      << R"("aol")"_q
                                      << "unknown provider"_q;
    QTest::newRow("username as bool") << "username"_q
                                      << "true"_q
                                      << "username must be a string"_q;
    QTest::newRow("password missing") << "password"_q
                                      << "-"_q
                                      << "password is required"_q;
    QTest::newRow("password empty") << "password"_q
                                    << R"("")"_q
                                    << "password is required"_q;
    // `accountBody` uses the provider `custom`, for which the service has no host of its own to
    // fall back on.
    QTest::newRow("IMAP host missing for a custom server") << "imap_host"_q
                                                           << R"("")"_q
                                                           << "imap_host is required"_q;
    QTest::newRow("IMAP host with a path") << "imap_host"_q
                                           << R"("imap.example.org/x")"_q
                                           << "imap_host is not a valid host name"_q;
    QTest::newRow("SMTP host with a blank") << "smtp_host"_q
                                            << R"("smtp example.org")"_q
                                            << "smtp_host is not a valid host name"_q;
    QTest::newRow("IMAP port as string") << "imap_port"_q
                                         << R"("993")"_q
                                         << "imap_port must be an integer"_q;
    QTest::newRow("IMAP port fractional") << "imap_port"_q
                                          << "993.5"_q
                                          << "imap_port must be an integer"_q;
    // A whole number, but written as a float. The type of the JSON value counts, so it is refused
    // like 993.5.
    QTest::newRow("IMAP port as float") << "imap_port"_q
                                        << "993.0"_q
                                        << "imap_port must be an integer"_q;
    // This row and the one with 65536 sit just outside the allowed range; 65535 is sent as a valid
    // port at the end of the test.
    QTest::newRow("IMAP port 0") << "imap_port"_q
                                 << "0"_q
                                 << "imap_port must be from 1 to 65535"_q;
    QTest::newRow("SMTP port 65536") << "smtp_port"_q
                                     << "65536"_q
                                     << "smtp_port must be from 1 to 65535"_q;
    QTest::newRow("SMTP port missing") << "smtp_port"_q
                                       << "-"_q
                                       << "smtp_port is required"_q;
    QTest::newRow("IMAP security unknown") << "imap_security"_q
                                           << R"("tls13")"_q
                                           << "imap_security must be \"ssl\", \"starttls\" or \"none\""_q;
    QTest::newRow("SMTP security as number") << "smtp_security"_q
                                             << "1"_q
                                             << "smtp_security must be a string"_q;
}

// Changes one member of a valid body, expects the matching error and no stored mailbox, then sends
// a second, valid request to the same service.
void TestServiceMail::malformedAccountBodies()
{
    QFETCH(QString, member);
    QFETCH(QString, value);
    QFETCH(QString, error);
    ServiceFixture service;
    const auto [userId, token] = service.signIn("owner@example.com");
    (void)userId;
    Json body = accountBody();
    // A missing member and an empty one are different cases, so the dash removes the member
    // instead of setting it to something.
    if (value == QStringLiteral("-"))
        body.erase(member.toStdString());
    else
        body[member.toStdString()] = Json::parse(value.toStdString());
    const HttpAnswer answer = service.call("POST", kBase + "/accounts", token, body.dump());
    QCOMPARE(answer.status, 400);
    QCOMPARE(text(answer.error()), error);
    QCOMPARE(countRows(service, "SELECT COUNT(*) FROM mail_accounts"), std::int64_t(0));

    // Hosts are optional for the providers whose servers the service knows,
    // and port 65535 is a port.
    Json gmail = accountBody("g@example.com");
    gmail["provider"] = "gmail";
    // Empty hosts would be refused for `custom`, as the table shows; for this provider they are
    // accepted.
    gmail["imap_host"] = "";
    gmail["smtp_host"] = "";
    gmail["smtp_port"] = 65535;
    QCOMPARE(service.call("POST", kBase + "/accounts", token, gmail.dump()).status, 201);
}

// Fills two mailboxes and deletes one. Messages, files, folders and outgoing mail of the first
// must go, and the second must remain as it was.
void TestServiceMail::deletingAMailboxRemovesItsMail()
{
    ServiceFixture service;
    const auto [userId, token] = service.signIn("owner@example.com");
    const Box gone = addMailbox(service, userId, "gone@example.com");
    const Box kept = addMailbox(service, userId, "kept@example.com");
    NewMessage withFile = makeMessage(gone.folder("inbox"), service.clock.now() - 5);
    withFile.attachments.push_back({ "a.bin", "application/octet-stream", "", 0, crypto::Bytes { 1, 2, 3 } });
    const std::int64_t goneMessage = addMessage(service, withFile);
    addMessage(service, makeMessage(gone.folder("archive"), service.clock.now() - 6));
    const std::int64_t keptMessage
        = addMessage(service, makeMessage(kept.folder("inbox"), service.clock.now() - 7));
    // Left unfinished on purpose, so the deletion has pending work to deal with.
    QCOMPARE(
        service
            .call("POST", kBase + "/send", token,
                sendBody(publicId(IdKind::Account, gone.id), Json::array({ "a@example.com" }), "k").dump())
            .status,
        202);

    const HttpAnswer deleted
        = service.call("DELETE", kBase + "/accounts/" + publicId(IdKind::Account, gone.id), token);
    QCOMPARE(deleted.status, 204);
    QVERIFY(deleted.rawBody.empty());

    QCOMPARE(service.call("GET", messagePath(goneMessage), token).status, 404);
    QCOMPARE(service.call("GET", messagePath(keptMessage), token).status, 200);
    QCOMPARE(
        service.call("GET", kBase + "/accounts/" + publicId(IdKind::Account, gone.id) + "/folders", token)
            .status,
        404);
    QCOMPARE(service.call("GET", kBase + "/inbox", token).body["data"].size(), std::size_t(1));
    // The message of the kept mailbox. Counting rows directly also finds leftovers that no route
    // would show any more.
    QCOMPARE(countRows(service, "SELECT COUNT(*) FROM mail_messages"), std::int64_t(1));
    // The single file belonged to the deleted mailbox, so the deletion has to go on from the
    // messages to their files.
    QCOMPARE(countRows(service, "SELECT COUNT(*) FROM mail_attachments"), std::int64_t(0));
    QCOMPARE(
        countRows(service, "SELECT COUNT(*) FROM mail_folders WHERE account_id = " + std::to_string(gone.id)),
        std::int64_t(0));
    QCOMPARE(countRows(service, "SELECT COUNT(*) FROM outgoing_messages"), std::int64_t(0));
    // Pending work of the mailbox is gone with it.
    service.clock.advance(std::chrono::seconds(10));
    // The delay is long over, so the message sent before the deletion would be due now if it still
    // existed.
    QCOMPARE(service.mail.finishDueWork(), 0);

    // Deleting twice gives 404 the second time, as for an id that was never used.
    QCOMPARE(
        service.call("DELETE", kBase + "/accounts/" + publicId(IdKind::Account, gone.id), token).status, 404);
}

// Three files cover the cases: one with content and an awkward name, an empty one without a type,
// and one whose content was not fetched.
void TestServiceMail::attachmentDownload()
{
    ServiceFixture service;
    const auto [userId, token] = service.signIn("owner@example.com");
    const Box box = addMailbox(service, userId, "owner@example.com");
    // The length is explicit because the last three bytes are zero: eight bytes of PNG signature
    // and three more make 11.
    const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0", 11);
    NewMessage message = makeMessage(box.folder("inbox"), service.clock.now());
    message.attachments.push_back(
        { "Отчёт \"Q3\".png", "image/png", "logo@example.com", 0, crypto::Bytes(png.begin(), png.end()) });
    // Empty content is something other than no content: this file can be downloaded, the next one
    // cannot.
    message.attachments.push_back({ "empty.txt", "", "", 0, crypto::Bytes {} });
    message.attachments.push_back({ "later.zip", "application/zip", "", 999, std::nullopt });
    addMessage(service, message);
    // The rows come in the order in which the files were attached, so index 0 is the image, 1 the
    // empty file and 2 the missing one.
    const auto ids = service.database.run([](Connection &c) {
        std::vector<std::string> out;
        auto s = c.prepare("SELECT id FROM mail_attachments ORDER BY id");
        while (s.step())
            out.push_back(publicId(IdKind::Attachment, s.integer(0)));
        return out;
    });
    const auto download = [&](const std::string &id) {
        return service.call("GET", kBase + "/attachments/" + id + "/download", token);
    };

    const HttpAnswer image = download(ids[0]);
    QCOMPARE(image.status, 200);
    QCOMPARE(image.rawBody, png);
    QCOMPARE(text(image.contentType), QStringLiteral("image/png"));
    // The client library decodes escapes in header values, so read them off the wire.
    const std::string headers
        = rawHeaders(service.port, kBase + "/attachments/" + ids[0] + "/download", token);
    // The name is sent twice. The plain form replaces each Cyrillic letter and each quote with an
    // underscore, since a quote would end the value early; `filename*` carries the real name as
    // percent-encoded UTF-8 for clients that understand it.
    QVERIFY2(headers.find("\r\nContent-Disposition: attachment; filename=\"_____ _Q3_.png\"; "
                          "filename*=UTF-8''%D0%9E%D1%82%D1%87%D1%91%D1%82%20%22Q3%22.png\r\n")
            != std::string::npos,
        headers.c_str());
    // Tells browsers to keep to the stated type instead of guessing one from the content, which
    // comes from strangers' mail.
    QVERIFY2(headers.find("\r\nX-Content-Type-Options: nosniff\r\n") != std::string::npos, headers.c_str());

    const HttpAnswer empty = download(ids[1]);
    QCOMPARE(empty.status, 200);
    QVERIFY(empty.rawBody.empty());
    // The file was stored without a type, so the general type for unknown bytes is used.
    QCOMPARE(text(empty.contentType), QStringLiteral("application/octet-stream"));

    const HttpAnswer missing = download(ids[2]);
    // The file is known but its content is not there. The status is the same as for an unknown id,
    // so it is the error text that tells the two apart.
    QCOMPARE(missing.status, 404);
    QCOMPARE(text(missing.error()), QStringLiteral("attachment content is not available"));
    QCOMPARE(download("att_999").status, 404);
}

// A fixed clock (Tuesday 2023-11-14 22:13:32 UTC) and a small set of
// messages chosen to sit on every boundary of the summary.
void TestServiceMail::analyticsOnAFixedDataSet()
{
    ServiceFixture service;
    const auto [userId, token] = service.signIn("owner@example.com");
    const auto [otherId, otherToken] = service.signIn("other@example.com");
    (void)otherToken;
    const std::int64_t now = service.clock.now();
    // The expected dates, weekdays and hours below are written out for this instant. If the
    // fixture's clock started elsewhere, this line would fail first and explain the rest.
    QCOMPARE(now, FakeClock::kStart);
    constexpr std::int64_t hour = 3600;
    constexpr std::int64_t day = 24 * hour;

    const Box one = addMailbox(service, userId, "one@example.com");
    const Box two = addMailbox(service, userId, "two@example.com");
    // A mailbox without mail, which must still be listed in the summary, with zeros.
    addMailbox(service, userId, "empty@example.com");
    const std::string a = "A <a@x.test>";
    const std::string b = "B <b@x.test>";
    const std::string c = "C <c@x.test>";

    // 1: today, unread; its only attachment is an inline image, so it has no files.
    NewMessage inlineOnly = makeMessage(one.folder("inbox"), now - hour, a, "primary", false);
    inlineOnly.attachments.push_back({ "logo.png", "image/png", "logo@x.test", 0, crypto::Bytes { 1 } });
    addMessage(service, inlineOnly);
    // 2: 6 days 23 hours ago: last week; read, with a file.
    NewMessage withFile = makeMessage(one.folder("inbox"), now - 6 * day - 23 * hour, a, "finance", true);
    withFile.attachments.push_back({ "f.pdf", "application/pdf", "", 0, crypto::Bytes { 1 } });
    addMessage(service, withFile);
    // 3: exactly 7 days ago: previous week; archived mail counts.
    addMessage(service, makeMessage(one.folder("archive"), now - 7 * day, b, "finance", false));
    // 4: 13 days 1 hour ago: previous week, first daily bucket.
    NewMessage social = makeMessage(two.folder("inbox"), now - 13 * day - hour, c, "social", false);
    // This image has an empty content id, so it is a file, unlike the inline logo of the first
    // message.
    social.attachments.push_back({ "p.png", "image/png", "", 0, crypto::Bytes { 1 } });
    addMessage(service, social);
    // 5: 14 days and a second ago: in neither week nor in the 14 days.
    addMessage(service, makeMessage(two.folder("inbox"), now - 14 * day - 1, a, "primary", true));
    // 6: an hour in the future (a sender's clock ahead): today, in neither week.
    addMessage(service, makeMessage(two.folder("inbox"), now + hour, b, "newsletters", false));
    // Not counted: the user's own sent mail, spam, and other users' mail.
    addMessage(service, makeMessage(one.folder("sent"), now - hour, a, "primary", true));
    addMessage(service, makeMessage(one.folder("spam"), now - hour, c, "primary", false));
    // Belongs to the other user and has the category `security`, which must not turn up in any
    // list below.
    const Box foreign = addMailbox(service, otherId, "foreign@example.com");
    addMessage(service, makeMessage(foreign.folder("inbox"), now - hour, a, "security", false));

    const HttpAnswer answer = service.call("GET", kBase + "/analytics", token);
    QCOMPARE(answer.status, 200);
    const Json &s = answer.body;
    // The six numbered messages. Unread are 1, 3, 4 and 6; files are on 2 and 4; today has 1 and
    // 6.
    QCOMPARE(s["total"].get<int>(), 6);
    QCOMPARE(s["unread"].get<int>(), 4);
    QCOMPARE(s["attachments"].get<int>(), 2);
    QCOMPARE(s["today"].get<int>(), 2);
    // Messages 1 and 2. Message 3, exactly seven days old, falls into the previous week together
    // with 4, so the border belongs to the older week.
    QCOMPARE(s["last_week"].get<int>(), 2);
    QCOMPARE(s["previous_week"].get<int>(), 2);

    // Builds the expected text in the same form as the answer, so the order of the entries is
    // compared along with their counts.
    const auto buckets = [](std::initializer_list<std::pair<const char *, int>> items) {
        Json out = Json::array();
        for (const auto &[label, count] : items)
            out.push_back(Json { { "label", label }, { "count", count } });
        return text(out.dump());
    };
    // Equal counts are ordered by label.
    QCOMPARE(text(s["categories"].dump()),
        buckets({ { "finance", 2 }, { "primary", 2 }, { "newsletters", 1 }, { "social", 1 } }));
    // Of the two `finance` messages one was read, and of the two `primary` ones also one, so four
    // categories remain with one each and sort by name.
    QCOMPARE(text(s["unread_categories"].dump()),
        buckets({ { "finance", 1 }, { "newsletters", 1 }, { "primary", 1 }, { "social", 1 } }));
    // Sender A has messages 1, 2 and 5. The fifth is older than both weeks but still counts
    // towards totals.
    QCOMPARE(text(s["top_senders"].dump()),
        buckets({ { "A <a@x.test>", 3 }, { "B <b@x.test>", 2 }, { "C <c@x.test>", 1 } }));
    // Fourteen calendar days, those without mail included. Messages 2 and 3 both fall on the 7th,
    // 1 and 6 on the 14th and 4 on the 1st; message 5 is from October 31 and is missing.
    QCOMPARE(text(s["daily"].dump()),
        buckets({ { "2023-11-01", 1 }, { "2023-11-02", 0 }, { "2023-11-03", 0 }, { "2023-11-04", 0 },
            { "2023-11-05", 0 }, { "2023-11-06", 0 }, { "2023-11-07", 2 }, { "2023-11-08", 0 },
            { "2023-11-09", 0 }, { "2023-11-10", 0 }, { "2023-11-11", 0 }, { "2023-11-12", 0 },
            { "2023-11-13", 0 }, { "2023-11-14", 2 } }));
    // Ordered by unread mail first: B leads with 2 although A has more messages. A and C both have
    // one unread, and A, with more mail in all, comes first.
    QCOMPARE(text(s["noisy_senders"].dump()),
        text(
            R"([{"label":"B <b@x.test>","count":2,"unread":2},{"label":"A <a@x.test>","count":3,"unread":1},)"
            R"({"label":"C <c@x.test>","count":1,"unread":1}])"));
    // Each mailbox has three of the six messages, two of them unread: 1 and 3 in the first, 4 and
    // 6 in the second.
    QCOMPARE(text(s["accounts"].dump()),
        text(
            R"([{"label":"one@example.com","count":3,"unread":2},{"label":"two@example.com","count":3,"unread":2},)"
            R"({"label":"empty@example.com","count":0,"unread":0}])"));

    // Slot (weekday - 1) * 24 + hour in UTC, Monday first.
    std::vector<int> heatmap(168, 0);
    heatmap[1 * 24 + 21] = 1; // 1: Tuesday 21:13
    heatmap[1 * 24 + 23] = 2; // 2: Tuesday 2023-11-07 23:13; 6: Tuesday 23:13
    heatmap[1 * 24 + 22] = 2; // 3: Tuesday 2023-11-07 22:13; 5: Tuesday 2023-10-31 22:13
    heatmap[2 * 24 + 21] = 1; // 4: Wednesday 2023-11-01 21:13
    QCOMPARE(s["heatmap"].get<std::vector<int>>(), heatmap);
}

// Without mail the lists are empty, and so is the heatmap, which is not 168 zeros. The daily list
// keeps its 14 days, ending today, so a chart still has its axis.
void TestServiceMail::analyticsOfAUserWithoutMail()
{
    ServiceFixture service;
    const auto [userId, token] = service.signIn("owner@example.com");
    (void)userId;
    const HttpAnswer answer = service.call("GET", kBase + "/analytics", token);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body["total"].get<int>(), 0);
    QVERIFY(answer.body["heatmap"].empty());
    QVERIFY(answer.body["categories"].empty());
    QVERIFY(answer.body["accounts"].empty());
    QCOMPARE(answer.body["daily"].size(), std::size_t(14));
    QCOMPARE(answer.body["daily"][13]["label"].get<std::string>(), std::string("2023-11-14"));
}

// The record is kept between calls; each change of the data, and the clock
// moving on, shows in the next one.
void TestServiceMail::analyticsFollowEveryChange()
{
    ServiceFixture service;
    const auto [userId, token] = service.signIn("owner@example.com");
    const Box box = addMailbox(service, userId, "one@example.com");
    // Makes a full request each time and returns the record by value, so an earlier record can be
    // compared with a later one.
    const auto analytics = [&] {
        const HttpAnswer answer = service.call("GET", kBase + "/analytics", token);
        return answer.body;
    };
    const std::int64_t first
        = addMessage(service, makeMessage(box.folder("inbox"), service.clock.now() - 60, "A <a@x.test>", "primary", false));
    Json record = analytics();
    QCOMPARE(record["total"].get<int>(), 1);
    QCOMPARE(record["unread"].get<int>(), 1);
    QCOMPARE(analytics().dump(), record.dump()); // asked again without a change

    QCOMPARE(service.call("POST", messagePath(first) + "/read", token, R"({"is_read": true})").status, 200);
    // Marking a message as read changes no row count, so a record renewed only when messages are
    // added would still say 1 here.
    QCOMPARE(analytics()["unread"].get<int>(), 0);

    // Written straight to the database and not through a route, so the change has to be noticed
    // from the data and not from a request.
    addMessage(service, makeMessage(box.folder("inbox"), service.clock.now() - 30, "B <b@x.test>", "finance", false));
    record = analytics();
    QCOMPARE(record["total"].get<int>(), 2);
    QCOMPARE(record["today"].get<int>(), 2);

    // No data changes here, only the day. Both messages are now two days old, so a kept record
    // that ignored the clock would still say 2 for today.
    service.clock.advance(std::chrono::hours(48));
    QCOMPARE(analytics()["today"].get<int>(), 0);
}

// A core application without a window system is enough, as these tests use sockets and the
// database and draw nothing.
QTEST_GUILESS_MAIN(TestServiceMail)
#include "test_service_mail.moc"
