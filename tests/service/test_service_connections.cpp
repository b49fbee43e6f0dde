// How the service treats connections: a request whose Content-Length cannot
// be honoured is answered without reading a body and its connection closed
// (nothing sent after it on that connection is served), and connections held open without a
// request do not keep a new request from being answered.

#include "request_gate.h"
#include "service_fixture.h"

#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace ondrel::service;
using namespace ondrel::service::testing;

namespace {

// A plain TCP connection to the service.
class RawConnection
{
public:
    explicit RawConnection(int port)
        : _socket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        _connected = _socket >= 0
            && ::connect(_socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        // A generous bound so that a broken service fails the test instead of hanging it.
        const timeval timeout { 30, 0 };
        ::setsockopt(_socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~RawConnection()
    {
        if (_socket >= 0)
            ::close(_socket);
    }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool connected() const { return _connected; }

    void send(const std::string &bytes) const { ::send(_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    // One answer: its header block and body (by its Content-Length). Empty
    // when the service closed the connection before answering.
    std::string receiveAnswer()
    {
        std::size_t headerEnd = std::string::npos;
        while ((headerEnd = _pending.find("\r\n\r\n")) == std::string::npos) {
            if (!receiveMore())
                return {};
        }
        const std::string headers = _pending.substr(0, headerEnd + 4);
        const auto lengthAt = headers.find("\r\nContent-Length: ");
        const std::size_t length
            = lengthAt == std::string::npos ? 0 : std::stoul(headers.substr(lengthAt + 18));
        while (_pending.size() < headers.size() + length) {
            if (!receiveMore())
                return {};
        }
        std::string answer = _pending.substr(0, headers.size() + length);
        _pending.erase(0, answer.size());
        return answer;
    }

private:
    bool receiveMore()
    {
        char buffer[4096];
        const ssize_t n = ::recv(_socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        _pending.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int _socket;
    bool _connected = false;
    std::string _pending;
};

} // namespace

class TestServiceConnections : public QObject
{
    Q_OBJECT

private slots:
    void contentLength_data();
    void contentLength();
    void idleConnectionsDoNotBlockARequest_data();
    void idleConnectionsDoNotBlockARequest();
    void handlersPassTheGateInArrivalOrder();
    void answersAreNeverBrotli_data();
    void answersAreNeverBrotli();
};

void TestServiceConnections::contentLength_data()
{
    QTest::addColumn<QStringList>("lengths"); // one Content-Length header each
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("closes");

    // The body is always "{}" (two bytes); the route then asks for an address.
    const QString routeError = QStringLiteral("email is required");
    const QString invalid = QStringLiteral("invalid Content-Length");
    QTest::newRow("exact") << QStringList { QStringLiteral("2") } << 400 << routeError << false;
    QTest::newRow("two that agree") << QStringList { QStringLiteral("2"), QStringLiteral("2") } << 400
                                    << routeError << false;
    QTest::newRow("negative") << QStringList { QStringLiteral("-5") } << 400 << invalid << true;
    QTest::newRow("with a plus sign") << QStringList { QStringLiteral("+2") } << 400 << invalid << true;
    QTest::newRow("not a number") << QStringList { QStringLiteral("abc") } << 400 << invalid << true;
    QTest::newRow("hexadecimal") << QStringList { QStringLiteral("0x2") } << 400 << invalid << true;
    QTest::newRow("beyond 64 bits") << QStringList { QStringLiteral("99999999999999999999999") } << 400
                                    << invalid << true;
    QTest::newRow("two that disagree")
        << QStringList { QStringLiteral("2"), QStringLiteral("7") } << 400 << invalid << true;
    QTest::newRow("above the body limit") << QStringList { QStringLiteral("33554433") } << 413
                                          << QStringLiteral("request body too large") << true;
    QTest::newRow("a terabyte") << QStringList { QStringLiteral("1099511627776") } << 413
                                << QStringLiteral("request body too large") << true;
}

void TestServiceConnections::contentLength()
{
    QFETCH(QStringList, lengths);
    QFETCH(int, status);
    QFETCH(QString, error);
    QFETCH(bool, closes);
    ServiceFixture service;

    RawConnection connection(service.port);
    QVERIFY(connection.connected());
    std::string request = "POST /v1/auth/login-password HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          "Content-Type: application/json\r\n";
    for (const QString &length : lengths)
        request += "Content-Length: " + length.toStdString() + "\r\n";
    request += "\r\n{}";
    connection.send(request);
    const std::string answer = connection.receiveAnswer();

    QVERIFY2(answer.rfind("HTTP/1.1 " + std::to_string(status) + " ", 0) == 0, answer.c_str());
    const Json body = Json::parse(answer.substr(answer.find("\r\n\r\n") + 4), nullptr, false);
    QCOMPARE(QString::fromStdString(body.value("error", std::string())), error);
    QCOMPARE(answer.find("\r\nConnection: close\r\n") != std::string::npos, closes);

    // What follows on the same connection is served only when the request
    // could be framed; after a refusal the service has closed it.
    connection.send("GET /v1/auth/session HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const std::string next = connection.receiveAnswer();
    QCOMPARE(next.rfind("HTTP/1.1 401 ", 0) == 0, !closes);
}

void TestServiceConnections::answersAreNeverBrotli_data()
{
    QTest::addColumn<QString>("accepted");
    QTest::addColumn<QString>("encoding"); // empty: not compressed
    QTest::newRow("what the client sends") << QStringLiteral("gzip, deflate, br") << QStringLiteral("gzip");
    QTest::newRow("brotli first") << QStringLiteral("br, gzip") << QStringLiteral("gzip");
    QTest::newRow("brotli only") << QStringLiteral("br") << QString();
    QTest::newRow("gzip only") << QStringLiteral("gzip") << QStringLiteral("gzip");
}

void TestServiceConnections::answersAreNeverBrotli()
{
    QFETCH(QString, accepted);
    QFETCH(QString, encoding);
    ServiceFixture service;
    RawConnection connection(service.port);
    QVERIFY(connection.connected());
    connection.send("GET /v1/auth/session HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: "
        + accepted.toStdString() + "\r\n\r\n");
    const std::string answer = connection.receiveAnswer();
    QVERIFY2(answer.rfind("HTTP/1.1 401 ", 0) == 0, answer.c_str());
    const std::string header = "\r\nContent-Encoding: ";
    const auto at = answer.find(header);
    const std::string shown = at == std::string::npos
        ? std::string()
        : answer.substr(at + header.size(), answer.find("\r\n", at + 2) - at - header.size());
    QCOMPARE(QString::fromStdString(shown), encoding);
}

void TestServiceConnections::idleConnectionsDoNotBlockARequest_data()
{
    QTest::addColumn<int>("maximumThreads");

    // More idle connections than the pool starts with: the pool grows.
    QTest::newRow("room for every connection") << int(ConnectionLimits {}.maximumThreads);
    // More than the pool may ever have: idle connections give their threads up.
    QTest::newRow("pool full") << 4;
}

void TestServiceConnections::idleConnectionsDoNotBlockARequest()
{
    QFETCH(int, maximumThreads);
    ConnectionLimits limits;
    limits.maximumThreads = std::size_t(maximumThreads);
    ServiceFixture service(fastSettings(), {}, limits);
    const auto [userId, token] = service.signIn("owner@example.com");
    (void)userId;

    // Twenty that never send anything, and twenty kept alive after one request.
    std::vector<std::unique_ptr<RawConnection>> silent;
    for (int i = 0; i < 20; ++i) {
        silent.push_back(std::make_unique<RawConnection>(service.port));
        QVERIFY(silent.back()->connected());
    }
    std::vector<std::unique_ptr<httplib::Client>> keptAlive;
    for (int i = 0; i < 20; ++i) {
        keptAlive.push_back(std::make_unique<httplib::Client>("127.0.0.1", service.port));
        keptAlive.back()->set_keep_alive(true);
        QVERIFY(keptAlive.back()->Get("/v1/auth/session"));
    }

    // The client's usual limits: five seconds, which is also how long the
    // service lets a connection idle, so the answer cannot wait for them.
    const HttpAnswer answer = service.get("/v1/auth/session", "Bearer " + token);
    QCOMPARE(answer.status, 200);
    QCOMPARE(QString::fromStdString(answer.body.value("email", std::string())),
        QStringLiteral("owner@example.com"));
}

void TestServiceConnections::handlersPassTheGateInArrivalOrder()
{
    RequestGate gate(2);
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread> callers;

    // Two slots, both taken: three callers queue one after another.
    std::optional<RequestGate::Pass> first;
    first.emplace(gate);
    const RequestGate::Pass second(gate);
    for (int caller = 0; caller < 3; ++caller) {
        callers.emplace_back([&, caller] {
            const RequestGate::Pass pass(gate);
            std::lock_guard lock(mutex);
            order.push_back(caller);
        });
        QTRY_COMPARE(gate.waiting(), std::size_t(caller + 1));
    }
    // One slot comes free and passes from caller to caller in arrival order.
    first.reset();
    for (std::thread &caller : callers)
        caller.join();
    QCOMPARE(order, (std::vector<int> { 0, 1, 2 }));
    QCOMPARE(gate.waiting(), std::size_t(0));
}

QTEST_GUILESS_MAIN(TestServiceConnections)
#include "test_service_connections.moc"
