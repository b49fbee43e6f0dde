/*
 * Runs the mail service as one process, from the command line to a clean stop. serviceMain()
 * builds the database, the auth and mail services, the server and the worker in that order; later
 * objects hold references to earlier ones, so the reverse order of destruction matters too.
 * ApiServer keeps plain HTTP and TLS behind one server pointer. Its calls must come in order:
 * routes go into the router, bind() installs them, then run() blocks until stop() is called.
 */
#include "api_server.h"

#include "auth_routes.h"
#include "console.h"
#include "database.h"
#include "demo_seed.h"
#include "mail_routes.h"
#include "mail_store.h"
#include "mail_worker.h"
#include "migrations.h"
#include "options.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pthread.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace ondrel::service {

namespace {

    // A private directory for a database that lives only as long as the process.
    class TemporaryDirectory
    {
    public:
        TemporaryDirectory()
        {
            // mkdtemp() replaces the six X characters in place, so it needs a writable string,
            // which afterwards holds the real path.
            std::string pattern = (std::filesystem::temp_directory_path() / "ondrel-service-XXXXXX").string();
            if (!::mkdtemp(pattern.data()))
                throw std::runtime_error("cannot create a temporary directory for the database");
            _path = pattern;
        }
        ~TemporaryDirectory()
        {
            // With an error_code, a failed removal is reported there instead of being thrown out
            // of the destructor.
            std::error_code ignored;
            std::filesystem::remove_all(_path, ignored);
        }
        TemporaryDirectory(const TemporaryDirectory &) = delete;
        TemporaryDirectory &operator=(const TemporaryDirectory &) = delete;

        const std::filesystem::path &path() const { return _path; }

    private:
        std::filesystem::path _path;
    };

} // namespace

ApiServer::ApiServer(AuthService &auth, const std::optional<TlsFiles> &tls, const ConnectionLimits &limits)
    : _router(auth)
{
    if (tls) {
        auto server = std::make_unique<httplib::SSLServer>(tls->certificate.c_str(), tls->privateKey.c_str());
        // The constructor does not throw for an unreadable or mismatched file, so the result has
        // to be asked for here.
        if (!server->is_valid())
            throw std::runtime_error("cannot load the TLS certificate or key");
        // The library serves TLS connections in its own loop: the limits
        // apply, but idle connections keep their threads until they time out.
        applyConnectionLimits(*server, limits);
        _server = std::move(server);
        _tls = true;
    } else {
        auto server = std::make_unique<HttpServer>(limits);
        // Stays null in TLS mode, which is how bind() tells the two servers apart. It only borrows
        // the object; _server owns it.
        _http = server.get();
        _server = std::move(server);
    }
    _router.add(authRoutes(auth));
}

ApiServer::~ApiServer()
{
    stop();
}

int ApiServer::bind(const std::string &host, int port)
{
    _router.install(*_server);
    int bound = -1;
    // The library's bind_to_port() answers just yes or no, so the requested port is returned in
    // its place: 8443 gives 8443 or -1, while port 0 gives the port that was picked.
    if (_http)
        bound = _http->bindWithBacklog(host, port);
    else
        bound = port == 0 ? _server->bind_to_any_port(host) : (_server->bind_to_port(host, port) ? port : -1);
    if (bound < 0)
        throw std::runtime_error("cannot listen on " + host + " port " + std::to_string(port));
    return bound;
}

bool ApiServer::run()
{
    return _server->listen_after_bind();
}

void ApiServer::stop()
{
    _server->stop();
}

std::string ApiServer::baseUrl(const std::string &host, int port) const
{
    const bool ipv6 = host.find(':') != std::string::npos;
    return std::string(_tls ? "https" : "http") + "://" + (ipv6 ? "[" + host + "]" : host) + ":"
        + std::to_string(port);
}

