/*
 * Runs ApiClient against local HTTP servers and checks how each kind of answer comes back: as
 * JSON, as raw bytes, or as one of its exception types. The routes are registered once before the
 * first test, and their handlers record requests on server threads in mutex-guarded structures
 * that the tests read afterwards. Most tests set the token, build a client, wait for one task and
 * then inspect the result, the recorded request and the count of unauthorized callbacks. That
 * shared state is reset before each test and each data row, while the servers keep running.
 */
#include "core/network/api_client.h"
#include "core/network/api_exceptions.h"
#include "support/fake_http_server.h"
#include "support/service_process.h"
#include "support/wait.h"

#include <QSslConfiguration>
#include <QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// What the fake server saw of the last request.
struct Seen
{
    // Handlers fill this on the server's threads while the test thread reads it, so both sides
    // hold the mutex. The lock protects single accesses only; a test first waits for its answer,
    // which makes the record complete.
    std::mutex mutex;
    std::string method, path, query, body, authorization, contentType, cookie;
    int count = 0;
};

// Overwrites every field, so the record always describes the latest request, while count adds up
// all requests since the last reset.
void remember(Seen &seen, const httplib::Request &request)
{
    std::lock_guard lock(seen.mutex);
    seen.method = request.method;
    seen.path = request.path;
    seen.body = request.body;
    seen.authorization = request.get_header_value("Authorization");
    seen.contentType = request.get_header_value("Content-Type");
    seen.cookie = request.get_header_value("Cookie");
    ++seen.count;
    std::string query;
    // The parameters arrive decoded and sorted by name, not in sending order: a request with
    // limit=30 first and cursor=x second is stored as "cursor=x;limit=30;". Expected strings in
    // the tests must follow that order.
    for (const auto &[name, value] : request.params)
        query += name + "=" + value + ";";
    seen.query = query;
}

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

// A loopback port that accepts no more connections: its accept queue is full,
// so a new connection attempt never completes.
class FullBacklogPort
{
public:
    FullBacklogPort()
    {
        // The address keeps port 0, so the kernel picks a free port at bind; getsockname then
        // reads back the one it chose. Nothing ever calls accept, so connections that complete
        // stay in the queue.
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(_listener, 0);
        socklen_t length = sizeof address;
        ::getsockname(_listener, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
        // With a backlog of 0 the queue holds very few connections, and four attempts are enough
        // to fill it. The sockets are non-blocking because the later attempts would otherwise hang
        // here, in the constructor. The pause after the loop gives the kernel time to finish the
        // handshakes it will accept.
        for (int i = 0; i < 4; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(client, F_SETFL, O_NONBLOCK);
            ::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address);
            _fillers.push_back(client);
        }
        ::usleep(100'000);
    }
    ~FullBacklogPort()
    {
        for (int fd : _fillers)
            ::close(fd);
        ::close(_listener);
    }
    int port = 0;

private:
    // The listener and the filler sockets stay open for the object's lifetime; the port is only
    // useful as a hanging target while the object exists.
    int _listener = -1;
    std::vector<int> _fillers;
};

} // namespace

// One fixture object serves the whole run. The two servers differ in port, which makes them
// different origins, so a request that leaves the first origin shows up in the second record.
class TestApiClient : public QObject
{
    Q_OBJECT

    FakeHttpServer _server;
    FakeHttpServer _otherOrigin;
    Seen _seen;
    Seen _seenElsewhere;
    // Atomic because the streaming handler adds to it on a server thread while the test thread
    // resets and reads it. It counts only chunks whose write succeeded.
    std::atomic<qint64> _streamedBytes = 0;
    // No value means signed out. The clients get this through a callback rather than a copy, so
    // the value at the time of the callback counts.
    std::optional<QString> _token;
    int _unauthorizedCalls = 0;

