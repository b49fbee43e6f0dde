/*
 * Turns HTTP requests into calls of route handlers, and their results or exceptions into answers.
 * A network request enters through a handler registered by install(), takes a pass from the gate,
 * is matched by route() on method and raw path, and ends in run(), which decodes the path groups,
 * checks sign-in and writes the reply. dispatch() goes straight to run(), without gate or search.
 * Routes and compiled patterns share indexes in two vectors, so add() fills both and must come
 * before install(). The body, user and path helpers throw ApiError and rely on run() to answer it.
 */
#include "http_api.h"

#include "api_error.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace ondrel::service {

namespace {

    std::string dumpJson(const Json &json)
    {
        // Compact output with non-ASCII text left as it is. The replace handler swaps invalid
        // UTF-8 for a replacement character; the default handler would throw, and one bad byte in
        // a stored text would cost the whole answer.
        return json.dump(-1, ' ', false, Json::error_handler_t::replace);
    }

    void writeReply(httplib::Response &response, const Reply &reply)
    {
        response.status = reply.status;
        for (const auto &[name, value] : reply.headers)
            response.set_header(name, value);
        // Presence decides, not length: an empty rawBody still goes out as a download with its own
        // content type. For JSON answers contentType is ignored.
        if (reply.rawBody)
            response.set_content(*reply.rawBody, reply.contentType.c_str());
        else
            response.set_content(dumpJson(reply.body), "application/json");
    }

    const char *defaultErrorText(int status)
    {
        switch (status) {
        case 400:
            return "bad request";
        case 404:
            return errors::kNotFound;
        case 405:
            return "method not allowed";
        case 413:
            return "request body too large";
        case 414:
            return "request line too long";
        case 416:
            return "range not satisfiable";
        default:
            return status >= 500 ? errors::kInternal : "request failed";
        }
    }

} // namespace

JsonBody JsonBody::parse(const std::string &text)
{
    // With exceptions switched off, bad syntax gives a discarded value. A thrown parse error would
    // reach run() as a plain std::exception and be answered with 500 instead of 400.
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded())
        throw ApiError(400, "invalid JSON body");
    if (!json.is_object())
        throw ApiError(400, "request body must be a JSON object");
    return JsonBody(std::move(json));
}

std::string JsonBody::requiredString(const char *name) const
{
    const auto it = _json.find(name);
    // Absent, null and empty all give the same "is required" text, while another type gets "must
    // be a string". A string of blanks passes.
    if (it == _json.end() || it->is_null())
        throw ApiError(400, std::string(name) + " is required");
    if (!it->is_string())
        throw ApiError(400, std::string(name) + " must be a string");
    std::string value = it->get<std::string>();
    if (value.empty())
        throw ApiError(400, std::string(name) + " is required");
    return value;
}

std::optional<std::string> JsonBody::optionalString(const char *name) const
{
    const auto it = _json.find(name);
    if (it == _json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw ApiError(400, std::string(name) + " must be a string");
    // Unlike requiredString(), an empty string is returned as a value, so a caller can tell "set
    // to empty" from "not given".
    return it->get<std::string>();
}

const AuthenticatedUser &RequestContext::signedInUser() const
{
    // On a public route run() leaves the user unset, so a handler that calls this there answers
    // 401.
    if (!user)
        throw ApiError(401, errors::kUnauthorized);
    return *user;
}

std::string RequestContext::pathParameter(std::size_t index) const
{
    // Index 0 would be the whole match in regex terms, which is not stored here. Group 1 is
    // parameters[0].
    if (index == 0 || index > parameters.size())
        throw ApiError(404, errors::kNotFound);
    return parameters[index - 1];
}

std::optional<std::string> RequestContext::queryParameter(const char *name) const
{
    if (!request.has_param(name))
        return std::nullopt;
    return request.get_param_value(name);
}

std::string rawPath(const httplib::Request &request)
{
    // The library keeps the request target as sent; its `path` is decoded.
    const std::string &target = request.target.empty() ? request.path : request.target;
    // Without a "?" find() gives npos and the whole target is kept; "/a%2Fb?x=1" becomes "/a%2Fb".
    return target.substr(0, target.find('?'));
}

std::optional<std::string> percentDecode(std::string_view text)
{
    const auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must exist: "%4" has size 2, so 0 + 2 >= 2 refuses it, while "%41" passes
        // and gives 4 * 16 + 1 = 65, "A".
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        // Skips the two digits; the loop's own increment skips the "%". Decoded text is not
        // scanned again, so "%2541" becomes "%41".
        i += 2;
    }
    return out;
}

std::string bearerToken(const httplib::Request &request)
{
    if (!request.has_header("Authorization"))
        return {};
    const std::string value = request.get_header_value("Authorization");
    constexpr std::string_view scheme = "bearer";
    // Ensures that value[scheme.size()] below exists; a bare "Bearer" ends here.
    if (value.size() <= scheme.size())
        return {};
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        // The scheme is compared without regard to case. The cast matters because tolower() is
        // undefined for negative char values.
        if (std::tolower(static_cast<unsigned char>(value[i])) != scheme[i])
            return {};
    }
    // The blank must follow directly, so "Bearerabc" is no token. Further blanks on either side
    // are trimmed: "Bearer  abc " gives "abc".
    if (value[scheme.size()] != ' ')
        return {};
    std::size_t start = scheme.size();
    while (start < value.size() && value[start] == ' ')
        ++start;
    std::size_t end = value.size();
    while (end > start && value[end - 1] == ' ')
        --end;
    return value.substr(start, end - start);
}

