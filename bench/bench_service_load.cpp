// The local service under load, from a fresh process seeded with the demo mail:
//
//  - one client paging through the inbox on a kept-alive connection;
//  - CLIENTS concurrent clients fetching the inbox page for SECONDS seconds,
//    each on its own kept-alive connection: requests per second, latency
//    percentiles and errors;
//  - IDLE connections held open (never sending, and kept alive after one
//    request), then one request on a new connection: its latency;
//  - requests with a malformed or oversized Content-Length: how soon and with
//    what status they are answered;
//  - 20 concurrent identical sends with one idempotency key: how many outgoing
//    messages exist afterwards (exactly one).
//
//   bench_service_load [--clients N] [--seconds T] [--idle N]
//
// A plain program: it prints its figures and ends with 1 when a request
// failed or the sends made other than one message.

#include "support/service_process.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QUrl>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <latch>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// The page every timed inbox request asks for, so the paging, load and idle figures can be set
// against each other.
constexpr const char *kInbox = "/v1/dashboard/mail/inbox";

// Fractional milliseconds, so 1500 microseconds come out as 1.5. The steady clock keeps an
// adjustment of the system time from distorting a measurement.
double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Nearest-rank percentile of sorted values.
double percentile(const std::vector<double> &sorted, double p)
{
    if (sorted.empty())
        return 0;
    // The rank counts from 1: with 200 values, p = 99 gives ceil(198) = 198, which is index 197
    // below. The lower bound of 1 makes p = 0 pick the smallest value instead of stepping before
    // the start.
    const auto rank = static_cast<std::size_t>(std::max(1.0, std::ceil(p / 100.0 * double(sorted.size()))));
    return sorted[std::min(rank, sorted.size()) - 1];
}

// The defaults hold for flags left out. parseOptions lets through only values of at least 1, and
// the measurements count on that.
struct Options
{
    int clients = 50;
    int seconds = 10;
    // Must stay at least 1: idleConnections dereferences the maximum of a vector with this many
    // entries.
    int idle = 20;
};

// Strict on purpose of the usage message: an unknown flag, a flag without a value, or a value that
// is no integer of 1 or more gives nullopt, and main then ends with 2. When a flag is repeated,
// the last value wins.
std::optional<Options> parseOptions(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString flag = arguments[i];
        // Flags come in pairs with their value, so "--clients 8 --idle" is refused at the trailing
        // flag.
        if (i + 1 >= arguments.size())
            return std::nullopt;
        bool ok = false;
        // Steps onto the value; the loop's own increment then moves to the next flag. An
        // overflowing number also clears ok.
        const int value = arguments[++i].toInt(&ok);
        if (!ok || value < 1)
            return std::nullopt;
        if (flag == u"--clients")
            options.clients = value;
        else if (flag == u"--seconds")
            options.seconds = value;
        else if (flag == u"--idle")
            options.idle = value;
        else
            return std::nullopt;
    }
    return options;
}

// The port and the bearer header shared by all measurements. Nothing changes after construction,
// so threads may use one instance through a const reference without a lock.
class Service
{
public:
    Service(int port, std::string token)
        : _port(port)
        , _headers { { "Authorization", "Bearer " + token } }
    {
    }

    int port() const { return _port; }
    const httplib::Headers &headers() const { return _headers; }

    // Each call gives the caller a client of its own, which connects only with its first request.
    // Concurrent threads need separate ones, because one httplib client handles its requests one
    // after another.
    std::unique_ptr<httplib::Client> client() const
    {
        auto client = std::make_unique<httplib::Client>("127.0.0.1", _port);
        // Without this httplib closes the connection after each request, and the later timings
        // would include connecting again.
        client->set_keep_alive(true);
        client->set_connection_timeout(10);
        // In seconds. A request that waits longer for data yields an empty result, which callers
        // treat as a failure.
        client->set_read_timeout(30);
        return client;
    }

private:
    int _port;
    httplib::Headers _headers;
};

