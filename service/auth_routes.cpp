/*
 * Translates between JSON bodies and AuthService for the sign-in endpoints. Each handler that
 * takes a body reads its fields before calling the service, so a body error comes up before a code
 * is sent or an attempt is counted. Refused sign-ins leave the service as exceptions, which is why
 * the handlers have no error branches. The routes hold auth by reference, so it must outlive them.
 */
#include "auth_routes.h"

#include <ctime>

namespace ondrel::service {

namespace {

    Reply sessionReply(const Session &session)
    {
        Reply reply;
        reply.body = Json { { "token", session.token },
            { "session", Json { { "email", session.email }, { "expires_at", isoUtc(session.expiresAt) } } } };
        return reply;
    }

    // Every sign-in body may name the interface language; this service has no
    // localized texts, but a wrongly typed member is still an error.
    void checkLocale(const JsonBody &body)
    {
        (void)body.optionalString("locale");
    }

} // namespace

std::string isoUtc(std::int64_t unixSeconds)
{
    const std::time_t time = static_cast<std::time_t>(unixSeconds);
    std::tm parts {};
    // gmtime_r() fills the local struct, where gmtime() would share one buffer between request
    // threads. For example, 1714564800 becomes "2024-05-01T12:00:00Z".
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::vector<Route> authRoutes(AuthService &auth)
{
    return {
        { HttpMethod::Post, "/v1/auth/login-password", Access::Public,
            [&auth](RequestContext &context) {
                const JsonBody body = context.jsonBody();
                const std::string email = body.requiredString("email");
                const std::string password = body.requiredString("password");
                // A missing code becomes an empty string, which the service takes as "not given"
                // and answers differently from a wrong code.
                const std::string totpCode = body.optionalString("totp_code").value_or(std::string());
                checkLocale(body);
                return sessionReply(auth.loginPassword(email, password, totpCode));
            } },
        { HttpMethod::Post, "/v1/auth/request-code", Access::Public,
            [&auth](RequestContext &context) {
                const JsonBody body = context.jsonBody();
                const std::string email = body.requiredString("email");
                checkLocale(body);
                Reply reply;
                // This is a duration in seconds, unlike the session's expires_at, which is a point
                // in time.
                reply.body = Json { { "expires_in", auth.requestLoginCode(email) } };
                return reply;
            } },
        { HttpMethod::Post, "/v1/auth/verify-code", Access::Public,
            [&auth](RequestContext &context) {
                const JsonBody body = context.jsonBody();
                const std::string email = body.requiredString("email");
                const std::string code = body.requiredString("code");
                const std::string totpCode = body.optionalString("totp_code").value_or(std::string());
                checkLocale(body);
                return sessionReply(auth.verifyLoginCode(email, code, totpCode));
            } },
        { HttpMethod::Get, "/v1/auth/session", Access::SignedIn,
            [](RequestContext &context) {
                Reply reply;
                reply.body = Json { { "email", context.signedInUser().email } };
                return reply;
            } },
    };
}

} // namespace ondrel::service