int serviceMain(int argc, char **argv)
{
    const std::string program
        = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "ondrel_service";
    // With argc 0 both ends of the range are argv, which gives an empty list instead of a range
    // that starts past its end.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParsedCommandLine parsed = parseCommandLine(arguments, processEnvironment());
    if (!parsed.options) {
        std::fprintf(
            stderr, "%s: %s\nTry \"%s --help\".\n", program.c_str(), parsed.error.c_str(), program.c_str());
        return 2;
    }
    const ServiceOptions &options = *parsed.options;
    if (options.showHelp) {
        std::fputs(usageText(program).c_str(), stdout);
        return 0;
    }

    // SIGINT and SIGTERM are taken by a waiting thread instead of a handler, so
    // stopping the server happens in ordinary code. The mask is set before any
    // other thread starts, so every thread inherits it.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed would otherwise end the process; now the write
    // just fails.
    std::signal(SIGPIPE, SIG_IGN);

    const LineSink print = stdoutLineSink();
    try {
        // Declared before the database so that it is destroyed after it, when the files are no
        // longer in use.
        std::optional<TemporaryDirectory> temporary;
        std::string databasePath;
        if (options.databasePath) {
            databasePath = *options.databasePath;
        } else {
            temporary.emplace();
            databasePath = (temporary->path() / "service.sqlite3").string();
        }
        Database database(databasePath, serviceMigrations());

        AuthSettings settings;
        settings.tokenLifetime = options.tokenLifetime;
        // The console is this service's only mailbox: printing the code is how it is "sent".
        AuthService auth(
            database, settings, systemClock(), [&print](const std::string &email, const std::string &code) {
                print("Login code for " + email + ": " + code);
            });
        MailSettings mailSettings;
        mailSettings.transitionDelay = options.transitionDelay;
        MailStore mail(database, systemClock(), mailSettings);
        if (options.seedDemo) {
            seedDemoAccounts(auth, options.demo, print);
            seedDemoAccountMail(database, auth, options.demo,
                options.largeDemoMail ? DemoMailSize::Large : DemoMailSize::Demo, mail.now(), print);
        }

        std::optional<TlsFiles> tls;
        if (options.tlsCertificate)
            tls = TlsFiles { *options.tlsCertificate, *options.tlsKey };
        ApiServer server(auth, tls);
        server.router().add(mailRoutes(mail));
        // Binding comes before the worker starts and the address is printed, so the printed port
        // is the real one even for port 0.
        const int port = server.bind(options.host, options.port);

        // The tick is a quarter of the transition delay, held between 20 and 250 ms: a delay of 40
        // ms gives 20, 400 ms gives 100 and 2 s gives 250.
        MailWorkerSettings workerSettings;
        // Look for due work often enough that short delays (in tests) stay short.
        workerSettings.tick = std::clamp(
            options.transitionDelay / 4, std::chrono::milliseconds(20), std::chrono::milliseconds(250));
        workerSettings.newMailInterval = options.newMail
            ? std::chrono::duration_cast<std::chrono::milliseconds>(options.newMailEvery)
            : std::chrono::milliseconds(0);
        MailWorker worker(mail, workerSettings);
        print("Listening on " + server.baseUrl(options.host, port));

        // sigwait() relies on the signals being blocked in every thread. The lambda uses server
        // and stopSignals by reference, so the thread must be joined before they go away.
        std::thread signalWaiter([&] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            server.stop();
        });
        const bool served = server.run();
        // Wakes the waiter when the server ended without a signal.
        pthread_kill(signalWaiter.native_handle(), SIGTERM);
        signalWaiter.join();
        worker.stop();
        if (!served) {
            std::fprintf(stderr, "%s: the server stopped unexpectedly\n", program.c_str());
            return 1;
        }
        return 0;
    } catch (const std::exception &error) {
        // Failures in opening, seeding, loading TLS files or binding end here. Unwinding has
        // already destroyed the objects above, including the temporary directory.
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.what());
        return 1;
    }
}

} // namespace ondrel::service
