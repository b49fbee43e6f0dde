/*
 * Tests MailRepository end to end against an HTTP server running in the same process. Each test
 * fills FakeMailService's table of answers, builds an ApiClient and a MailRepository on top of it,
 * runs operations through waitTask, and then checks the recorded requests, the returned values or
 * the thrown exception. Many data-driven tests name the operation as a string, which perform()
 * turns into the repository call. All test functions share one _service, so init() clears it
 * before each run, and answers must be registered before the call that needs them.
 */
#include "support/wait.h"
#include "core/network/api_client.h"
#include "core/network/api_exceptions.h"
#include "core/network/mail_repository.h"
#include "support/fake_http_server.h"

#include <QTest>

#include <chrono>
#include <map>
#include <mutex>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// One request as it arrived at the fake server.
struct Received
{
    std::string method;
    std::string rawPath; // still percent-encoded, without the query
    std::string query;   // decoded parameters, "name=value;" sorted by name
    std::string body;
    std::string authorization;
};

// A canned answer for one method and (decoded) path.
struct Answer
{
    int status = 200;
    // An empty body makes the handler skip set_content, so the reply then has neither content nor
    // the content type below.
    std::string body = "{}";
    std::string contentType = "application/json";
    // How long the handler sleeps before it replies; zero replies at once. The receive limit tests
    // use it to outlast a client's patience.
    std::chrono::milliseconds stall{0};
};

// The fake service: remembers every request and answers from a table that
// each test fills. Unlisted requests get 200 with "{}".
class FakeMailService
{
public:
    // Routes and handler are set up before the server starts, so the first request already finds
    // them. The handler captures `this`, which ties it to this object's address.
    FakeMailService()
    {
        // Runs on the server's own threads while the test thread waits for the reply, so
        // everything it shares with the test is touched under _mutex.
        const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
            Answer answer;
            {
                std::lock_guard lock(_mutex);
                Received received;
                received.method = request.method;
                // The target is what came over the wire, so escapes such as %2F survive here,
                // while request.path is already decoded. Without a '?' find() gives npos and
                // substr keeps the whole target.
                received.rawPath = request.target.substr(0, request.target.find('?'));
                // httplib keeps parameters in a map ordered by name, which makes the text
                // independent of the order sent: limit=30 and cursor=c2 become
                // "cursor=c2;limit=30;".
                for (const auto &[name, value] : request.params)
                    received.query += name + "=" + value + ";";
                received.body = request.body;
                received.authorization = request.get_header_value("Authorization");
                _received.push_back(received);
                // The key uses the decoded path without the query, so one entry serves the first
                // and later pages of a list. If nothing matches, the default Answer stays in
                // place.
                if (const auto it = _answers.find(request.method + " " + request.path); it != _answers.end())
                    answer = it->second;
            }
            // Sleeps after the lock is released, on a local copy of the answer. Holding the mutex
            // here would block received() and reset() for the whole stall, and a handler that
            // wakes after its test has ended no longer reads the table.
            if (answer.stall > 0ms)
                std::this_thread::sleep_for(answer.stall);
            response.status = answer.status;
            if (!answer.body.empty())
                response.set_content(answer.body, answer.contentType.c_str());
        };
        // The pattern matches any path, so a wrongly built URL is still recorded and shows up in a
        // comparison. A method with no handler here, such as PUT, would not be recorded.
        auto &s = *_server.server;
        s.Get(".*", handler);
        s.Post(".*", handler);
        s.Patch(".*", handler);
        s.Delete(".*", handler);
        _server.start();
    }

    QString baseUrl() const { return QString::fromStdString(_server.baseUrl()); }

    // Registers the reply for one method and path, replacing an earlier one for the same pair. The
    // path must be given decoded and without a query: "/accounts/a/b" for a request sent as
    // "/accounts/a%2Fb".
    void answer(const std::string &method, const std::string &path, Answer answer)
    {
        std::lock_guard lock(_mutex);
        _answers[method + " " + path] = std::move(answer);
    }
    // Clears both the answers and the log, so neither a reply nor a request from one data row can
    // reach the next row's checks.
    void reset()
    {
        std::lock_guard lock(_mutex);
        _answers.clear();
        _received.clear();
    }
    // Returns a copy taken under the lock, so the caller can look through it while server threads
    // go on appending.
    std::vector<Received> received()
    {
        std::lock_guard lock(_mutex);
        return _received;
    }

private:
    FakeHttpServer _server;
    std::mutex _mutex;
    std::map<std::string, Answer> _answers;
    std::vector<Received> _received;
};