AuthenticatedUser requireSignedIn(AuthService &auth, const httplib::Request &request)
{
    // A missing or malformed header arrives here as an empty token, so refusing it is left to
    // authenticate().
    return auth.authenticate(bearerToken(request));
}

void writeError(httplib::Response &response, int status, const std::string &message)
{
    response.status = status;
    response.set_content(dumpJson(Json { { "error", message } }), "application/json");
}

void Router::add(Route route)
{
    if (_installed)
        throw std::logic_error("routes must be added before the router is installed");
    // Compiled before the route is moved from, since the move may empty its pattern. An invalid
    // expression throws here, before _routes has changed.
    _patterns.emplace_back(route.pattern);
    _routes.push_back(std::move(route));
}

void Router::add(std::vector<Route> routes)
{
    for (auto &route : routes)
        add(std::move(route));
}

void Router::dispatch(const Route &route, const httplib::Request &request, httplib::Response &response) const
{
    // Compiles the pattern anew because the route given need not be one that was added. If the
    // path does not match, run() still calls the handler, with no parameters.
    run(route, std::regex(route.pattern), request, response);
}

void Router::route(HttpMethod method, const httplib::Request &request, httplib::Response &response) const
{
    const std::string path = rawPath(request);
    // The first match in the order of adding wins, so a specific pattern must be added before a
    // broader one. A known path with another method ends in the 404 below.
    for (std::size_t i = 0; i < _routes.size(); ++i) {
        if (_routes[i].method == method && std::regex_match(path, _patterns[i])) {
            run(_routes[i], _patterns[i], request, response);
            return;
        }
    }
    writeError(response, 404, errors::kNotFound);
}

void Router::run(const Route &route, const std::regex &pattern, const httplib::Request &request,
    httplib::Response &response) const
{
    try {
        RequestContext context { request, std::nullopt, {} };
        const std::string path = rawPath(request);
        std::smatch groups;
        // Matched again because route() keeps no groups. Group 0, the whole path, is skipped; a
        // group that took no part is stored as an empty string, which keeps later indexes right.
        if (std::regex_match(path, groups, pattern)) {
            for (std::size_t i = 1; i < groups.size(); ++i) {
                auto decoded = percentDecode(groups[i].str());
                // A malformed escape names nothing this service has.
                if (!decoded)
                    throw ApiError(404, errors::kNotFound);
                context.parameters.push_back(std::move(*decoded));
            }
        }
        // Sign-in is checked after decoding, so a malformed escape answers 404 even without a
        // token, and before the handler, which can then rely on the user.
        if (route.access == Access::SignedIn)
            context.user = requireSignedIn(_auth, request);
        writeReply(response, route.handler(context));
    } catch (const ApiError &error) {
        writeError(response, error.status(), error.what());
        if (error.retryAfterSeconds())
            response.set_header("Retry-After", std::to_string(*error.retryAfterSeconds()));
    } catch (const std::exception &error) {
        // The details stay in the service's console, never in the answer.
        std::fprintf(
            stderr, "Request %s %s failed: %s\n", request.method.c_str(), request.path.c_str(), error.what());
        writeError(response, 500, errors::kInternal);
    }
}

void Router::install(httplib::Server &server) const
{
    if (_installed)
        throw std::logic_error("a router is installed once");
    _installed = true;
    // The library matches its patterns against the decoded path, where "%2F"
    // has already become "/". So every request goes to one handler per method
    // that matches the routes against the path as sent.
    const auto handlerFor = [this](HttpMethod method) {
        return [this, method](const httplib::Request &request, httplib::Response &response) {
            // Held until route() returns, so the pass covers the sign-in check, the handler and
            // the writing of the reply into the response object.
            const RequestGate::Pass pass(_gate);
            route(method, request, response);
        };
    };
    // [\s\S] also matches line breaks, which "." does not; a decoded path may contain them.
    const std::string anyPath = R"([\s\S]*)";
    server.Get(anyPath, handlerFor(HttpMethod::Get));
    server.Post(anyPath, handlerFor(HttpMethod::Post));
    server.Put(anyPath, handlerFor(HttpMethod::Put));
    server.Patch(anyPath, handlerFor(HttpMethod::Patch));
    server.Delete(anyPath, handlerFor(HttpMethod::Delete));

    // The library calls this for every answer with a status of 400 or more;
    // answers that already carry a body are left alone.
    server.set_error_handler([](const httplib::Request &, httplib::Response &response) {
        if (response.body.empty())
            writeError(response, response.status, defaultErrorText(response.status));
    });
    // run() answers whatever derives from std::exception itself; this catches other thrown types
    // and failures outside its try block.
    server.set_exception_handler([](const httplib::Request &, httplib::Response &response,
                                     std::exception_ptr) { writeError(response, 500, errors::kInternal); });
    server.set_default_headers({ { "Cache-Control", "no-store" } });
}

} // namespace ondrel::service
