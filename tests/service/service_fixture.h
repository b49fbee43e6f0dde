#pragma once

// A local service in the test process: a database in a temporary directory, a
// clock the test moves, a mailbox that keeps the codes, the mail store (whose
// background work the test runs itself), and the HTTP server on a free loopback
// port served from a background thread.

#include "api_server.h"
#include "auth_service.h"
#include "database.h"
#include "mail_routes.h"
#include "mail_store.h"
#include "migrations.h"

#include <QString>
#include <QTemporaryDir>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace ondrel::service::testing {

using Json = nlohmann::ordered_json;

// Starts at a fixed time that is not on a 30-second boundary.
class FakeClock
{
public:
    static constexpr std::int64_t kStart = 1'700'000'012;

    Clock clock() const
    {
        auto seconds = _seconds;
        return [seconds] {
            return std::chrono::system_clock::time_point(std::chrono::seconds(seconds->load()));
        };
    }
    std::int64_t now() const { return _seconds->load(); }
    void advance(std::chrono::seconds by) { *_seconds += by.count(); }

private:
    std::shared_ptr<std::atomic<std::int64_t>> _seconds = std::make_shared<std::atomic<std::int64_t>>(kStart);
};

class Mailbox
{
public:
    LoginCodeMailbox sink()
    {
        return [this](const std::string &email, const std::string &code) {
            std::lock_guard lock(_mutex);
            _codes[email] = code;
            ++_count;
        };
    }
    std::optional<std::string> lastCodeFor(const std::string &email) const
    {
        std::lock_guard lock(_mutex);
        const auto it = _codes.find(email);
        return it == _codes.end() ? std::nullopt : std::optional(it->second);
    }
    int count() const
    {
        std::lock_guard lock(_mutex);
        return _count;
    }

private:
    mutable std::mutex _mutex;
    std::map<std::string, std::string> _codes;
    int _count = 0;
};

struct HttpAnswer
{
    int status = 0; // 0: no answer at all
    Json body; // discarded when the body is not JSON
    std::string rawBody;
    std::string contentType;
    std::optional<std::string> retryAfter;

    std::string error() const
    {
        return body.is_object() && body.contains("error") && body["error"].is_string()
            ? body["error"].get<std::string>()
            : std::string("<no error>");
    }
};

// Settings that keep the tests fast: few PBKDF2 iterations. Everything else is
// the production default.
inline AuthSettings fastSettings()
{
    AuthSettings settings;
    settings.passwordIterations = 1000;
    return settings;
}

class ServiceFixture
{
public:
    explicit ServiceFixture(
        AuthSettings settings = fastSettings(), MailSettings mailSettings = {}, ConnectionLimits limits = {})
        : database(directory.filePath(QStringLiteral("service.sqlite3")).toStdString(), serviceMigrations())
        , auth(database, settings, clock.clock(), mailbox.sink())
        , mail(database, clock.clock(), mailSettings)
        , server(auth, std::nullopt, limits)
    {
        server.router().add(mailRoutes(mail));
        port = server.bind("127.0.0.1", 0);
        thread = std::thread([this] { server.run(); });
    }
    ~ServiceFixture()
    {
        server.stop();
        thread.join();
    }
    ServiceFixture(const ServiceFixture &) = delete;
    ServiceFixture &operator=(const ServiceFixture &) = delete;

    HttpAnswer post(const std::string &path, const Json &body) { return postRaw(path, body.dump()); }

    HttpAnswer postRaw(const std::string &path, const std::string &body)
    {
        httplib::Client client("127.0.0.1", port);
        return convert(client.Post(path.c_str(), body, "application/json"));
    }

    HttpAnswer get(const std::string &path, std::optional<std::string> authorization = std::nullopt)
    {
        httplib::Client client("127.0.0.1", port);
        httplib::Headers headers;
        if (authorization)
            headers.emplace("Authorization", *authorization);
        return convert(client.Get(path.c_str(), headers));
    }

    // Any method; the path is sent exactly as given (no further encoding), with
    // "Authorization: Bearer <token>" when a token is given.
    HttpAnswer call(const std::string &method, const std::string &path, const std::string &token = {},
        const std::optional<std::string> &body = std::nullopt)
    {
        httplib::Client client("127.0.0.1", port);
        client.set_url_encode(false);
        httplib::Request request;
        request.method = method;
        request.path = path;
        if (!token.empty())
            request.headers.emplace("Authorization", "Bearer " + token);
        if (body) {
            request.body = *body;
            request.headers.emplace("Content-Type", "application/json");
        }
        return convert(client.send(request));
    }

    // A new account with a password, signed in; returns its user id and token.
    std::pair<std::int64_t, std::string> signIn(const std::string &email)
    {
        const Account account = auth.createAccount(email, std::string_view("test password"), std::nullopt);
        return { account.id, auth.loginPassword(email, "test password", "").token };
    }

    static HttpAnswer convert(const httplib::Result &result)
    {
        HttpAnswer answer;
        if (!result)
            return answer;
        answer.status = result->status;
        answer.rawBody = result->body;
        answer.body = Json::parse(result->body, nullptr, false);
        answer.contentType = result->get_header_value("Content-Type");
        if (result->has_header("Retry-After"))
            answer.retryAfter = result->get_header_value("Retry-After");
        return answer;
    }

    QTemporaryDir directory;
    FakeClock clock;
    Mailbox mailbox;
    Database database;
    AuthService auth;
    MailStore mail;
    ApiServer server;
    int port = 0;
    std::thread thread;
};

} // namespace ondrel::service::testing