// Marks "no value" in data rows, whose columns hold plain QString. An empty string would not do,
// because it could itself be a cursor.
const QString none = u"<none>"_s;

// Turns the marker into an empty optional. Any other text, the empty string included, is passed on
// as a present cursor.
std::optional<QString> optionalArgument(const QString &text)
{
    return text == none ? std::nullopt : std::optional<QString>(text);
}

// The quotes in the password and the Cyrillic display name are there for the body check: the
// quotes must arrive escaped as \" and the name as plain UTF-8. A change here must be repeated in
// the "create account" row.
NewMailAccount sampleAccount()
{
    return NewMailAccount{.email = u"me@example.test"_s,
                          .displayName = u"Работа"_s,
                          .provider = u"yandex"_s,
                          .username = u"me"_s,
                          .password = u"app \"pass\""_s,
                          .imapHost = u"imap.example.test"_s,
                          .imapPort = 993,
                          .imapSecurity = u"ssl"_s,
                          .smtpHost = u"smtp.example.test"_s,
                          .smtpPort = 587,
                          .smtpSecurity = u"starttls"_s};
}

// The recipients are deliberately out of alphabetical order, so a sorted list would fail the body
// check. The null subject must arrive as "" and not be dropped, and the line break in the text as
// \n.
OutgoingDraft sampleDraft(bool withReplyAndFiles)
{
    OutgoingDraft draft{.accountId = u"acc-1"_s,
                        .to = {u"b@x.test"_s, u"a@x.test"_s},
                        .subject = QString(),
                        .bodyText = u"Line 1\nЛиния 2"_s,
                        .idempotencyKey = u"key-42"_s,
                        .replyToMessageId = std::nullopt,
                        .attachments = {}};
    if (withReplyAndFiles) {
        draft.replyToMessageId = u"m/7"_s;
        // The explicit length keeps the array at the two bytes FB FF. They encode to "+/8=" in
        // standard Base64, whose '+' and '/' differ in the URL alphabet, so the expected body also
        // pins down which alphabet is used; "hi" gives "aGk=".
        draft.attachments = {SendAttachment{u"a.txt"_s, "hi"_ba}, SendAttachment{u"b.bin"_s, QByteArray("\xfb\xff", 2)}};
    }
    return draft;
}

// Runs one repository operation by name; `argument` is its id or cursor.
QCoro::Task<> perform(MailRepository &repository, QString operation, QString argument, QString cursor)
{
    // The strings are taken by value because a coroutine keeps its parameters in its frame, where
    // they outlive the caller's temporaries across each co_await. The repository is a reference
    // and must live until the task ends. Results are dropped, so callers learn only of success or
    // an exception. An unknown name aborts the run instead of passing as a test that did nothing.
    if (operation == u"listAccounts")
        co_await repository.listAccounts();
    else if (operation == u"listFolders")
        co_await repository.listFolders(argument);
    else if (operation == u"listInbox")
        co_await repository.listInbox(optionalArgument(cursor));
    else if (operation == u"listFolderMessages")
        co_await repository.listFolderMessages(argument, optionalArgument(cursor));
    else if (operation == u"getMessage")
        co_await repository.getMessage(argument);
    else if (operation == u"markRead")
        co_await repository.setMessageRead(argument, true);
    else if (operation == u"markUnread")
        co_await repository.setMessageRead(argument, false);
    else if (operation == u"downloadAttachment")
        co_await repository.downloadAttachment(argument);
    else if (operation == u"getAnalytics")
        co_await repository.getAnalytics();
    else if (operation == u"listOutgoing")
        co_await repository.listOutgoing(optionalArgument(cursor));
    else if (operation == u"createAccount")
        co_await repository.createAccount(sampleAccount());
    else if (operation == u"updateAccountCredential")
        co_await repository.updateAccountCredential(argument, u"new p@ss"_s);
    else if (operation == u"deleteAccount")
        co_await repository.deleteAccount(argument);
    else if (operation == u"sendPlain")
        co_await repository.sendMessage(sampleDraft(false));
    else if (operation == u"sendReplyWithFiles")
        co_await repository.sendMessage(sampleDraft(true));
    else
        qFatal("unknown operation %s", qPrintable(operation));
}

} // namespace

// Each test creates its own client and repository in that order, so the client outlives the
// repository that refers to it. Only the fake service lives on between tests.
class TestMailRepository : public QObject
{
    Q_OBJECT

    FakeMailService _service;