// Gives nullopt when the request gets no answer, the status is not 200, or the body is no JSON
// object with a token.
std::optional<std::string> signIn(int port, const std::string &email, const std::string &password)
{
    httplib::Client client("127.0.0.1", port);
    const auto result = client.Post("/v1/auth/login-password",
        Json { { "email", email }, { "password", password } }.dump(), "application/json");
    if (!result || result->status != 200)
        return std::nullopt;
    // The last argument turns parse exceptions off: a body that is not JSON becomes a discarded
    // value, which fails the is_object check.
    const Json body = Json::parse(result->body, nullptr, false);
    if (!body.is_object() || !body.contains("token"))
        return std::nullopt;
    return body["token"].get<std::string>();
}

// A plain TCP connection to the service, closed when it goes.
class RawConnection
{
public:
    // Does not throw when connecting fails: the socket stays at -1, which makes send return false
    // and leaves the destructor nothing to close.
    explicit RawConnection(int port)
    {
        _socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(_socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            ::close(_socket);
            _socket = -1;
        }
        // Turns off the delay TCP may apply to small writes, so that it does not end up in the
        // measured answer times.
        const int one = 1;
        if (_socket >= 0)
            ::setsockopt(_socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~RawConnection()
    {
        if (_socket >= 0)
            ::close(_socket);
    }
    // The object owns its descriptor; a copy would close the same one a second time.
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool connected() const { return _socket >= 0; }

    bool send(const std::string &bytes) const
    {
        // MSG_NOSIGNAL turns writing to a closed connection into an error instead of a SIGPIPE
        // that would end the program. A partial write counts as failure.
        return _socket >= 0 && ::send(_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }

    // The status of the answer's first line; 0 when nothing came within the wait.
    int readStatus(std::chrono::seconds wait) const
    {
        // The limit applies to each recv call, not to the reading as a whole.
        timeval timeout { static_cast<time_t>(wait.count()), 0 };
        ::setsockopt(_socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string received;
        char buffer[512];
        // TCP may deliver the status line in pieces, so they are collected until the first line
        // end.
        while (received.find("\r\n") == std::string::npos) {
            const ssize_t n = ::recv(_socket, buffer, sizeof buffer, 0);
            // Zero means the peer closed the connection, a negative value a timeout or an error;
            // both are reported as status 0.
            if (n <= 0)
                return 0;
            received.append(buffer, std::size_t(n));
        }
        // "HTTP/1.1 400 Bad Request"
        const auto space = received.find(' ');
        // atoi stops at the first character that is no digit, so "400 Bad Request" gives 400.
        return space == std::string::npos ? 0 : std::atoi(received.c_str() + space + 1);
    }

private:
    int _socket = -1;
};

// Pages strictly in sequence, since each request needs the cursor from the answer before it. Stops
// after 30 timed pages or at the end of the inbox.
void keptAlivePages(const Service &service)
{
    auto client = service.client();
    auto first = client->Get(kInbox, service.headers()); // opens the connection; not counted
    if (!first || first->status != 200) {
        std::printf("kept-alive pages: the first page failed\n");
        return;
    }
    std::string cursor = Json::parse(first->body).value("next_cursor", std::string());
    std::vector<double> times;
    for (int page = 0; page < 30 && !cursor.empty(); ++page) {
        // The cursor is encoded because characters such as '+', '&' or '=' would otherwise change
        // the meaning of the query.
        const std::string path = std::string(kInbox) + "?cursor=" + QUrl::toPercentEncoding(QString::fromStdString(cursor)).toStdString();
        const auto start = Clock::now();
        const auto result = client->Get(path.c_str(), service.headers());
        times.push_back(millisecondsSince(start));
        if (!result || result->status != 200) {
            // The untimed request was page 1, so loop index 0 is page 2.
            std::printf("kept-alive pages: page %d failed\n", page + 2);
            return;
        }
        const Json body = Json::parse(result->body);
        // A next_cursor that is null marks the last page; it becomes an empty string, which ends
        // the loop.
        cursor = body["next_cursor"].is_string() ? body["next_cursor"].get<std::string>() : std::string();
    }
    std::sort(times.begin(), times.end());
    std::printf("kept-alive pages:     %zu pages on one connection, median %.2f ms, max %.2f ms (goal: median "
                "under 5)\n",
        times.size(), percentile(times, 50), times.back());
}

// CPU time the process has used so far (user and system), in milliseconds.
double processCpuMilliseconds(qint64 pid)
{
    // Relies on Linux's /proc. A process that cannot be read counts as 0.
    std::FILE *file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!file)
        return 0;
    char text[1024] = {};
    // One byte is left unread, so the zeroed buffer stays terminated for the string functions
    // below.
    const std::size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    // Fields after the command name, which is in parentheses: utime and stime are 14 and 15.
    const char *rest = std::strrchr(text, ')');
    if (!rest || length == 0)
        return 0;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // rest + 2 skips the parenthesis and the space, landing on field 3. Eleven fields, 3 to 13,
    // are skipped, then 14 and 15 are stored. Suppressed fields do not count in the return value,
    // hence 2.
    if (std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return 0;
    // The kernel counts in clock ticks: at 100 ticks a second, 250 ticks are 2500 ms, and
    // differences under 10 ms do not show.
    return double(utime + stime) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

// Every client sends its next request as soon as the last is answered, so the rate follows from
// the service's speed. True only when at least one request was made and none failed.
bool concurrentLoad(const Service &service, const Options &options, qint64 servicePid)
{
    // Each thread writes only its own slot here and in errors, so no lock is needed; the main
    // thread reads them after the joins.
    std::vector<std::vector<double>> latencies(std::size_t(options.clients));
    std::vector<int> errors(std::size_t(options.clients), 0);
    // One more than the clients: the main thread also waits here, so its clock starts when all
    // clients are set up and released.
    std::latch ready(options.clients + 1);
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
    for (int i = 0; i < options.clients; ++i) {
        threads.emplace_back([&, i] {
            auto client = service.client();
            auto &mine = latencies[std::size_t(i)];
            // Reserved before the start so that growing the vector rarely disturbs the measuring
            // loop.
            mine.reserve(20000);
            ready.arrive_and_wait();
            // Relaxed order is enough, because the flag hands over no other data; the joins make
            // the results visible.
            while (!stop.load(std::memory_order_relaxed)) {
                const auto start = Clock::now();
                const auto result = client->Get(kInbox, service.headers());
                // Failed requests are timed too, and so are part of the percentiles and the
                // request total.
                mine.push_back(millisecondsSince(start));
                if (!result || result->status != 200)
                    ++errors[std::size_t(i)];
            }
        });
    }
    ready.arrive_and_wait();
    const auto start = Clock::now();
    const double cpuBefore = processCpuMilliseconds(servicePid);
    std::this_thread::sleep_for(std::chrono::seconds(options.seconds));
    stop = true;
    for (auto &thread : threads)
        thread.join();
    // Taken after the joins, because requests under way at the stop are still finished and
    // counted; dividing by the configured seconds would overstate the rate.
    const double elapsed = millisecondsSince(start) / 1000.0;
    const double serviceCpu = processCpuMilliseconds(servicePid) - cpuBefore;

    std::vector<double> all;
    for (const auto &mine : latencies)
        all.insert(all.end(), mine.begin(), mine.end());
    std::sort(all.begin(), all.end());
    int failed = 0;
    for (int count : errors)
        failed += count;
    std::printf("concurrent inbox:     %d clients for %.1f s: %zu requests, %.0f requests/s\n", options.clients,
        elapsed, all.size(), double(all.size()) / elapsed);
    std::printf("                      latency p50 %.2f ms, p99 %.2f ms, max %.2f ms; errors %d (goal: p99 under "
                "50, no errors)\n",
        percentile(all, 50), percentile(all, 99), all.empty() ? 0.0 : all.back(), failed);
    // Milliseconds times 1000 over the requests: 5000 ms for 20000 requests are 250 us each.
    std::printf("                      service CPU time %.0f ms, %.0f us per request\n", serviceCpu,
        all.empty() ? 0.0 : serviceCpu * 1000.0 / double(all.size()));
    return failed == 0 && !all.empty();
}

// One request on a new connection while `idle` connections are held open.
void idleConnections(const Service &service, int idle)
{
    // A new client every time, so the figure includes connecting. Status 0 stands for no answer.
    const auto timeRequest = [&]() -> std::pair<double, int> {
        httplib::Client client("127.0.0.1", service.port());
        client.set_read_timeout(60);
        const auto start = Clock::now();
        const auto result = client.Get(kInbox, service.headers());
        return { millisecondsSince(start), result ? result->status : 0 };
    };
    {
        // The block's end closes these connections, so they do not add to the kept-alive round
        // that follows.
        std::vector<std::unique_ptr<RawConnection>> silent;
        for (int i = 0; i < idle; ++i)
            silent.push_back(std::make_unique<RawConnection>(service.port()));
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // let the service take them on
        const auto [ms, status] = timeRequest();
        std::printf("idle connections:     %d silent connections open, one request answered %d in %.2f ms\n", idle,
            status, ms);
    }
    {
        // Each opened with one request, all at once, then left idle.
        std::vector<std::unique_ptr<httplib::Client>> kept;
        // Only creates the clients; their connections open with the first Get in the threads
        // below, which is what makes them arrive together.
        for (int i = 0; i < idle; ++i)
            kept.push_back(service.client());
        std::vector<double> opening(std::size_t(idle), 0.0);
        std::vector<std::thread> threads;
        for (int i = 0; i < idle; ++i) {
            threads.emplace_back([&, i] {
                const auto start = Clock::now();
                kept[std::size_t(i)]->Get(kInbox, service.headers());
                opening[std::size_t(i)] = millisecondsSince(start);
            });
        }
        // After the joins no request is under way, while kept still holds the clients and with
        // them their connections.
        for (auto &thread : threads)
            thread.join();
        const auto [ms, status] = timeRequest();
        std::printf("                      %d kept-alive connections opened at once (slowest first request %.2f ms), "
                    "then idle: one request answered %d in %.2f ms (goal: a few tens of ms at most)\n",
            idle, *std::max_element(opening.begin(), opening.end()), status, ms);
    }
}

void malformedLengths(const Service &service)
{
    // A negative number, no number, one too large for 64 bits, and one that fits (2^40) but
    // announces far more than the two bytes sent.
    const std::vector<std::string> lengths = { "-5", "abc", "99999999999999999999999", "1099511627776" };
    for (const std::string &length : lengths) {
        // Written over a raw socket because an HTTP client would set a correct length itself. Each
        // case gets a new connection, so one answer cannot affect the next.
        RawConnection connection(service.port());
        const std::string request = "POST /v1/auth/login-password HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "Content-Type: application/json\r\nContent-Length: "
            + length + "\r\n\r\n{}";
        // Started after connecting, so the time covers only sending and the answer.
        const auto start = Clock::now();
        const int status = connection.send(request) ? connection.readStatus(std::chrono::seconds(10)) : 0;
        const double ms = millisecondsSince(start);
        if (status == 0)
            std::printf("Content-Length: %-24s no answer within %.0f ms\n", length.c_str(), ms);
        else
            std::printf("Content-Length: %-24s answered %d in %.2f ms\n", length.c_str(), status, ms);
    }
}

bool idempotentSends(const Service &service)
{
    auto client = service.client();
    const auto accounts = client->Get("/v1/dashboard/mail/accounts", service.headers());
    if (!accounts || accounts->status != 200) {
        std::printf("sends: the mailboxes could not be listed\n");
        return false;
    }
    const std::string accountId = Json::parse(accounts->body)["data"][0]["id"].get<std::string>();
    // Random for each run. The subject carries the key too, which is how the messages are found
    // again in the sent list.
    const std::string key = "bench-" + std::to_string(QRandomGenerator::system()->generate64());
    // Built once and shared by all threads, so the sends are identical down to the byte.
    const std::string body = Json { { "account_id", accountId }, { "to", { "someone@example.com" } },
        { "subject", "Load " + key }, { "body_text", "One message, sent twenty times at once." },
        { "idempotency_key", key } }
                                 .dump();

    constexpr int kSenders = 20;
    // No extra place for the main thread, unlike in concurrentLoad: it only joins, and the senders
    // release each other.
    std::latch ready(kSenders);
    std::vector<int> statuses(kSenders, 0);
    std::vector<std::string> ids(kSenders);
    std::vector<std::thread> threads;
    for (int i = 0; i < kSenders; ++i) {
        threads.emplace_back([&, i] {
            auto mine = service.client();
            ready.arrive_and_wait();
            const auto result = mine->Post("/v1/dashboard/mail/send", service.headers(), body, "application/json");
            // Leaves status 0 and an empty id, so an unanswered send shows up in the summary as "1
            // x 0".
            if (!result)
                return;
            statuses[std::size_t(i)] = result->status;
            const Json answer = Json::parse(result->body, nullptr, false);
            if (answer.is_object() && answer.contains("id"))
                ids[std::size_t(i)] = answer["id"].get<std::string>();
        });
    }
    for (auto &thread : threads)
        thread.join();

    // Sorted by status, so the expected outcome reads "19 x 200, 1 x 202".
    std::map<int, int> byStatus;
    for (int status : statuses)
        ++byStatus[status];
    std::string summary;
    for (const auto &[status, count] : byStatus)
        summary += (summary.empty() ? "" : ", ") + std::to_string(count) + " x " + std::to_string(status);
    const bool sameId = std::all_of(ids.begin(), ids.end(), [&](const std::string &id) { return id == ids[0]; });

    const auto sent = client->Get("/v1/dashboard/mail/sent?limit=100", service.headers());
    // Stays -1 when the sent list could not be read, which keeps that apart from a list without
    // the message.
    int outgoing = -1;
    if (sent && sent->status == 200) {
        outgoing = 0;
        const Json page = Json::parse(sent->body);
        for (const Json &item : page["data"])
            outgoing += item.value("subject", std::string()) == "Load " + key ? 1 : 0;
    }
    std::printf("idempotent sends:     %d concurrent sends with one key answered %s, %s id; outgoing messages "
                "with that key: %d (goal: exactly 1)\n",
        kSenders, summary.c_str(), sameId && !ids[0].empty() ? "one" : "different", outgoing);
    // One send must be accepted with 202 and the other 19 answered with 200 and the same id.
    // Indexing the map gives 0 for a status that never came.
    return outgoing == 1 && sameId && byStatus[202] == 1 && byStatus[200] == kSenders - 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const std::optional<Options> options = parseOptions(application.arguments());
    if (!options) {
        std::fprintf(stderr, "usage: bench_service_load [--clients N] [--seconds T] [--idle N]\n");
        return 2;
    }

    // A new password each run, given to the service at its start and used again for signing in.
    const QString password = QString::number(QRandomGenerator::system()->generate64(), 36) + u"-Pw1"_s;
    ServiceProcess process(
        { u"--seed"_s, u"demo"_s, u"--no-new-mail"_s, u"--demo-password"_s, password });
    if (!process.start()) {
        std::fprintf(stderr, "the local service did not start\n");
        return 1;
    }
    // Read only after the start has succeeded, as the address belongs to the running service.
    const int port = QUrl(process.baseUrl).port();
    const std::optional<std::string> token = signIn(port, "demo@ondrel.test", password.toStdString());
    if (!token) {
        std::fprintf(stderr, "signing in to the local service failed\n");
        return 1;
    }
    const Service service(port, *token);

    keptAlivePages(service);
    // Kept in a variable rather than returned at once, so the remaining measurements run even when
    // the load failed. The process id lets it read the service's CPU time.
    const bool loadOk = concurrentLoad(service, *options, process.process.processId());
    idleConnections(service, options->idle);
    malformedLengths(service);
    const bool sendsOk = idempotentSends(service);
    return loadOk && sendsOk ? 0 : 1;
}