    // Generous limits: the suite runs beside builds and UI tests, and a slow
    // answer is not what these tests are about (the time-out tests set their own).
    std::unique_ptr<ApiClient> client(ApiTimeouts timeouts = { 10000ms, 10000ms })
    {
        // Both callbacks capture the fixture, so the client must not outlive it. Of the two
        // limits, the first bounds connecting and the second bounds the wait for data.
        return std::make_unique<ApiClient>(
            [this] { return _token; }, [this] { ++_unauthorizedCalls; }, q(_server.baseUrl()), timeouts);
    }

private slots:
    void initTestCase()
    {
        auto &s = *_server.server;
        // The members stand in non-alphabetical order, "ok" before "n", so a JSON type that sorts
        // its members would be noticed when the answer is dumped again.
        const auto echo = [this](const httplib::Request &request, httplib::Response &response) {
            remember(_seen, request);
            response.set_content(R"({"ok": true, "n": 2.5})", "application/json");
        };
        s.Get("/v1/echo", echo);
        // All sign-in routes share one answer, so tests tell them apart by the recorded path and
        // body, not by the result.
        s.Post(R"(/v1/auth/.*)", [this](const httplib::Request &request, httplib::Response &response) {
            remember(_seen, request);
            response.set_content(R"({"token": "t-123", "session": {"email": "x"}})", "application/json");
        });
        s.Post("/v1/echo", echo);
        s.Patch("/v1/echo", echo);
        s.Delete("/v1/echo", echo);
        s.Get("/v1/empty",
            [](const httplib::Request &, httplib::Response &response) { response.status = 204; });
        s.Get("/v1/bytes", [](const httplib::Request &, httplib::Response &response) {
            // The explicit length of 7 is needed because the fifth byte is a NUL; building the
            // string from the literal alone would stop after four bytes.
            response.set_content(std::string("\x89PNG\0\x01\xff", 7), "image/png");
        });
        // The path chooses the status and the query chooses the rest: "body" selects the answer's
        // shape and "retry" is copied into the header as it stands. Any other body text is placed
        // in the error member without escaping, so rows must use text that needs none in JSON.
        // Without a body parameter the answer stays empty.
        s.Get(R"(/v1/status/(\d+))", [this](const httplib::Request &request, httplib::Response &response) {
            remember(_seen, request);
            response.status = std::stoi(request.matches[1].str());
            const std::string body = request.get_param_value("body");
            if (request.has_param("retry"))
                response.set_header("retry-after", request.get_param_value("retry"));
            if (body == "html")
                response.set_content("<html><body><h1>Internal error</h1></body></html>", "text/html");
            else if (body == "number")
                response.set_content(R"({"error": 42})", "application/json");
            else if (!body.empty())
                response.set_content("{\"error\": \"" + body + "\"}", "application/json");
        });
        s.Get("/v1/not-json", [](const httplib::Request &, httplib::Response &response) {
            response.set_content("<html>welcome</html>", "text/html");
        });
        s.Post(R"(/v1/login-shapes/(\w[\w-]*))",
            [](const httplib::Request &request, httplib::Response &response) {
                // A shape that matches no branch, such as "empty", leaves a successful answer
                // without a body; one of the malformed-body rows relies on this.
                const std::string shape = request.matches[1].str();
                if (shape == "list")
                    response.set_content(R"(["t"])", "application/json");
                else if (shape == "number-token")
                    response.set_content(R"({"token": 7})", "application/json");
                else if (shape == "string-session")
                    response.set_content(R"({"token": "t", "session": "s"})", "application/json");
                else if (shape == "null-session")
                    response.set_content(R"({"token": "t-null", "session": null})", "application/json");
                else if (shape == "no-session")
                    response.set_content(R"({"token": "t-none"})", "application/json");
                else if (shape == "object-session")
                    response.set_content(
                        R"({"token": "t-obj", "session": {"email": "a@b.c"}})", "application/json");
            });
        s.Get("/v1/stall", [](const httplib::Request &, httplib::Response &response) {
            std::this_thread::sleep_for(1500ms);
            response.set_content("{}", "application/json");
        });
        // Eight chunks, 150 ms apart: slow overall, but never silent for long.
        s.Get("/v1/trickle", [](const httplib::Request &, httplib::Response &response) {
            // The server calls the provider again and again until it signals done, so the step
            // number must outlive a single call. It is created per request, which lets every
            // request start again at step 0.
            auto sent = std::make_shared<int>(0);
            // (not a JSON content type, so the server sends it uncompressed, chunk by chunk)
            response.set_chunked_content_provider(
                "application/octet-stream", [sent](size_t, httplib::DataSink &sink) {
                    // Step 0 writes "[", steps 1 to 7 each sleep and write one zero, and step 8
                    // writes "]". The result is [0,0,0,0,0,0,0], seven elements after seven pauses
                    // of 150 ms, 1050 ms together.
                    if (*sent == 0) {
                        sink.write("[", 1);
                    } else if (*sent < 8) {
                        std::this_thread::sleep_for(150ms);
                        const std::string part = *sent == 1 ? "0" : ",0";
                        sink.write(part.data(), part.size());
                    } else {
                        sink.write("]", 1);
                        sink.done();
                    }
                    ++*sent;
                    return true;
                });
        });
        // 678 bytes announced, 16 sent, then the connection closes.
        s.Get(R"(/v1/cut/(\d+))", [](const httplib::Request &request, httplib::Response &response) {
            response.status = std::stoi(request.matches[1].str());
            response.set_content_provider(
                678, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink &sink) {
                    // The first call sends its 16 bytes and returns false at once, which makes the
                    // server drop the connection with 662 announced bytes still owed.
                    if (offset == 0)
                        sink.write("[{\"id\":\"m1\"},{\"i", 16);
                    return false;
                });
        });
        // Chunked: one chunk arrives, then the connection closes before the
        // last (empty) chunk.
        s.Get(R"(/v1/cut-chunked/(\d+))", [](const httplib::Request &request, httplib::Response &response) {
            response.status = std::stoi(request.matches[1].str());
            response.set_chunked_content_provider(
                "application/json", [](size_t offset, httplib::DataSink &sink) {
                    // The first call returns true so that its chunk goes out as a regular one. On
                    // the second call the offset is past 0, nothing is written, and false ends the
                    // connection without the closing chunk.
                    if (offset == 0)
                        sink.write("[{\"id\":\"m1\"}", 13);
                    return offset == 0;
                });
        });
        // A length above the limit is announced; a few bytes follow, then
        // silence until the client gives up.
        s.Get("/v1/huge-announced", [](const httplib::Request &, httplib::Response &response) {
            response.set_content_provider(17 * 1024 * 1024, "application/octet-stream",
                [](size_t offset, size_t, httplib::DataSink &sink) {
                    // Only nine bytes ever arrive, far below any limit used in the tests, so a
                    // client that merely counted received bytes would not refuse this answer as
                    // too large. The refusal has to come from the announced length.
                    if (offset == 0)
                        return sink.write("[0,0,0,0,", 9);
                    std::this_thread::sleep_for(1500ms);
                    return false;
                });
        });
        // 64 MiB without a length, 1 MiB a chunk, for as long as the client reads.
        s.Get("/v1/huge-streamed", [this](const httplib::Request &, httplib::Response &response) {
            _streamedBytes = 0;
            response.set_chunked_content_provider(
                "application/octet-stream", [this](size_t, httplib::DataSink &sink) {
                    static const std::string chunk(1024 * 1024, ' ');
                    // The cap ends the stream even if the client never stops reading: after 64
                    // successful chunks the count is exactly 64 MiB and the stream finishes
                    // normally, which the test then sees as a failure.
                    if (_streamedBytes >= 64 * 1024 * 1024) {
                        sink.done();
                        return true;
                    }
                    // A write fails once the client has closed the connection. Returning false
                    // ends the stream, and the failed chunk is not counted.
                    if (!sink.write(chunk.data(), chunk.size()))
                        return false;
                    _streamedBytes += static_cast<qint64>(chunk.size());
                    return true;
                });
        });
        // The length comes from the path, which allows answers of exactly the limit and of one
        // byte more, such as 4096 and 4097.
        s.Get(R"(/v1/sized/(\d+))", [](const httplib::Request &request, httplib::Response &response) {
            response.set_content(
                std::string(std::stoul(request.matches[1].str()), 'x'), "application/octet-stream");
        });
        s.Get("/v1/cookie", [this](const httplib::Request &request, httplib::Response &response) {
            remember(_seen, request);
            // Path=/ makes the cookie valid for every route here, so a client with a cookie store
            // would send it back on its next request.
            response.set_header("Set-Cookie", "sid=s3cr3t; Path=/");
            response.set_content("{}", "application/json");
        });
        // Status and target both come from the query string, for POST as well, so the POST body
        // stays free for the payload that must not travel on.
        const auto redirect = [this](const httplib::Request &request, httplib::Response &response) {
            remember(_seen, request);
            response.status = std::stoi(request.get_param_value("status"));
            response.set_header("Location", request.get_param_value("to"));
        };
        s.Get("/v1/redirect", redirect);
        s.Post("/v1/redirect", redirect);
        _server.start();