    // Builds a client with a fixed token, which requestsOnTheWire expects to see as "Bearer
    // tok-1". The second timeout is the receive limit, which the slow call test shortens.
    std::unique_ptr<ApiClient> client(ApiTimeouts timeouts = {2000ms, 5000ms})
    {
        return std::make_unique<ApiClient>([] { return std::optional<QString>(u"tok-1"_s); }, [] {},
                                           _service.baseUrl(), timeouts);
    }

    // Returns the single recorded request. Zero or several requests abort the run through qFatal,
    // because QVERIFY leaves its function with a plain return and cannot be used where a value
    // must be returned. Call it only after the operation has finished.
    Received onlyRequest()
    {
        const std::vector<Received> all = _service.received();
        if (all.size() != 1)
            qFatal("expected one request, saw %zu", all.size());
        return all.front();
    }

private slots:
    // Qt Test calls this before every test function and again before each data row, so request
    // counts start from zero per row.
    void init() { _service.reset(); }

    // One row per request shape. "path" is compared in its percent-encoded form, "query" in the
    // decoded, name-sorted form and "body" byte for byte, so the order of JSON members counts too.
    void requestsOnTheWire_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("cursor");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("body");

        const QString base = u"/v1/dashboard/mail"_s;
        QTest::newRow("accounts") << u"listAccounts"_s << none << none << u"GET"_s << base + u"/accounts"_s << u""_s
                                  << u""_s;
        // The slash in the id must become %2F. Left as it is, it would split the id into two path
        // segments and address another resource.
        QTest::newRow("folders, id with slash and space as one segment")
            << u"listFolders"_s << u"acc 1/x"_s << none << u"GET"_s << base + u"/accounts/acc%201%2Fx/folders"_s
            << u""_s << u""_s;
        QTest::newRow("inbox first page has no cursor")
            << u"listInbox"_s << none << none << u"GET"_s << base + u"/inbox"_s << u"limit=30;"_s << u""_s;
        // The query column is decoded, so the cursor must come back unchanged. An unescaped '&'
        // would end the parameter early and an unescaped '+' would be read as a space.
        QTest::newRow("inbox later page sends the cursor as received")
            << u"listInbox"_s << none << u"eyJ0IjoxfQ==+/&x y%"_s << u"GET"_s << base + u"/inbox"_s
            << u"cursor=eyJ0IjoxfQ==+/&x y%;limit=30;"_s << u""_s;
        // Each Cyrillic letter takes two UTF-8 bytes and so two escapes: the first one, В, becomes
        // %D0%92. The eight letters give sixteen escapes after the %2F.
        QTest::newRow("folder messages first page")
            << u"listFolderMessages"_s << u"INBOX/Входящие"_s << none << u"GET"_s
            << base + u"/folders/INBOX%2F%D0%92%D1%85%D0%BE%D0%B4%D1%8F%D1%89%D0%B8%D0%B5/messages"_s
            << u"limit=30;"_s << u""_s;
        QTest::newRow("folder messages later page")
            << u"listFolderMessages"_s << u"f-1"_s << u"c2"_s << u"GET"_s << base + u"/folders/f-1/messages"_s
            << u"cursor=c2;limit=30;"_s << u""_s;
        QTest::newRow("message id with brackets and @")
            << u"getMessage"_s << u"<abc@mail.test>"_s << none << u"GET"_s << base + u"/messages/%3Cabc%40mail.test%3E"_s
            << u""_s << u""_s;
        // These marks stay literal, the same set that JavaScript's encodeURIComponent leaves
        // alone, while '@' and the angle brackets in the row above are escaped.
        QTest::newRow("message id keeps the unreserved marks")
            << u"getMessage"_s << u"Az09-_.!~*'()"_s << none << u"GET"_s << base + u"/messages/Az09-_.!~*'()"_s
            << u""_s << u""_s;
        // The '%' itself has to become %25, or the server would try to decode it together with
        // what follows. A bare '?' or '#' would cut the path short.
        QTest::newRow("message id with percent, query and fragment marks")
            << u"getMessage"_s << u"100%?a#b+c"_s << none << u"GET"_s << base + u"/messages/100%25%3Fa%23b%2Bc"_s
            << u""_s << u""_s;
        // QString holds this character as two surrogates, but it is one code point with four UTF-8
        // bytes, F0 9F 93 A7. Escaping each half separately would not give this path.
        QTest::newRow("message id outside the BMP")
            << u"getMessage"_s << u"📧"_s << none << u"GET"_s << base + u"/messages/%F0%9F%93%A7"_s << u""_s << u""_s;
        QTest::newRow("mark read") << u"markRead"_s << u"m 1"_s << none << u"POST"_s
                                   << base + u"/messages/m%201/read"_s << u""_s << uR"({"is_read":true})"_s;
        QTest::newRow("mark unread") << u"markUnread"_s << u"m1"_s << none << u"POST"_s
                                     << base + u"/messages/m1/read"_s << u""_s << uR"({"is_read":false})"_s;
        QTest::newRow("attachment download")
            << u"downloadAttachment"_s << u"att/1"_s << none << u"GET"_s << base + u"/attachments/att%2F1/download"_s
            << u""_s << u""_s;
        QTest::newRow("analytics") << u"getAnalytics"_s << none << none << u"GET"_s << base + u"/analytics"_s << u""_s
                                   << u""_s;
        QTest::newRow("outgoing first page")
            << u"listOutgoing"_s << none << none << u"GET"_s << base + u"/sent"_s << u"limit=30;"_s << u""_s;
        QTest::newRow("outgoing later page")
            << u"listOutgoing"_s << none << u"p=2&q"_s << u"GET"_s << base + u"/sent"_s << u"cursor=p=2&q;limit=30;"_s
            << u""_s;
        QTest::newRow("create account sends all eleven members in order")
            << u"createAccount"_s << none << none << u"POST"_s << base + u"/accounts"_s << u""_s
            << uR"({"email_address":"me@example.test","display_name":"Работа","provider":"yandex","username":"me",)"
               u"\"password\":\"app \\\"pass\\\"\","
               uR"("imap_host":"imap.example.test","imap_port":993,"imap_security":"ssl",)"
               uR"("smtp_host":"smtp.example.test","smtp_port":587,"smtp_security":"starttls"})"_s;
        QTest::newRow("update credential")
            << u"updateAccountCredential"_s << u"a b"_s << none << u"PATCH"_s << base + u"/accounts/a%20b/credential"_s
            << u""_s << uR"({"password":"new p@ss"})"_s;
        QTest::newRow("delete account") << u"deleteAccount"_s << u"a/b"_s << none << u"DELETE"_s
                                        << base + u"/accounts/a%2Fb"_s << u""_s << u""_s;
        // The optional members must be absent from the JSON, not sent as null or as an empty
        // array.
        QTest::newRow("send without reply id or attachments leaves both out")
            << u"sendPlain"_s << none << none << u"POST"_s << base + u"/send"_s << u""_s
            << uR"({"account_id":"acc-1","to":["b@x.test","a@x.test"],"subject":"","body_text":"Line 1\nЛиния 2",)"
               uR"("idempotency_key":"key-42"})"_s;
        // The slash in the reply id stays as it is, since the id travels in the JSON body here and
        // not in the path. Both files go out as application/octet-stream whatever their extension.
        QTest::newRow("send reply with attachments")
            << u"sendReplyWithFiles"_s << none << none << u"POST"_s << base + u"/send"_s << u""_s
            << uR"({"account_id":"acc-1","to":["b@x.test","a@x.test"],"subject":"","body_text":"Line 1\nЛиния 2",)"
               uR"("idempotency_key":"key-42","reply_to_message_id":"m/7","attachments":[)"
               uR"({"filename":"a.txt","content_type":"application/octet-stream","content":"aGk="},)"
               uR"({"filename":"b.bin","content_type":"application/octet-stream","content":"+/8="}]})"_s;
    }
    // Runs one operation and compares everything that reached the server. Only the request is
    // judged; the answers merely have to be good enough for the call to finish without throwing.
    void requestsOnTheWire()
    {
        QFETCH(QString, operation);
        QFETCH(QString, argument);
        QFETCH(QString, cursor);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QString, body);
        // Every operation accepts an answer of {"id": ...} (the list operations read no data).
        _service.answer("POST", "/v1/dashboard/mail/accounts", Answer{.body = R"({"id":"new"})"});
        // The argument is used unescaped because the table is searched by decoded path. This entry
        // matters to the getMessage rows, where the default "{}" would fail for want of an id; for
        // the other operations it goes unused.
        _service.answer("GET", "/v1/dashboard/mail/messages/" + argument.toStdString(),
                        Answer{.body = R"({"id":"m"})"});
        auto api = client();
        MailRepository repository(*api);
        waitTask(perform(repository, operation, argument, cursor));

        // Also proves that the operation caused exactly one request.
        const Received request = onlyRequest();
        QCOMPARE(QString::fromStdString(request.method), method);
        QCOMPARE(QString::fromStdString(request.rawPath), path);
        QCOMPARE(QString::fromStdString(request.query), query);
        QCOMPARE(QString::fromStdString(request.body), body);
        QCOMPARE(QString::fromStdString(request.authorization), u"Bearer tok-1"_s);
    }

    // Draws the line between an empty list and a bad answer: null or absent "data" means no
    // records, while any other value that is not an array of valid records must raise ParseError.
    void listAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // ids, or "ParseError"
        QTest::newRow("data null is an empty list") << R"({"data":null})"_ba << u""_s;
        QTest::newRow("no data is an empty list") << R"({"other":[1]})"_ba << u""_s;
        QTest::newRow("records in order") << R"({"data":[{"id":"b"},{"id":"a"}]})"_ba << u"b,a"_s;
        QTest::newRow("data not an array") << R"({"data":{"id":"a"}})"_ba << u"ParseError"_s;
        QTest::newRow("element not an object") << R"({"data":["a"]})"_ba << u"ParseError"_s;
        // The second id is a number. The good first record must not be returned on its own, or a
        // caller would take a partial list for a complete one.
        QTest::newRow("one malformed record fails the whole list")
            << R"({"data":[{"id":"a"},{"id":2}]})"_ba << u"ParseError"_s;
        QTest::newRow("answer not an object") << R"([{"id":"a"}])"_ba << u"ParseError"_s;
        QTest::newRow("empty answer") << ""_ba << u"ParseError"_s;
    }
    // Accounts and folders get the same body, so both list operations are held to the same rules.
    void listAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        _service.answer("GET", "/v1/dashboard/mail/accounts", Answer{.body = body.toStdString()});
        _service.answer("GET", "/v1/dashboard/mail/accounts/a/folders", Answer{.body = body.toStdString()});
        auto api = client();
        MailRepository repository(*api);
        // Joins the ids in the order returned, so QCOMPARE checks content and order at once. Being
        // lambdas, the calls can also run inside QVERIFY_THROWS_EXCEPTION; each use sends a new
        // request.
        const auto accountIds = [&] {
            QStringList ids;
            for (const MailAccount &account : waitTask(repository.listAccounts()))
                ids.append(account.id);
            return ids.join(u',');
        };
        const auto folderIds = [&] {
            QStringList ids;
            for (const MailFolder &folder : waitTask(repository.listFolders(u"a"_s)))
                ids.append(folder.id);
            return ids.join(u',');
        };
        if (expected == u"ParseError") {
            QVERIFY_THROWS_EXCEPTION(ParseError, accountIds());
            QVERIFY_THROWS_EXCEPTION(ParseError, folderIds());
        } else {
            QCOMPARE(accountIds(), expected);
            QCOMPARE(folderIds(), expected);
        }
    }

    // The rows cover answers that are valid JSON of the wrong kind, objects without a usable id,
    // and an empty body. A numeric id such as 5 is refused and not converted to text.
    void recordAnswersMustBeObjects_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("inbox as array") << u"listInbox"_s << u"/inbox"_s << "[]"_ba;
        QTest::newRow("folder page as string") << u"listFolderMessages"_s << u"/folders/f/messages"_s << R"("x")"_ba;
        QTest::newRow("message without id") << u"getMessage"_s << u"/messages/f"_s << R"({"subject":"s"})"_ba;
        QTest::newRow("empty analytics answer") << u"getAnalytics"_s << u"/analytics"_s << ""_ba;
        QTest::newRow("outgoing page as number") << u"listOutgoing"_s << u"/sent"_s << "3"_ba;
        QTest::newRow("create answer without id") << u"createAccount"_s << u"/accounts"_s << R"({"ok":true})"_ba;
        QTest::newRow("create answer with a numeric id") << u"createAccount"_s << u"/accounts"_s << R"({"id":5})"_ba;
        QTest::newRow("create answer as array") << u"createAccount"_s << u"/accounts"_s << R"(["new"])"_ba;
    }
    void recordAnswersMustBeObjects()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        // Of the operations listed, only createAccount posts; the answer has to be stored under
        // the method that will be used, or the default "{}" would be served instead.
        const std::string method = operation == u"createAccount" ? "POST" : "GET";
        _service.answer(method, "/v1/dashboard/mail" + path.toStdString(), Answer{.body = body.toStdString()});
        auto api = client();
        MailRepository repository(*api);
        // The argument "f" is the id that appears in the folder and message paths of the rows, so
        // the two must be changed together.
        QVERIFY_THROWS_EXCEPTION(ParseError, waitTask(perform(repository, operation, u"f"_s, none)));
    }

    // Checks that fields of each answer end up in the returned records. The answers are registered
    // up front because the calls below share one repository.
    void recordAnswersAreRead()
    {
        _service.answer("GET", "/v1/dashboard/mail/inbox",
                        Answer{.body = R"({"data":[{"id":"m1","subject":"Hi"}],"next_cursor":"n1"})"});
        _service.answer("GET", "/v1/dashboard/mail/messages/m1", Answer{.body = R"({"id":"m1","body_text":"Hello"})"});
        _service.answer("GET", "/v1/dashboard/mail/analytics", Answer{.body = R"({"total":3,"unread":1.9})"});
        _service.answer("GET", "/v1/dashboard/mail/sent", Answer{.body = R"({"data":[{"id":"o1","state":"sent"}]})"});
        _service.answer("POST", "/v1/dashboard/mail/accounts", Answer{.body = R"({"id":"acc-9","status":"connecting"})"});
        auto api = client();
        MailRepository repository(*api);

        const MessagePage page = waitTask(repository.listInbox());
        QCOMPARE(page.items.size(), 1);
        QCOMPARE(page.items.first().subject, u"Hi"_s);
        QCOMPARE(page.nextCursor, std::optional<QString>(u"n1"_s));
        QCOMPARE(waitTask(repository.getMessage(u"m1"_s)).bodyText, u"Hello"_s);
        const MailAnalytics analytics = waitTask(repository.getAnalytics());
        QCOMPARE(analytics.total, 3);
        // The answer says 1.9 and the count comes out as 1: a fractional number is cut down, not
        // rounded to 2 and not refused.
        QCOMPARE(analytics.unread, 1);
        const OutgoingPage outgoing = waitTask(repository.listOutgoing());
        QCOMPARE(outgoing.items.size(), 1);
        QCOMPARE(outgoing.items.first().state, u"sent"_s);
        // The answer has no next_cursor, which must read as "no further page" and not as an empty
        // cursor.
        QVERIFY(!outgoing.nextCursor);
        QCOMPARE(waitTask(repository.createAccount(sampleAccount())), u"acc-9"_s);
    }

    // For these operations the reply carries nothing the caller needs, so an unexpected JSON type
    // or an empty body must not turn a completed write into an error.
    void answersWithoutMeaningAreIgnored_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("send answered with an array") << u"sendPlain"_s << "[1,2]"_ba;
        QTest::newRow("send answered with nothing") << u"sendPlain"_s << ""_ba;
        QTest::newRow("mark read answered with a string") << u"markRead"_s << R"("done")"_ba;
        QTest::newRow("credential answered with nothing") << u"updateAccountCredential"_s << ""_ba;
        QTest::newRow("delete answered with an object") << u"deleteAccount"_s << R"({"deleted":true})"_ba;
    }
    void answersWithoutMeaningAreIgnored()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, body);
        // Stores the same answer under all sixteen pairs of method and path, so the rows need not
        // say which one their operation uses. An empty body goes with status 204, any other with
        // 200.
        for (const char *method : {"GET", "POST", "PATCH", "DELETE"}) {
            for (const char *path : {"/v1/dashboard/mail/send", "/v1/dashboard/mail/messages/x/read",
                                     "/v1/dashboard/mail/accounts/x/credential", "/v1/dashboard/mail/accounts/x"})
                _service.answer(method, path, Answer{.status = body.isEmpty() ? 204 : 200, .body = body.toStdString()});
        }
        auto api = client();
        MailRepository repository(*api);
        // An exception here would fail the test; the count below shows that the odd answer did not
        // make the client send the write again.
        waitTask(perform(repository, operation, u"x"_s, none));
        QCOMPARE(_service.received().size(), std::size_t(1));
    }

    void downloadGivesTheRawBytes_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("status");
        QTest::newRow("no body") << QByteArray() << 200;
        QTest::newRow("no content status") << QByteArray() << 204;
        // The length is given because the plain constructor would stop at the zero byte and keep 8
        // of the 13 bytes. Code that treats the content as a C string or as text would lose or
        // change bytes here.
        QTest::newRow("binary with zero bytes") << QByteArray("%PDF-1.7\0\xff\n{}", 13) << 200;
        // Content that happens to be JSON must come back byte for byte, unlike the answers of the
        // other read operations.
        QTest::newRow("JSON-looking text is not decoded") << R"({"id":"x"})"_ba << 200;
    }
    void downloadGivesTheRawBytes()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, status);
        _service.answer("GET", "/v1/dashboard/mail/attachments/a1/download",
                        Answer{.status = status, .body = content.toStdString(), .contentType = "application/pdf"});
        auto api = client();
        MailRepository repository(*api);
        QCOMPARE(waitTask(repository.downloadAttachment(u"a1"_s)), content);
    }

    // Checks that the HTTP status and the "error" text of the answer survive up to the caller.
    // Status 429 has its own exception type, so callers can tell rate limiting from other
    // failures.
    void serviceFailuresReachTheCaller()
    {
        _service.answer("POST", "/v1/dashboard/mail/accounts",
                        Answer{.status = 409, .body = R"({"error":"mailbox already connected"})"});
        _service.answer("GET", "/v1/dashboard/mail/messages/m", Answer{.status = 429, .body = R"({"error":"slow down"})"});
        _service.answer("GET", "/v1/dashboard/mail/attachments/a/download",
                        Answer{.status = 404, .body = R"({"error":"attachment not found"})"});
        auto api = client();
        MailRepository repository(*api);
        try {
            waitTask(repository.createAccount(sampleAccount()));
            QFAIL("expected a conflict");
        } catch (const ApiException &failure) {
            QCOMPARE(failure.statusCode(), 409);
            QCOMPARE(failure.error(), u"mailbox already connected"_s);
        }
        try {
            waitTask(repository.getMessage(u"m"_s));
            QFAIL("expected rate limiting");
        } catch (const RateLimitedException &failure) {
            QCOMPARE(failure.error(), u"slow down"_s);
        }
        // A failed download must throw. Otherwise the JSON error text would be handed over as if
        // it were the attachment's content.
        try {
            waitTask(repository.downloadAttachment(u"a"_s));
            QFAIL("expected not found");
        } catch (const ApiException &failure) {
            QCOMPARE(failure.statusCode(), 404);
        }
        // Nothing is retried.
        QCOMPARE(_service.received().size(), std::size_t(3));
    }

    // The client's own receive limit is short here (250 ms); the service stays
    // silent for 700 ms before answering every call below.
    void slowCallsHaveTheirOwnReceiveLimit_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("slowLimitMs"); // 0 = the repository's default
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("create account outwaits the stall") << u"createAccount"_s << 3000 << true;
        QTest::newRow("send outwaits the stall") << u"sendReplyWithFiles"_s << 3000 << true;
        // Zero is turned into the one-argument constructor below, so these rows pass only if the
        // default limit is longer than the stall.
        QTest::newRow("create account with the default limit") << u"createAccount"_s << 0 << true;
        QTest::newRow("send with the default limit") << u"sendPlain"_s << 0 << true;
        QTest::newRow("create account limit shorter than the stall") << u"createAccount"_s << 150 << false;
        QTest::newRow("send limit shorter than the stall") << u"sendPlain"_s << 150 << false;
        QTest::newRow("mark read keeps the client's limit") << u"markRead"_s << 3000 << false;
        QTest::newRow("credential change keeps the client's limit") << u"updateAccountCredential"_s << 3000 << false;
        QTest::newRow("reading a message keeps the client's limit") << u"getMessage"_s << 3000 << false;
    }
    void slowCallsHaveTheirOwnReceiveLimit()
    {
        QFETCH(QString, operation);
        QFETCH(int, slowLimitMs);
        QFETCH(bool, succeeds);
        // The same delayed answer goes to every path used by the rows. Its id lets createAccount
        // and getMessage succeed if the reply arrives in time, so a failure can only come from the
        // waiting.
        const Answer stalled{.body = R"({"id":"new"})", .stall = 700ms};
        _service.answer("POST", "/v1/dashboard/mail/accounts", stalled);
        _service.answer("POST", "/v1/dashboard/mail/send", stalled);
        _service.answer("POST", "/v1/dashboard/mail/messages/x/read", stalled);
        _service.answer("PATCH", "/v1/dashboard/mail/accounts/x/credential", stalled);
        _service.answer("GET", "/v1/dashboard/mail/messages/x", stalled);
        auto api = client({2000ms, 250ms});
        // Two constructor calls are needed because passing 0 ms would set a limit of zero and not
        // select the default.
        std::unique_ptr<MailRepository> repository =
            slowLimitMs == 0 ? std::make_unique<MailRepository>(*api)
                             : std::make_unique<MailRepository>(*api, std::chrono::milliseconds(slowLimitMs));
        if (succeeds)
            waitTask(perform(*repository, operation, u"x"_s, none));
        else
            QVERIFY_THROWS_EXCEPTION(ServerUnreachableException, waitTask(perform(*repository, operation, u"x"_s, none)));
    }

    // These calls only need to know that the service accepted them.
    void writesIgnoreTheAnswerBody_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("contentType");
        const QString base = u"/v1/dashboard/mail"_s;
        const struct
        {
            const char *operation, *method, *path;
        } calls[] = {{"markRead", "POST", "/messages/x/read"},
                     {"updateAccountCredential", "PATCH", "/accounts/x/credential"},
                     {"deleteAccount", "DELETE", "/accounts/x"},
                     {"sendPlain", "POST", "/send"}};
        // Two rows for each call, eight in all. addRow formats the row name, which keeps every
        // combination distinct in the test report.
        for (const auto &call : calls) {
            const QString operation = QString::fromLatin1(call.operation);
            QTest::addRow("%s, 200 plain OK", call.operation)
                << operation << QString::fromLatin1(call.method) << base + QString::fromLatin1(call.path) << 200
                << u"OK"_s << u"text/plain"_s;
            QTest::addRow("%s, 202 HTML", call.operation)
                << operation << QString::fromLatin1(call.method) << base + QString::fromLatin1(call.path) << 202
                << u"<html><body>accepted</body></html>"_s << u"text/html"_s;
        }
    }
    void writesIgnoreTheAnswerBody()
    {
        QFETCH(QString, operation);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, contentType);
        _service.answer(method.toStdString(), path.toStdString(),
                        Answer{.status = status, .body = body.toStdString(), .contentType = contentType.toStdString()});
        auto api = client();
        MailRepository repository(*api);
        waitTask(perform(repository, operation, u"x"_s, none));
        const Received request = onlyRequest();
        // Confirms that the request hit the registered path. Otherwise the default "{}" would have
        // answered and the test would say nothing about plain text or HTML.
        QCOMPARE(QString::fromStdString(request.method), method);
        QCOMPARE(QString::fromStdString(request.rawPath), path);
    }

    // The rows fit an allowance of 1 MiB or a quarter of the listed size, whichever is larger. For
    // 100 bytes a quarter is 25, so 1 MiB counts; for 8 MiB a quarter is 2 MiB, which gives 10
    // MiB. The limit itself is still accepted and one byte more is refused.
    void attachmentDownloadStopsFarPastItsListedSize_data()
    {
        QTest::addColumn<qint64>("declared");
        QTest::addColumn<qint64>("served");
        QTest::addColumn<bool>("succeeds");
        constexpr qint64 MiB = 1024 * 1024;
        // A listed size of 0 means unknown and must not be taken as a real size, since 0 plus 1
        // MiB would refuse these 2 MiB. The qint64 casts are needed because Qt Test requires the
        // streamed type to match the column's.
        QTest::newRow("unknown size") << qint64(0) << 2 * MiB << true;
        QTest::newRow("small, as listed") << qint64(100) << qint64(100) << true;
        QTest::newRow("small, 1 MiB over") << qint64(100) << MiB + 100 << true;
        QTest::newRow("small, past 1 MiB over") << qint64(100) << MiB + 101 << false;
        QTest::newRow("large, a quarter over") << 8 * MiB << 10 * MiB << true;
        QTest::newRow("large, past a quarter over") << 8 * MiB << 10 * MiB + 1 << false;
    }
    void attachmentDownloadStopsFarPastItsListedSize()
    {
        QFETCH(qint64, declared);
        QFETCH(qint64, served);
        QFETCH(bool, succeeds);
        _service.answer("GET", "/v1/dashboard/mail/attachments/a1/download",
                        Answer{.body = std::string(static_cast<size_t>(served), 'z'),
                               .contentType = "application/octet-stream"});
        auto api = client();
        MailRepository repository(*api);
        try {
            const QByteArray bytes = waitTask(repository.downloadAttachment(u"a1"_s, declared));
            // Reached only when the download finished, so it fails the rows that should have been
            // stopped.
            QVERIFY(succeeds);
            QCOMPARE(qint64(bytes.size()), served);
        } catch (const AnswerTooLargeError &failure) {
            QVERIFY(!succeeds);
            // The limit is an optional and is read only here, after a refusal has shown that one
            // applies. Comparing with the repository's own function keeps the reported number and
            // the enforced one in step.
            QCOMPARE(failure.limitBytes(), *MailRepository::attachmentDownloadLimit(declared));
        }
    }
};

// Supplies a main() with a QCoreApplication, so the tests have an event loop but need no display.
// The moc include below is required because the Q_OBJECT class is defined in a source file and not
// in a header.
QTEST_GUILESS_MAIN(TestMailRepository)
#include "test_mail_repository.moc"
