#pragma once

#include "worker_pool.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace ondrel::service {

// How the server treats connections and request bodies.
struct ConnectionLimits
{
    // Larger request bodies are refused with 413.
    std::size_t maxBodyBytes = 32 * 1024 * 1024;
    // Requests served on one kept-alive connection before it is closed.
    std::size_t maxRequestsPerConnection = 1000;
    // How long a kept-alive connection may sit idle between requests.
    std::chrono::seconds keepAliveTimeout { 5 };
    // How long one read or write on a connection may wait.
    std::chrono::seconds readTimeout { 5 };
    std::chrono::seconds writeTimeout { 5 };
    // Each open connection holds a thread (see WorkerPool).
    std::size_t initialThreads = 8;
    std::size_t maximumThreads = 128;
    // Connections the system queues until the server takes them; the
    // library's own queue of 5 overflowed when fifty clients connected at
    // once, and the ones dropped waited a second or more to retry.
    int listenBacklog = 512;
    // How often a connection that waits for its next request checks whether
    // the server is stopping or its thread is needed elsewhere.
    std::chrono::milliseconds idleCheck { 10 };
};

// The status a request's Content-Length header earns before its body is
// read: 400 when it is not a plain decimal number that fits (a sign, letters,
// an overflowing value, or several headers that disagree), 413 when it is
// larger than `maxBodyBytes`; nothing when the body can be read.
std::optional<int> contentLengthStatus(const httplib::Headers &headers, std::size_t maxBodyBytes);

// Applies `limits` to a server of either kind: keep-alive, timeouts, body size,
// TCP_NODELAY and a WorkerPool. A request refused by contentLengthStatus() is
// answered at once with {"error": text} and "Connection: close", without
// reading its body.
void applyConnectionLimits(httplib::Server &server, const ConnectionLimits &limits);

// The plain HTTP server. It serves each connection itself instead of the
// library's loop, so that
//  - an idle connection (one that has not sent its next request yet) gives
//    its thread back as soon as a new connection waits for one, and idle
//    connections cannot starve the pool;
//  - a connection whose request was refused for its Content-Length is closed
//    right after the answer, since the rest of what it sends cannot be framed.
// Written against cpp-httplib 0.11 (the Debian 12 build).
class HttpServer : public httplib::Server
{
public:
    explicit HttpServer(const ConnectionLimits &limits);

    // Binds and listens with the limits' backlog; port 0 picks a free port.
    // Returns the port, or -1 when the address cannot be bound.
    int bindWithBacklog(const std::string &host, int port);

private:
    bool process_and_close_socket(socket_t sock) override;
    // Waits until the connection has bytes to read (true), or it stays idle
    // past the keep-alive timeout, the server stops, or the pool is starved.
    bool waitForRequest(socket_t sock) const;
    static void preferGzip(httplib::Request &request);

    ConnectionLimits _limits;
    std::atomic<const WorkerPool *> _pool { nullptr };
};

} // namespace ondrel::service
