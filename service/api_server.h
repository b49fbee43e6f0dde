#pragma once

#include "auth_service.h"
#include "http_api.h"
#include "http_server.h"

#include <memory>
#include <optional>
#include <string>

namespace ondrel::service {

struct TlsFiles
{
    std::string certificate; // PEM
    std::string privateKey; // PEM
};

// The HTTP(S) server with the service's routes. Routes are added to router()
// before bind(); run() serves until stop(), each connection on a thread of a
// WorkerPool (see HttpServer for how connections are kept and closed).
class ApiServer
{
public:
    // Throws std::runtime_error when the TLS files cannot be loaded.
    explicit ApiServer(AuthService &auth, const std::optional<TlsFiles> &tls = std::nullopt,
        const ConnectionLimits &limits = {});
    ~ApiServer();
    ApiServer(const ApiServer &) = delete;
    ApiServer &operator=(const ApiServer &) = delete;

    Router &router() { return _router; }
    bool usesTls() const { return _tls; }

    // Installs the routes and binds; port 0 picks a free port. Returns the port.
    // Throws std::runtime_error when the address cannot be bound.
    int bind(const std::string &host, int port);
    // Blocks while serving. Returns false when the server could not run.
    bool run();
    // Safe from any thread, also before run().
    void stop();

    // "http://127.0.0.1:8080", with brackets around an IPv6 address.
    std::string baseUrl(const std::string &host, int port) const;

private:
    Router _router;
    std::unique_ptr<httplib::Server> _server;
    HttpServer *_http = nullptr; // _server when it serves plain HTTP
    bool _tls = false;
};

// The whole program: parses the arguments, opens the database, seeds, serves
// until SIGINT or SIGTERM. Returns the exit code (0 after a clean stop,
// 2 for bad arguments, 1 for other failures).
int serviceMain(int argc, char **argv);

} // namespace ondrel::service
