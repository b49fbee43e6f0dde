#include "http_server.h"

#include "http_api.h"

#include <charconv>
#include <cstdint>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>

namespace ondrel::service {

namespace {

    std::string_view trimmedBlanks(std::string_view text)
    {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        return text;
    }

    // A Content-Length value: decimal digits only, and small enough for 64 bits.
    std::optional<std::uint64_t> parseLength(std::string_view text)
    {
        text = trimmedBlanks(text);
        if (text.empty())
            return std::nullopt;
        for (const char c : text) {
            if (c < '0' || c > '9')
                return std::nullopt;
        }
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return value;
    }

} // namespace

std::optional<int> contentLengthStatus(const httplib::Headers &headers, std::size_t maxBodyBytes)
{
    std::optional<std::uint64_t> length;
    const auto [first, last] = headers.equal_range("Content-Length");
    for (auto it = first; it != last; ++it) {
        const auto value = parseLength(it->second);
        if (!value || (length && *length != *value))
            return 400;
        length = value;
    }
    if (length && *length > maxBodyBytes)
        return 413;
    return std::nullopt;
}

void applyConnectionLimits(httplib::Server &server, const ConnectionLimits &limits)
{
    server.set_payload_max_length(limits.maxBodyBytes);
    server.set_keep_alive_max_count(limits.maxRequestsPerConnection);
    server.set_keep_alive_timeout(limits.keepAliveTimeout.count());
    server.set_read_timeout(limits.readTimeout.count(), 0);
    server.set_write_timeout(limits.writeTimeout.count(), 0);
    // Answers go out at once: with Nagle's algorithm a kept-alive connection
    // waited for the client's delayed acknowledgement (~40 ms per request).
    server.set_tcp_nodelay(true);
    server.new_task_queue = [limits] { return new WorkerPool(limits.initialThreads, limits.maximumThreads); };

    // Without this the library would read (and drop) the body of a request
    // that is too large, and takes "-5" for a huge length: the answer waited
    // for the read timeout.
    const std::size_t maxBodyBytes = limits.maxBodyBytes;
    server.set_pre_routing_handler([maxBodyBytes](
                                       const httplib::Request &request, httplib::Response &response) {
        const std::optional<int> status = contentLengthStatus(request.headers, maxBodyBytes);
        if (!status)
            return httplib::Server::HandlerResponse::Unhandled;
        writeError(response, *status, *status == 413 ? "request body too large" : "invalid Content-Length");
        // HttpServer marks the request itself so that the library writes this header.
        if (request.get_header_value("Connection") != "close")
            response.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
    });
}

HttpServer::HttpServer(const ConnectionLimits &limits)
    : _limits(limits)
{
    applyConnectionLimits(*this, limits);
    new_task_queue = [this] {
        auto *pool = new WorkerPool(_limits.initialThreads, _limits.maximumThreads);
        // The library deletes the pool after joining its threads, when no
        // connection is served any more.
        _pool = pool;
        return pool;
    };
}

int HttpServer::bindWithBacklog(const std::string &host, int port)
{
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    // Listening again on a listening socket only changes its backlog.
    if (bound >= 0 && ::listen(svr_sock_, _limits.listenBacklog) != 0)
        return -1;
    return bound;
}

bool HttpServer::waitForRequest(socket_t sock) const
{
    const auto deadline = std::chrono::steady_clock::now() + _limits.keepAliveTimeout;
    const int slice = static_cast<int>(_limits.idleCheck.count());
    for (;;) {
        if (svr_sock_ == INVALID_SOCKET)
            return false;
        pollfd descriptor { sock, POLLIN, 0 };
        const int ready = ::poll(&descriptor, 1, slice);
        if (ready > 0)
            return true; // a request, or the peer closed: process_request() sees which
        if (ready < 0 && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        const WorkerPool *pool = _pool.load();
        if (pool && pool->starved())
            return false;
    }
}

void HttpServer::preferGzip(httplib::Request &request)
{
    // Answers go out gzip-compressed, never with brotli: the library runs
    // brotli at its slowest setting, which took several times longer than
    // the rest of a request (an inbox page: milliseconds of brotli against a
    // fraction of one for gzip), and the client reads gzip as well.
    const std::string accepted = request.get_header_value("Accept-Encoding");
    if (accepted.find("br") == std::string::npos)
        return;
    request.headers.erase("Accept-Encoding");
    if (accepted.find("gzip") != std::string::npos)
        request.set_header("Accept-Encoding", "gzip");
}

bool HttpServer::process_and_close_socket(socket_t sock)
{
    bool served = false;
    for (std::size_t remaining = keep_alive_max_count_; remaining > 0 && waitForRequest(sock); --remaining) {
        bool peerClosing = false;
        bool refused = false;
        served = httplib::detail::process_client_socket(sock, read_timeout_sec_, read_timeout_usec_,
            write_timeout_sec_, write_timeout_usec_, [&](httplib::Stream &stream) {
                return process_request(stream, remaining == 1, peerClosing, [&](httplib::Request &request) {
                    preferGzip(request);
                    refused = contentLengthStatus(request.headers, payload_max_length_).has_value();
                    if (refused) {
                        // Makes the library answer with "Connection: close".
                        request.headers.erase("Connection");
                        request.set_header("Connection", "close");
                    }
                });
            });
        if (!served || peerClosing || refused)
            break;
    }
    ::shutdown(sock, SHUT_RDWR);
    httplib::detail::close_socket(sock);
    return served;
}

} // namespace ondrel::service