        auto &other = *_otherOrigin.server;
        // Matches every GET and POST path, so any request that strays here is counted whatever its
        // target. The token in the answer makes a followed sign-in look successful instead of
        // hiding behind an error.
        const auto record = [this](const httplib::Request &request, httplib::Response &response) {
            remember(_seenElsewhere, request);
            response.set_content(R"({"token": "elsewhere"})", "application/json");
        };
        other.Get(R"(/.*)", record);
        other.Post(R"(/.*)", record);
        _otherOrigin.start();
    }

    // Qt Test calls this before every test function and again before every data row. Only the
    // count and the authorization value of each record are cleared; path, query, body and cookie
    // keep their old values, so a test may read those only after making a request of its own.
    void init()
    {
        _token.reset();
        _unauthorizedCalls = 0;
        _streamedBytes = 0;
        {
            // The inner scope releases the first record's mutex before the second is taken, so the
            // two locks are never held together here.
            std::lock_guard lock(_seen.mutex);
            _seen.count = 0;
            _seen.authorization.clear();
        }
        std::lock_guard lock(_seenElsewhere.mutex);
        _seenElsewhere.count = 0;
        _seenElsewhere.authorization.clear();
    }

    void cutAnswersAreUnreachable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("download");
        QTest::newRow("JSON list shorter than its length") << u"/v1/cut/200"_s << false;
        QTest::newRow("download shorter than its length") << u"/v1/cut/200"_s << true;
        // The status line says 500, yet the row expects the same exception as the cut successes:
        // an answer that did not arrive whole does not count as an answer from the service.
        QTest::newRow("error answer shorter than its length") << u"/v1/cut/500"_s << false;
        QTest::newRow("chunked JSON without its last chunk") << u"/v1/cut-chunked/200"_s << false;
        QTest::newRow("chunked download without its last chunk") << u"/v1/cut-chunked/200"_s << true;
    }
    // The token is set so that the last check means something: a lost connection must not be taken
    // for a rejected session. Exceptions of other types are not caught here and therefore fail the
    // row.
    void cutAnswersAreUnreachable()
    {
        QFETCH(QString, path);
        QFETCH(bool, download);
        _token = u"tok"_s;
        auto api = client();
        try {
            if (download) {
                const QByteArray bytes = waitTask(api->authDownload(path));
                QFAIL(qPrintable(
                    u"a cut answer was returned: "_s + QString::number(bytes.size()) + u" bytes"_s));
            } else {
                waitTask(api->authGet(path));
                QFAIL("a cut answer was read");
            }
        } catch (const ServerUnreachableException &failure) {
            QCOMPARE(failure.baseUrl(), q(_server.baseUrl()));
        }
        QCOMPARE(_unauthorizedCalls, 0);
    }

    void oversizedAnswersAreCutOff_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("downloadLimit"); // -1 = a JSON call
        QTest::addColumn<qint64>("expectedLimit"); // -1 = succeeds
        const qint64 jsonLimit = ApiClient::maxJsonAnswerBytes;
        QTest::newRow("JSON announced above the limit") << u"/v1/huge-announced"_s << qint64(-1) << jsonLimit;
        QTest::newRow("JSON streamed past the limit") << u"/v1/huge-streamed"_s << qint64(-1) << jsonLimit;
        QTest::newRow("download announced above its limit")
            << u"/v1/huge-announced"_s << qint64(4096) << qint64(4096);
        QTest::newRow("download streamed past its limit")
            << u"/v1/huge-streamed"_s << qint64(3 * 1024 * 1024) << qint64(3 * 1024 * 1024);
        QTest::newRow("download one byte over its limit")
            << u"/v1/sized/4097"_s << qint64(4096) << qint64(4096);
        QTest::newRow("download exactly at its limit") << u"/v1/sized/4096"_s << qint64(4096) << qint64(-1);
    }
    // A downloadLimit of 0 or more selects the download call with that limit; -1 selects the JSON
    // call, which uses the client's own fixed limit.
    void oversizedAnswersAreCutOff()
    {
        QFETCH(QString, path);
        QFETCH(qint64, downloadLimit);
        QFETCH(qint64, expectedLimit);
        auto api = client();
        try {
            if (downloadLimit >= 0) {
                const QByteArray bytes = waitTask(api->authDownload(path, downloadLimit));
                // Reaching this line means that no exception came, which is right only for the row
                // with expectedLimit -1. In that row the answer is as long as its limit, so the
                // size must equal downloadLimit: 4096 bytes pass under a limit of 4096, while 4097
                // are refused.
                QCOMPARE(expectedLimit, qint64(-1));
                QCOMPARE(qint64(bytes.size()), downloadLimit);
            } else {
                waitTask(api->authGet(path));
                QFAIL("an oversized answer was read");
            }
        } catch (const AnswerTooLargeError &failure) {
            // Also catches a wrong refusal in the row that should succeed, since the reported
            // limit of 4096 would not match -1.
            QCOMPARE(failure.limitBytes(), expectedLimit);
        }
        // The stream was dropped, not read to its end (how far the server got
        // before it noticed depends on the socket buffers and the machine's load).
        QVERIFY(_streamedBytes < 64 * 1024 * 1024);
    }

    // The first answer sets the cookie and the second request shows whether it was kept. The count
    // of 2 proves that the recorded header belongs to the second request.
    void cookiesAreNeitherKeptNorSent()
    {
        auto api = client();
        waitTask(api->authGet(u"/v1/cookie"_s));
        waitTask(api->authGet(u"/v1/cookie"_s));
        std::lock_guard lock(_seen.mutex);
        QCOMPARE(_seen.count, 2);
        QCOMPARE(q(_seen.cookie), QString());
    }

    // No redirect is followed, within the origin or out of it: the client
    // sees the redirect itself as an error answer and nothing reaches the
    // target.
    void redirectsAreNotFollowed_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("target"); // "$other" = the other server, "$port" = this server's port
        QTest::newRow("GET to another port") << "GET"_ba << 302 << u"$other/v1/echo"_s;
        QTest::newRow("POST 307 to another port") << "POST"_ba << 307 << u"$other/v1/auth/login-password"_s;
        QTest::newRow("GET to another host name, same port")
            << "GET"_ba << 301 << u"http://localhost:$port/v1/echo"_s;
        QTest::newRow("GET to HTTPS on the same port")
            << "GET"_ba << 302 << u"https://127.0.0.1:$port/v1/echo"_s;
        QTest::newRow("GET within the origin, relative") << "GET"_ba << 302 << u"/v1/echo"_s;
        QTest::newRow("POST 307 within the origin, absolute")
            << "POST"_ba << 307 << u"http://127.0.0.1:$port/v1/echo"_s;
        QTest::newRow("GET within the origin, absolute")
            << "GET"_ba << 302 << u"http://127.0.0.1:$port/v1/echo"_s;
    }
    void redirectsAreNotFollowed()
    {
        QFETCH(QByteArray, verb);
        QFETCH(int, status);
        QFETCH(QString, target);
        // The servers' ports are known only at run time, so the table holds placeholders. For
        // example, "$other/v1/echo" becomes the second server's base address followed by /v1/echo.
        target.replace(u"$other"_s, q(_otherOrigin.baseUrl()))
            .replace(u"$port"_s, QString::number(_server.port));
        _token = u"session-token"_s;
        auto api = client();
        const ApiClient::QueryParameters query { { u"status"_s, QString::number(status) },
            { u"to"_s, target } };
        // authSend gets the query as part of the path, so the target is percent-encoded here; the
        // GET call hands over plain name and value pairs instead. Both reach the redirect route
        // with the same two parameters.
        QString path = u"/v1/redirect?status="_s + QString::number(status) + u"&to="_s
            + QString::fromLatin1(QUrl::toPercentEncoding(target));
        // A 307 keeps method and body, so following it would deliver the password to the target.
        // The POST rows therefore send one along, and the token is set for the same reason.
        try {
            if (verb == "GET")
                waitTask(api->authGet(u"/v1/redirect"_s, query));
            else
                waitTask(api->authSend("POST"_ba, path, R"({"password":"pw"})"_ba));
            QFAIL("a redirect counted as success");
        } catch (const ApiException &failure) {
            QCOMPARE(failure.statusCode(), status);
        } catch (const std::exception &other) {
            // Covers failures that carry no redirect status, for instance from an attempt to speak
            // TLS to this plain HTTP port, and prints their text instead of letting them escape.
            QFAIL(qPrintable(u"unexpected failure: "_s + QString::fromUtf8(other.what())));
        }
        {
            std::lock_guard lock(_seen.mutex);
            // Detects redirects followed inside the origin: /v1/echo records into the same
            // structure, so a second request there would raise the count to 2.
            QCOMPARE(_seen.count, 1);
        }
        std::lock_guard lock(_seenElsewhere.mutex);
        QCOMPARE(_seenElsewhere.count, 0);
        QCOMPARE(q(_seenElsewhere.authorization), QString());
        QCOMPARE(_unauthorizedCalls, 0);
    }

    void signInSessionMayBeNullOrAbsent_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("token");
        QTest::newRow("null session") << u"null-session"_s << u"t-null"_s;
        QTest::newRow("no session") << u"no-session"_s << u"t-none"_s;
        QTest::newRow("object session") << u"object-session"_s << u"t-obj"_s;
    }
    // Sending and interpreting are separate steps here: authPost yields the JSON and
    // loginResultFromJson accepts it with the session null, missing or an object. Other session
    // types are covered by the malformed-body test.
    void signInSessionMayBeNullOrAbsent()
    {
        QFETCH(QString, shape);
        QFETCH(QString, token);
        auto api = client();
        const Json answer = waitTask(api->authPost(u"/v1/login-shapes/"_s + shape, Json::object()));
        QCOMPARE(loginResultFromJson(answer).token, token);
    }

    void getCarriesTokenAndEncodedQuery()
    {
        _token = u"abc.def"_s;
        // The temporary client lives until the end of the full expression, thus until waitTask has
        // returned. The cursor value holds a blank, "&", "=", "/" and a non-ASCII letter; an
        // unencoded "&" would split it and record an extra parameter "c".
        const Json answer = waitTask(
            client()->authGet(u"/v1/echo"_s, { { u"limit"_s, u"30"_s }, { u"cursor"_s, u"a b&c=d/é"_s } }));
        QCOMPARE(answer.dump(), std::string(R"({"ok":true,"n":2.5})"));
        std::lock_guard lock(_seen.mutex);
        QCOMPARE(q(_seen.authorization), u"Bearer abc.def"_s);
        QCOMPARE(q(_seen.query), u"cursor=a b&c=d/é;limit=30;"_s);
    }

    // Relies on the reset before each test leaving the token without a value.
    void noTokenNoAuthorizationHeader()
    {
        waitTask(client()->authGet(u"/v1/echo"_s));
        std::lock_guard lock(_seen.mutex);
        QVERIFY(_seen.authorization.empty());
    }

    // A 204 has no body to parse; it must yield a null JSON value instead of a parse error.
    void emptySuccessBodyIsNull() { QVERIFY(waitTask(client()->authGet(u"/v1/empty"_s)).is_null()); }

    void downloadReturnsRawBytes()
    {
        QCOMPARE(waitTask(client()->authDownload(u"/v1/bytes"_s)), QByteArray("\x89PNG\0\x01\xff", 7));
    }

    // The call column is the case number in the test's switch, so the rows and the cases must be
    // changed together. The two sign-in calls place totp_code differently: after locale for the
    // password, before it for the code.
    void bodiesKeepMemberOrder_data()
    {
        QTest::addColumn<int>("call");
        QTest::addColumn<QString>("expectedPath");
        QTest::addColumn<QString>("expectedBody");
        QTest::newRow("password, no authenticator code")
            << 0 << u"/v1/auth/login-password"_s
            << uR"({"email":"a@b.c","password":" p w ","locale":"ru"})"_s;
        QTest::newRow("password with authenticator code")
            << 1 << u"/v1/auth/login-password"_s
            << uR"({"email":"a@b.c","password":" p w ","locale":"ru","totp_code":"123456"})"_s;
        QTest::newRow("request code")
            << 2 << u"/v1/auth/request-code"_s << uR"({"email":"a@b.c","locale":"et"})"_s;
        QTest::newRow("verify code, no authenticator code")
            << 3 << u"/v1/auth/verify-code"_s << uR"({"email":"a@b.c","code":"000111","locale":"ar"})"_s;
        QTest::newRow("verify code with authenticator code")
            << 4 << u"/v1/auth/verify-code"_s
            << uR"({"email":"a@b.c","code":"000111","totp_code":"654321","locale":"ar"})"_s;
        QTest::newRow("post keeps caller order")
            << 5 << u"/v1/echo"_s << uR"({"zeta":1,"alpha":"ж","mid":[true]})"_s;
        QTest::newRow("patch keeps caller order") << 6 << u"/v1/echo"_s << uR"({"is_read":false,"a":null})"_s;
    }
    // Bodies are compared as text, so a changed member order fails even when the JSON is
    // equivalent. The blanks around the password must survive as well, which rules out trimming.
    void bodiesKeepMemberOrder()
    {
        QFETCH(int, call);
        QFETCH(QString, expectedPath);
        QFETCH(QString, expectedBody);
        auto api = client();
        switch (call) {
        case 0:
            // The empty third argument means no authenticator code, and the member is then left
            // out of the body rather than sent empty. No locale is passed, so the "ru" in the
            // expected body comes from the client itself.
            QCOMPARE(waitTask(api->loginPassword(u"a@b.c"_s, u" p w "_s, QString())).token, u"t-123"_s);
            break;
        case 1:
            waitTask(api->loginPassword(u"a@b.c"_s, u" p w "_s, u"123456"_s));
            break;
        case 2:
            waitTask(api->requestLoginCode(u"a@b.c"_s, u"et"_s));
            break;
        case 3:
            waitTask(api->verifyLoginCode(u"a@b.c"_s, u"000111"_s, u"ar"_s, QString()));
            break;
        case 4:
            waitTask(api->verifyLoginCode(u"a@b.c"_s, u"000111"_s, u"ar"_s, u"654321"_s));
            break;
        case 5:
            // The member names are deliberately out of alphabetical order; parsing, storing and
            // writing the value must all keep "zeta" ahead of "alpha".
            waitTask(api->authPost(u"/v1/echo"_s, Json::parse(R"({"zeta":1,"alpha":"ж","mid":[true]})")));
            break;
        case 6:
            waitTask(api->authPatch(u"/v1/echo"_s, Json::parse(R"({"is_read":false,"a":null})")));
            break;
        }
        std::lock_guard lock(_seen.mutex);
        QCOMPARE(q(_seen.path), expectedPath);
        QCOMPARE(q(_seen.body), expectedBody);
        QCOMPARE(q(_seen.contentType), u"application/json"_s);
    }

    void failuresBecomeErrorKinds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error"); // "*" = the HTTP layer's own description
        QTest::addColumn<int>("retryAfter"); // -1 = none
        QTest::addColumn<int>("signOuts");
        // The only row that expects a sign-out: it takes both a 401 and a token. The next two rows
        // each change one of these conditions and expect none.
        QTest::newRow("401 with token signs out") << u"/v1/status/401?body=unauthorized"_s << true << u"api"_s
                                                  << 401 << u"unauthorized"_s << -1 << 1;
        QTest::newRow("401 without token only fails")
            << u"/v1/status/401?body=invalid email or password"_s << false << u"api"_s << 401
            << u"invalid email or password"_s << -1 << 0;
        QTest::newRow("403 with token does not sign out")
            << u"/v1/status/403?body=forbidden"_s << true << u"api"_s << 403 << u"forbidden"_s << -1 << 0;
        QTest::newRow("429 with retry-after") << u"/v1/status/429?body=too many attempts&retry=120"_s << true
                                              << u"rate"_s << 429 << u"too many attempts"_s << 120 << 0;
        QTest::newRow("429 without retry-after")
            << u"/v1/status/429?body=slow down"_s << false << u"rate"_s << 429 << u"slow down"_s << -1 << 0;
        // Only a number of seconds is understood in retry-after; a date still gives the rate-limit
        // exception, but without a waiting time.
        QTest::newRow("429 with an HTTP date")
            << u"/v1/status/429?body=x&retry=Wed, 21 Oct 2015 07:28:00 GMT"_s << false << u"rate"_s << 429
            << u"x"_s << -1 << 0;
        QTest::newRow("500 with an HTML body")
            << u"/v1/status/500?body=html"_s << false << u"api"_s << 500 << u"*"_s << -1 << 0;
        QTest::newRow("error member that is not a string")
            << u"/v1/status/400?body=number"_s << false << u"api"_s << 400 << u"*"_s << -1 << 0;
        QTest::newRow("404 with error text")
            << u"/v1/status/404?body=not found"_s << false << u"api"_s << 404 << u"not found"_s << -1 << 0;
    }
    void failuresBecomeErrorKinds()
    {
        QFETCH(QString, path);
        QFETCH(bool, withToken);
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(int, retryAfter);
        QFETCH(int, signOuts);
        if (withToken)
            _token = u"tok"_s;
        // Splits "/v1/status/429?body=too many attempts&retry=120" into the path and the pairs
        // (body, too many attempts) and (retry, 120), leaving the encoding to the client. Every
        // row needs a "?", and its texts must not contain "&"; a further "=" would stay in the
        // value.
        const qsizetype split = path.indexOf(u'?');
        ApiClient::QueryParameters query;
        for (const QString &pair : path.mid(split + 1).split(u'&')) {
            const qsizetype equals = pair.indexOf(u'=');
            query.append({ pair.left(equals), pair.mid(equals + 1) });
        }
        auto api = client();
        try {
            waitTask(api->authGet(path.left(split), query));
            QFAIL("the request should have failed");
        } catch (const ApiException &failure) {
            // Each handler checks the expected kind first, so a 429 reported as a plain
            // ApiException, or another status reported as a rate limit, fails here.
            QCOMPARE(kind, u"api"_s);
            QCOMPARE(failure.statusCode(), status);
            // For answers without a usable error text the exact wording is left open. It must be
            // present, must not be the generic phrase and must not show markup from the page.
            if (error == u"*") {
                QVERIFY(!failure.error().isEmpty());
                QVERIFY(failure.error() != u"Unexpected error");
                QVERIFY(!failure.error().contains(u"<html>"_s));
            } else {
                QCOMPARE(failure.error(), error);
            }
        } catch (const RateLimitedException &failure) {
            QCOMPARE(kind, u"rate"_s);
            QCOMPARE(failure.error(), error);
            // Turns a missing waiting time into the -1 used in the table.
            QCOMPARE(failure.retryAfterSeconds().value_or(-1), retryAfter);
        }
        QCOMPARE(_unauthorizedCalls, signOuts);
    }

    void servicePhrasesAreComparedExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("which"); // 0 none, 1 required, 2 invalid totp, 3 invalid code
        QTest::newRow("required") << u"authenticator code required"_s << 1;
        QTest::newRow("capitalised is not the phrase") << u"Authenticator code required"_s << 0;
        QTest::newRow("invalid totp") << u"invalid authenticator code"_s << 2;
        QTest::newRow("invalid code") << u"invalid or expired login code"_s << 3;
        QTest::newRow("trailing blank") << u"invalid or expired login code "_s << 0;
    }
    // Needs no server, since the exception is built directly. All three predicates are checked in
    // every row, so a phrase may match its own predicate and neither of the others; a capital
    // letter or a trailing blank already prevents a match.
    void servicePhrasesAreComparedExactly()
    {
        QFETCH(QString, text);
        QFETCH(int, which);
        const ApiException failure(401, text);
        QCOMPARE(failure.isTotpRequired(), which == 1);
        QCOMPARE(failure.isInvalidTotp(), which == 2);
        QCOMPARE(failure.isInvalidOrExpiredCode(), which == 3);
    }

    void malformedSuccessBodiesAreParseErrors_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::newRow("not an object") << u"list"_s;
        QTest::newRow("token not a string") << u"number-token"_s;
        QTest::newRow("session not an object") << u"string-session"_s;
        QTest::newRow("empty body") << u"empty"_s;
    }
    void malformedSuccessBodiesAreParseErrors()
    {
        QFETCH(QString, shape);
        auto api = client();
        // The conversion is chained onto the request, so waitTask reports a ParseError from either
        // step: from reading the body or from checking its shape.
        QVERIFY_THROWS_EXCEPTION(ParseError,
            waitTask(api->authPost(u"/v1/login-shapes/"_s + shape, Json::object()).then([](Json answer) {
                loginResultFromJson(answer);
            })));
        // Answers with status 200 but HTML content, so success alone does not make a body
        // acceptable.
        QVERIFY_THROWS_EXCEPTION(ParseError, waitTask(api->authGet(u"/v1/not-json"_s)));
    }

    void stalledAnswerHitsTheReceiveLimit()
    {
        // The route stays silent for 1500 ms, five times the 300 ms allowed for receiving; the
        // connect limit of 2000 ms plays no part because the server accepts at once.
        auto api = client({ 2000ms, 300ms });
        try {
            waitTask(api->authGet(u"/v1/stall"_s));
            QFAIL("expected a time-out");
        } catch (const ServerUnreachableException &failure) {
            QCOMPARE(failure.baseUrl(), q(_server.baseUrl()));
        }
    }

    // The 5000 ms belong to that one POST. The GET that follows on the same client is back under
    // the default of 300 ms and gives up on the 1500 ms stall.
    void perRequestReceiveLimitOverridesTheDefault()
    {
        auto api = client({ 2000ms, 300ms });
        const Json answer = waitTask(api->authPost(u"/v1/echo"_s, Json::object(), 5000ms));
        QVERIFY(answer.is_object());
        // The stalled GET uses the default; a POST with its own long limit waits it out.
        QVERIFY_THROWS_EXCEPTION(ServerUnreachableException, waitTask(api->authGet(u"/v1/stall"_s)));
    }

    void everyChunkRestartsTheReceiveLimit()
    {
        // 1.2 s in all, at most 150 ms between chunks, 400 ms allowed between chunks.
        auto api = client({ 2000ms, 400ms });
        const Json answer = waitTask(api->authGet(u"/v1/trickle"_s));
        // One element for each of the seven delayed writes. A limit on the whole transfer would
        // have ended it after 400 ms, long before the closing bracket.
        QCOMPARE(answer.size(), std::size_t(7));
    }

    void refusedConnectionIsUnreachable()
    {
        // Starting and stopping a server yields an address on which nothing listens any more. The
        // address is copied while the server runs, and connecting to it is then refused at once
        // rather than timing out.
        FakeHttpServer closed;
        closed.start();
        const std::string url = closed.baseUrl();
        closed.stop();
        ApiClient api([] { return std::nullopt; }, [] {}, q(url), { 1000ms, 1000ms });
        try {
            waitTask(api.authGet(u"/v1/echo"_s));
            QFAIL("expected a failure");
        } catch (const ServerUnreachableException &failure) {
            QCOMPARE(failure.baseUrl(), q(url));
        }
    }

    void connectLimitCutsAHangingConnect()
    {
        // Declared before the client so that it is destroyed after it; the queue must stay full
        // during the whole attempt.
        FullBacklogPort port;
        const QString url = u"http://127.0.0.1:"_s + QString::number(port.port);
        ApiClient api([] { return std::nullopt; }, [] {}, url, { 300ms, 5000ms });
        QVERIFY_THROWS_EXCEPTION(ServerUnreachableException, waitTask(api.authGet(u"/v1/echo"_s)));
    }

    void selfSignedCertificateIsRefused()
    {
        // The local service over HTTPS with a certificate nobody vouches for.
        ServiceProcess tls({ u"--tls-cert"_s, QStringLiteral(ONDREL_TEST_DATA "/self_signed_cert.pem"),
            u"--tls-key"_s, QStringLiteral(ONDREL_TEST_DATA "/self_signed_key.pem") });
        QVERIFY2(tls.start(), qPrintable(tls.output.join(u'\n')));
        QVERIFY(tls.baseUrl.startsWith(u"https://"_s));
        // With a token present, a refusal mistaken for a 401 would trigger the unauthorized
        // callback, which the count of 0 below would reveal.
        _token = u"secret-token"_s;
        ApiClient api(
            [this] { return _token; }, [this] { ++_unauthorizedCalls; }, tls.baseUrl, { 2000ms, 2000ms });
        try {
            waitTask(api.authGet(u"/v1/auth/session"_s));
            QFAIL("the certificate must be refused");
        } catch (const ServerUnreachableException &failure) {
            QCOMPARE(failure.baseUrl(), tls.baseUrl);
        }
        QCOMPARE(_unauthorizedCalls, 0);

        // Control: once the certificate is trusted, the same service answers
        // (401 for this made-up token), so the refusal above was the certificate.
        const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = original;
        // Adds the test certificate to the known authorities without replacing them.
        trusting.addCaCertificates(QStringLiteral(ONDREL_TEST_DATA "/self_signed_cert.pem"));
        // The default configuration holds for the whole process and needs no option on ApiClient.
        // For the same reason the original is put back at the end, or later tests would trust this
        // certificate too.
        QSslConfiguration::setDefaultConfiguration(trusting);
        ApiClient trustingApi(
            [this] { return _token; }, [this] { ++_unauthorizedCalls; }, tls.baseUrl, { 2000ms, 2000ms });
        try {
            waitTask(trustingApi.authGet(u"/v1/auth/session"_s));
            QFAIL("a made-up token is refused");
        } catch (const ApiException &failure) {
            QCOMPARE(failure.statusCode(), 401);
        }
        QSslConfiguration::setDefaultConfiguration(original);
        // Both clients raise the same counter. It was still 0 after the refused handshake, so the
        // single call belongs to the 401 that the second client received with its token.
        QCOMPARE(_unauthorizedCalls, 1);
    }

    void retryAfterParsing_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("expected"); // -1 = none
        QTest::newRow("seconds") << "120"_ba << 120;
        QTest::newRow("blanks around") << " 61 "_ba << 61;
        QTest::newRow("absent") << QByteArray() << -1;
        QTest::newRow("date") << "Fri, 31 Dec 1999 23:59:59 GMT"_ba << -1;
        QTest::newRow("fraction") << "1.5"_ba << -1;
        QTest::newRow("too large") << "99999999999"_ba << -1;
    }
    // Calls the static parser directly. Surrounding blanks are accepted, but the rest must be a
    // whole number that fits an int: 99999999999 exceeds 2147483647 and counts as no value, like a
    // fraction or a date.
    void retryAfterParsing()
    {
        QFETCH(QByteArray, header);
        QFETCH(int, expected);
        QCOMPARE(ApiClient::parseRetryAfter(header).value_or(-1), expected);
    }

    // The trailing slash is dropped from the configured address, so appending a path such as
    // /v1/echo does not produce a double slash. The variable is removed before the second check
    // because it would otherwise still take precedence over the built-in HTTPS address.
    void environmentChoosesTheServiceAddress()
    {
        qputenv("ONDREL_API_BASE_URL", "http://127.0.0.1:4321/");
        QCOMPARE(ApiClient::defaultBaseUrl(), u"http://127.0.0.1:4321"_s);
        qunsetenv("ONDREL_API_BASE_URL");
        QVERIFY(ApiClient::defaultBaseUrl().startsWith(u"https://"_s));
    }
};

// Supplies a main with an event loop but without a GUI. The test class is declared in this source
// file, so the moc output is included after it, where the full class is visible.
QTEST_GUILESS_MAIN(TestApiClient)
#include "test_api_client.moc"
