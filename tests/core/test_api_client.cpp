/*
 * Runs ApiClient against an in-process fake HTTP server and checks both what it sends and how it
 * reports the answers. Routes registered in initTestCase run on the server's threads, and several
 * copy the request into one shared Seen record, which a test reads under its mutex after waitTask
 * has returned. The client gets its token and its sign-out callback as lambdas over fixture
 * members, and init resets those members before each test. Cases such as a refused port, a hanging
 * connect or a self-signed certificate set up their own endpoint and build their own client.
 */
#include "support/wait.h"
#include "core/api_client.h"
#include "core/api_exceptions.h"
#include "support/fake_http_server.h"
#include "support/service_process.h"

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
    // Handlers write the strings on a server thread while tests read them on the main thread, so
    // both sides must hold this lock.
    std::mutex mutex;
    std::string method, path, query, body, authorization, contentType;
};

// Overwrites the whole record, so only the latest remembered request can be checked. A missing
// header is read as an empty string, which is how a test recognises that no Authorization header
// was sent.
void remember(Seen &seen, const httplib::Request &request)
{
    std::lock_guard lock(seen.mutex);
    seen.method = request.method;
    seen.path = request.path;
    seen.body = request.body;
    seen.authorization = request.get_header_value("Authorization");
    seen.contentType = request.get_header_value("Content-Type");
    std::string query;
    // The parameters arrive percent-decoded and sorted by name, not in the order they were sent:
    // limit=30 followed by cursor=x is stored as "cursor=x;limit=30;".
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
        // The listening socket never calls accept, so connections that complete stay in its queue
        // and keep it full.
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zero-initialising leaves sin_port at 0, which makes bind pick a free port. getsockname
        // then writes the chosen port back into the same struct, and the connects below reuse it.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(_listener, 0);
        // An in-out argument: it must hold the buffer size before getsockname is called.
        socklen_t length = sizeof address;
        ::getsockname(_listener, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
        // With a backlog of 0, a few pending connections fill the queue. The sockets are
        // non-blocking because a connect that finds the queue full would otherwise hang here. The
        // pause after the loop gives the handshakes time to finish before a test uses the port.
        for (int i = 0; i < 4; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(client, F_SETFL, O_NONBLOCK);
            ::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address);
            // The descriptors stay open until the destructor, because the queue has to remain full
            // for as long as the object lives.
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
    int _listener = -1;
    std::vector<int> _fillers;
};

} // namespace

class TestApiClient : public QObject
{
    Q_OBJECT

    FakeHttpServer _server;
    Seen _seen;
    // Read through the client's token callback. An empty optional means signed out, and init puts
    // it back to that state before each test.
    std::optional<QString> _token;
    int _unauthorizedCalls = 0;

