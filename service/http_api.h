#pragma once

#include "auth_service.h"
#include "request_gate.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ondrel::service {

using Json = nlohmann::ordered_json;

// What a route answers. JSON by default; `rawBody` with its own content type
// for downloads.
struct Reply
{
    int status = 200;
    Json body = Json::object();
    std::optional<std::string> rawBody;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
};

// A request body that must be a JSON object. Member checks throw ApiError 400
// with a text that names the member.
class JsonBody
{
public:
    static JsonBody parse(const std::string &text);

    const Json &json() const { return _json; }
    // A present, non-empty string.
    std::string requiredString(const char *name) const;
    // Nothing when absent or null; a string otherwise.
    std::optional<std::string> optionalString(const char *name) const;

private:
    explicit JsonBody(Json json)
        : _json(std::move(json))
    {
    }
    Json _json;
};

struct RequestContext
{
    const httplib::Request &request;
    // Set before the handler runs on every route that needs a signed-in user.
    std::optional<AuthenticatedUser> user;
    // The groups of the route's pattern, each percent-decoded on its own.
    std::vector<std::string> parameters;

    const AuthenticatedUser &signedInUser() const;
    JsonBody jsonBody() const { return JsonBody::parse(request.body); }
    // The n-th group (from 1) of the route's pattern.
    std::string pathParameter(std::size_t index) const;
    // A query parameter; nothing when it is absent.
    std::optional<std::string> queryParameter(const char *name) const;
};

enum class HttpMethod
{
    Get,
    Post,
    Put,
    Patch,
    Delete
};
enum class Access
{
    Public,
    SignedIn
};

// `pattern` is a regular expression over the whole path as the client sent it,
// before percent-decoding, so that an identifier holding an encoded "/" (%2F)
// stays one segment. Write each identifier as a group of one segment,
// "([^/]+)"; the handler gets the group decoded.
struct Route
{
    HttpMethod method;
    std::string pattern;
    Access access;
    std::function<Reply(RequestContext &)> handler;
};

// The path of a request as sent, without the query; percent escapes kept.
std::string rawPath(const httplib::Request &request);

// Decodes %XX escapes ("+" stays "+"). Nothing for a malformed escape.
std::optional<std::string> percentDecode(std::string_view text);

// The token of an "Authorization: Bearer <token>" header; empty when there is
// no such header.
std::string bearerToken(const httplib::Request &request);

// The check every protected route runs: the user the request's bearer token
// belongs to, or ApiError 401 "unauthorized".
AuthenticatedUser requireSignedIn(AuthService &auth, const httplib::Request &request);

// Turns routes into server handlers. Every failure leaves as {"error": text}
// with content type application/json: ApiError with its status (and
// "Retry-After" for 429), an unknown path as 404 "not found", anything else as
// 500 without internals.
class Router
{
public:
    explicit Router(AuthService &auth)
        : _auth(auth)
        , _gate(2 * std::max(2u, std::thread::hardware_concurrency()))
    {
    }

    // Routes are added before install(); adding later throws std::logic_error.
    void add(Route route);
    void add(std::vector<Route> routes);
    const std::vector<Route> &routes() const { return _routes; }

    // Registers every route on `server`, which refers to this router from then
    // on: the router must outlive it. Once per router.
    void install(httplib::Server &server) const;

    // Runs one route for a request whose path it matches; public for tests
    // that skip the network.
    void dispatch(const Route &route, const httplib::Request &request, httplib::Response &response) const;

private:
    // Finds the route for the request's method and raw path, or answers 404.
    void route(HttpMethod method, const httplib::Request &request, httplib::Response &response) const;
    void run(const Route &route, const std::regex &pattern, const httplib::Request &request,
        httplib::Response &response) const;

    AuthService &_auth;
    std::vector<Route> _routes;
    std::vector<std::regex> _patterns; // compiled, same order as _routes
    mutable bool _installed = false;
    // Handlers of requests that came over the network run behind it, two per
    // core: more queue on each other and the database; fewer leave the cores
    // idle while a handler's thread waits to be scheduled.
    mutable RequestGate _gate;
};

void writeError(httplib::Response &response, int status, const std::string &message);

} // namespace ondrel::service