    // Builds a client for the fake server, so it may only be called once initTestCase has started
    // it. The first limit covers connecting and the second covers waiting for data. Both callbacks
    // capture the fixture, so the client must not outlive it.
    std::unique_ptr<ApiClient> client(ApiTimeouts timeouts = {2000ms, 2000ms})
    {
        return std::make_unique<ApiClient>([this] { return _token; }, [this] { ++_unauthorizedCalls; },
                                           q(_server.baseUrl()), timeouts);
    }

private slots:
    void initTestCase()
    {
        // All routes are registered before the server starts at the end of this function, so the
        // routing tables do not change while requests are being served.
        auto &s = *_server.server;
        const auto echo = [this](const httplib::Request &request, httplib::Response &response) {
            remember(_seen, request);
            response.set_content(R"({"ok": true, "n": 2.5})", "application/json");
        };
        s.Get("/v1/echo", echo);
        // One pattern serves login-password, request-code and verify-code. The answer has a string
        // token and an object session, the shape that the malformed login answers further down
        // deviate from.
        s.Post(R"(/v1/auth/.*)", [this](const httplib::Request &request, httplib::Response &response) {
            remember(_seen, request);
            response.set_content(R"({"token": "t-123", "session": {"email": "x"}})", "application/json");
        });
        s.Post("/v1/echo", echo);
        s.Patch("/v1/echo", echo);
        s.Delete("/v1/echo", echo);
        s.Get("/v1/empty", [](const httplib::Request &, httplib::Response &response) { response.status = 204; });
        // The explicit length of 7 is needed because the data contains a zero byte. Without it the
        // string would end after the first four bytes.
        s.Get("/v1/bytes", [](const httplib::Request &, httplib::Response &response) {
            response.set_content(std::string("\x89PNG\0\x01\xff", 7), "image/png");
        });
        // The path sets the status and the query sets the rest: "body" chooses the answer and
        // "retry" the retry-after header. For example, /v1/status/429 with body=slow down answers
        // 429 with {"error": "slow down"}. Other texts are pasted into the JSON unescaped, so a
        // row must not use quotes or backslashes in them.
        s.Get(R"(/v1/status/(\d+))", [this](const httplib::Request &request, httplib::Response &response) {
            remember(_seen, request);
            // The pattern admits only digits, so stoi always has a number to convert.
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
        // A shape with no branch here, such as "empty", sets no content, so the client receives a
        // successful answer without a body.
        s.Post(R"(/v1/login-shapes/(\w[\w-]*))", [](const httplib::Request &request, httplib::Response &response) {
            const std::string shape = request.matches[1].str();
            if (shape == "list")
                response.set_content(R"(["t"])", "application/json");
            else if (shape == "number-token")
                response.set_content(R"({"token": 7})", "application/json");
            else if (shape == "string-session")
                response.set_content(R"({"token": "t", "session": "s"})", "application/json");
        });
        // The sleep has to be longer than the receive limit of a test that expects a time-out,
        // here 300 ms.
        s.Get("/v1/stall", [](const httplib::Request &, httplib::Response &response) {
            std::this_thread::sleep_for(1500ms);
            response.set_content("{}", "application/json");
        });
        // Eight chunks, 150 ms apart: slow overall, but never silent for long.
        s.Get("/v1/trickle", [](const httplib::Request &, httplib::Response &response) {
            // The counter is shared through a pointer because the provider is stored and called
            // again for each chunk after this handler has returned. Every request gets a counter
            // of its own.
            auto sent = std::make_shared<int>(0);
            // (not a JSON content type, so the server sends it uncompressed, chunk by chunk)
            response.set_chunked_content_provider("application/octet-stream", [sent](size_t, httplib::DataSink &sink) {
                // Call 0 writes "[", call 1 writes "0", calls 2 to 7 write ",0" and call 8 writes
                // "]". The joined body is [0,0,0,0,0,0,0], with a 150 ms pause before each of the
                // seven zeros.
                if (*sent == 0) {
                    sink.write("[", 1);
                } else if (*sent < 8) {
                    std::this_thread::sleep_for(150ms);
                    const std::string part = *sent == 1 ? "0" : ",0";
                    sink.write(part.data(), part.size());
                } else {
                    sink.write("]", 1);
                    // Ends the chunked body. Without it the provider would be called again and the
                    // client would keep waiting for the end.
                    sink.done();
                }
                ++*sent;
                // Returning true keeps the transfer going, while false would abort it.
                return true;
            });
        });
        _server.start();
    }

    // Qt Test calls this before every test function and every data row. The Seen record is not
    // cleared, so a test should read it only after a request of its own to a route that remembers.
    void init()
    {
        _token.reset();
        _unauthorizedCalls = 0;
    }

    void getCarriesTokenAndEncodedQuery()
    {
        _token = u"abc.def"_s;
        // The temporary client lives until the end of the full expression, so it is still there
        // while waitTask waits for the answer.
        const Json answer =
            waitTask(client()->authGet(u"/v1/echo"_s, {{u"limit"_s, u"30"_s}, {u"cursor"_s, u"a b&c=d/é"_s}}));
        // Sorting by name would put "n" before "ok", so this also checks that parsing keeps the
        // member order of the answer.
        QCOMPARE(answer.dump(), std::string(R"({"ok":true,"n":2.5})"));
        // Taken only after the answer has arrived. Holding the lock during a request would block
        // the handler in remember, and the answer would never come.
        std::lock_guard lock(_seen.mutex);
        QCOMPARE(q(_seen.authorization), u"Bearer abc.def"_s);
        // The value contains the separators "&" and "=". Sent without encoding, it would split
        // into cursor=a b and a separate parameter c=d/é.
        QCOMPARE(q(_seen.query), u"cursor=a b&c=d/é;limit=30;"_s);
    }

    void noTokenNoAuthorizationHeader()
    {
        waitTask(client()->authGet(u"/v1/echo"_s));
        std::lock_guard lock(_seen.mutex);
        QVERIFY(_seen.authorization.empty());
    }

    void emptySuccessBodyIsNull()
    {
        // A 204 answer has no body to parse, and the client must turn that into a null Json
        // instead of a ParseError.
        QVERIFY(waitTask(client()->authGet(u"/v1/empty"_s)).is_null());
    }

    void downloadReturnsRawBytes()
    {
        QCOMPARE(waitTask(client()->authDownload(u"/v1/bytes"_s)), QByteArray("\x89PNG\0\x01\xff", 7));
    }

    void bodiesKeepMemberOrder_data()
    {
        // The numbers in this column select the case in the test's switch, so the two must be
        // changed together. Bodies are compared as text, which makes member order and spacing part
        // of the check.
        QTest::addColumn<int>("call");
        QTest::addColumn<QString>("expectedPath");
        QTest::addColumn<QString>("expectedBody");
        // An empty authenticator code must leave totp_code out altogether, not send it as an empty
        // string. The blanks around the password must survive, and the locale comes from the
        // client, as loginPassword is not given one.
        QTest::newRow("password, no authenticator code")
            << 0 << u"/v1/auth/login-password"_s << uR"({"email":"a@b.c","password":" p w ","locale":"ru"})"_s;
        QTest::newRow("password with authenticator code")
            << 1 << u"/v1/auth/login-password"_s
            << uR"({"email":"a@b.c","password":" p w ","locale":"ru","totp_code":"123456"})"_s;
        QTest::newRow("request code") << 2 << u"/v1/auth/request-code"_s << uR"({"email":"a@b.c","locale":"et"})"_s;
        QTest::newRow("verify code, no authenticator code")
            << 3 << u"/v1/auth/verify-code"_s << uR"({"email":"a@b.c","code":"000111","locale":"ar"})"_s;
        // Here totp_code stands before locale, while the password login puts it after.
        QTest::newRow("verify code with authenticator code")
            << 4 << u"/v1/auth/verify-code"_s
            << uR"({"email":"a@b.c","code":"000111","totp_code":"654321","locale":"ar"})"_s;
        // zeta stays ahead of alpha, and the Cyrillic letter is sent as plain UTF-8, not as an
        // escape sequence.
        QTest::newRow("post keeps caller order") << 5 << u"/v1/echo"_s << uR"({"zeta":1,"alpha":"ж","mid":[true]})"_s;
        QTest::newRow("patch keeps caller order") << 6 << u"/v1/echo"_s << uR"({"is_read":false,"a":null})"_s;
    }
    void bodiesKeepMemberOrder()
    {
        QFETCH(int, call);
        QFETCH(QString, expectedPath);
        QFETCH(QString, expectedBody);
        auto api = client();
        switch (call) {
        case 0:
            // Besides the request, this row checks that the token is read from the answer.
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
            waitTask(api->authPost(u"/v1/echo"_s, Json::parse(R"({"zeta":1,"alpha":"ж","mid":[true]})")));
            break;
        case 6:
            waitTask(api->authPatch(u"/v1/echo"_s, Json::parse(R"({"is_read":false,"a":null})")));
            break;
        }
        std::lock_guard lock(_seen.mutex);
        QCOMPARE(q(_seen.path), expectedPath);
        QCOMPARE(q(_seen.body), expectedBody);
        // The comparison is exact, so a charset suffix on the content type would fail it.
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
        // How often the client must call the sign-out callback: once for a 401 on a request that
        // carried a token, otherwise not at all.
        QTest::addColumn<int>("signOuts");
        QTest::newRow("401 with token signs out")
            << u"/v1/status/401?body=unauthorized"_s << true << u"api"_s << 401 << u"unauthorized"_s << -1 << 1;
        QTest::newRow("401 without token only fails")
            << u"/v1/status/401?body=invalid email or password"_s << false << u"api"_s << 401
            << u"invalid email or password"_s << -1 << 0;
        QTest::newRow("403 with token does not sign out")
            << u"/v1/status/403?body=forbidden"_s << true << u"api"_s << 403 << u"forbidden"_s << -1 << 0;
        QTest::newRow("429 with retry-after")
            << u"/v1/status/429?body=too many attempts&retry=120"_s << true << u"rate"_s << 429
            << u"too many attempts"_s << 120 << 0;
        QTest::newRow("429 without retry-after")
            << u"/v1/status/429?body=slow down"_s << false << u"rate"_s << 429 << u"slow down"_s << -1 << 0;
        // The value is text, not a number of seconds, so the failure is still a rate limit but
        // carries no waiting time.
        QTest::newRow("429 with an HTTP date")
            << u"/v1/status/429?body=x&retry=Wed, 21 Oct 2015 07:28:00 GMT"_s << false << u"rate"_s << 429 << u"x"_s
            << -1 << 0;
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
        // Every row's path has a "?". The part before it is the route, and the rest is cut into
        // pairs, so "body=too many attempts&retry=120" becomes (body, too many attempts) and
        // (retry, 120). The client does the encoding, which is why the rows can contain plain
        // blanks.
        const qsizetype split = path.indexOf(u'?');
        ApiClient::QueryParameters query;
        for (const QString &pair : path.mid(split + 1).split(u'&')) {
            const qsizetype equals = pair.indexOf(u'=');
            query.append({pair.left(equals), pair.mid(equals + 1)});
        }
        auto api = client();
        // The first matching handler wins, so a 429 reaches the second one only if
        // RateLimitedException is not a kind of ApiException. The comparison of kind in each
        // handler catches a failure that arrives as the wrong type.
        try {
            waitTask(api->authGet(path.left(split), query));
            QFAIL("the request should have failed");
        } catch (const ApiException &failure) {
            QCOMPARE(kind, u"api"_s);
            QCOMPARE(failure.statusCode(), status);
            // The answer has no usable error string, so only limits are set: some text, not the
            // generic phrase, and no HTML from the body.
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
            QCOMPARE(failure.retryAfterSeconds().value_or(-1), retryAfter);
        }
        // Read as soon as the failure arrives, so the client must have called the sign-out
        // callback before it reports the error.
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
    void servicePhrasesAreComparedExactly()
    {
        QFETCH(QString, text);
        QFETCH(int, which);
        // Built directly, without a request. All three predicates are checked for each text, so a
        // phrase that satisfied two of them would fail.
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
        // The ParseError may come from the request or from loginResultFromJson in the
        // continuation, and either one passes.
        QVERIFY_THROWS_EXCEPTION(ParseError,
                                 waitTask(api->authPost(u"/v1/login-shapes/"_s + shape, Json::object()).then(
                                     [](Json answer) { loginResultFromJson(answer); })));
        QVERIFY_THROWS_EXCEPTION(ParseError, waitTask(api->authGet(u"/v1/not-json"_s)));
    }

    void stalledAnswerHitsTheReceiveLimit()
    {
        // 300 ms runs out during the 1500 ms sleep. With the default of 2000 ms the answer would
        // arrive in time and nothing would be thrown.
        auto api = client({2000ms, 300ms});
        try {
            waitTask(api->authGet(u"/v1/stall"_s));
            QFAIL("expected a time-out");
        } catch (const ServerUnreachableException &failure) {
            QCOMPARE(failure.toString(), u"Cannot reach the Ondrel server at "_s + q(_server.baseUrl()));
        }
    }

    void perRequestReceiveLimitOverridesTheDefault()
    {
        auto api = client({2000ms, 300ms});
        const Json answer = waitTask(api->authPost(u"/v1/echo"_s, Json::object(), 5000ms));
        QVERIFY(answer.is_object());
        // The stalled GET uses the default; a POST with its own long limit waits it out.
        QVERIFY_THROWS_EXCEPTION(ServerUnreachableException, waitTask(api->authGet(u"/v1/stall"_s)));
    }

    void everyChunkRestartsTheReceiveLimit()
    {
        // 1.2 s in all, at most 150 ms between chunks, 400 ms allowed between chunks.
        auto api = client({2000ms, 400ms});
        // The answer is labelled application/octet-stream, so the client must parse the body as
        // JSON whatever its content type says.
        const Json answer = waitTask(api->authGet(u"/v1/trickle"_s));
        QCOMPARE(answer.size(), std::size_t(7));
    }

    void refusedConnectionIsUnreachable()
    {
        // Starting and stopping a server yields a port that was just free and now has no listener,
        // so connecting to it is refused.
        FakeHttpServer closed;
        closed.start();
        const std::string url = closed.baseUrl();
        closed.stop();
        ApiClient api([] { return std::nullopt; }, [] {}, q(url), {1000ms, 1000ms});
        try {
            waitTask(api.authGet(u"/v1/echo"_s));
            QFAIL("expected a failure");
        } catch (const ServerUnreachableException &failure) {
            QCOMPARE(failure.baseUrl(), q(url));
        }
    }

    void connectLimitCutsAHangingConnect()
    {
        // Declared before the client and therefore destroyed after it, so the queue stays full for
        // the whole request.
        FullBacklogPort port;
        const QString url = u"http://127.0.0.1:"_s + QString::number(port.port);
        ApiClient api([] { return std::nullopt; }, [] {}, url, {300ms, 5000ms});
        QVERIFY_THROWS_EXCEPTION(ServerUnreachableException, waitTask(api.authGet(u"/v1/echo"_s)));
    }

    void selfSignedCertificateIsRefused()
    {
        // The local service over HTTPS with a certificate nobody vouches for.
        ServiceProcess tls({u"--tls-cert"_s, QStringLiteral(ONDREL_TEST_DATA "/self_signed_cert.pem"), u"--tls-key"_s,
                            QStringLiteral(ONDREL_TEST_DATA "/self_signed_key.pem")});
        QVERIFY2(tls.start(), qPrintable(tls.output.join(u'\n')));
        QVERIFY(tls.baseUrl.startsWith(u"https://"_s));
        // A token is set so that a 401 from the service would count as a sign-out. The zero below
        // then shows that no such answer was processed.
        _token = u"secret-token"_s;
        ApiClient api([this] { return _token; }, [this] { ++_unauthorizedCalls; }, tls.baseUrl, {2000ms, 2000ms});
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
        trusting.addCaCertificates(QStringLiteral(ONDREL_TEST_DATA "/self_signed_cert.pem"));
        QSslConfiguration::setDefaultConfiguration(trusting);
        // A new client, built after the default configuration has changed, so that it starts with
        // the added certificate.
        ApiClient trustingApi([this] { return _token; }, [this] { ++_unauthorizedCalls; }, tls.baseUrl,
                              {2000ms, 2000ms});
        try {
            waitTask(trustingApi.authGet(u"/v1/auth/session"_s));
            QFAIL("a made-up token is refused");
        } catch (const ApiException &failure) {
            QCOMPARE(failure.statusCode(), 401);
        }
        // The default configuration applies to the whole process, so it is put back for the tests
        // that run later.
        QSslConfiguration::setDefaultConfiguration(original);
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
        // The number does not fit into a 32-bit int, whose maximum is 2147483647, and must count
        // as absent instead of wrapping round.
        QTest::newRow("too large") << "99999999999"_ba << -1;
    }
    void retryAfterParsing()
    {
        QFETCH(QByteArray, header);
        QFETCH(int, expected);
        QCOMPARE(ApiClient::parseRetryAfter(header).value_or(-1), expected);
    }

    void environmentChoosesTheServiceAddress()
    {
        // The trailing slash has to be dropped, because request paths begin with one and would
        // otherwise produce "//v1".
        qputenv("ONDREL_API_BASE_URL", "http://127.0.0.1:4321/");
        QCOMPARE(ApiClient::defaultBaseUrl(), u"http://127.0.0.1:4321"_s);
        // The second call must see the variable gone, so the address has to be worked out on each
        // call and cannot be cached from the first.
        qunsetenv("ONDREL_API_BASE_URL");
        QVERIFY(ApiClient::defaultBaseUrl().startsWith(u"https://"_s));
    }
};

QTEST_GUILESS_MAIN(TestApiClient)
#include "test_api_client.moc"
