/*
 * Turns the arguments and environment into ServiceOptions, or into a message about the first
 * problem found. The loop in parseCommandLine checks ordinary options as they come but sets the
 * --demo-* values aside, because the --seed they depend on may follow later. After the loop come
 * the checks that involve several options, then the demo settings are filled from flag or
 * environment, and last they are normalised and checked if seeding was asked for. The demoFlags()
 * table ties each demo flag to its variable and its setting, and also tells the loop which demo
 * flags exist.
 */
#include "options.h"

#include "auth_service.h"
#include "crypto.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <map>

namespace ondrel::service {

namespace {

    template <typename Integer>
    std::optional<Integer> parseInteger(const std::string &text, Integer min, Integer max)
    {
        Integer value {};
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars stops at the first character that does not fit, so "80x" parses as 80 and is
        // refused by the end check. Numbers too large for the type come back as an error, and
        // leading spaces or a plus sign are not accepted.
        if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < min
            || value > max)
            return std::nullopt;
        return value;
    }

    // One row of the table: the variable to fall back on, and the function that stores the text in
    // its member of DemoSettings.
    struct DemoFlag
    {
        const char *environment;
        std::function<void(DemoSettings &, std::string)> apply;
    };

    const std::map<std::string, DemoFlag> &demoFlags()
    {
        static const std::map<std::string, DemoFlag> flags = {
            { "--demo-email",
                { "ONDREL_DEMO_EMAIL", [](DemoSettings &d, std::string v) { d.email = std::move(v); } } },
            { "--demo-password",
                { "ONDREL_DEMO_PASSWORD",
                    [](DemoSettings &d, std::string v) { d.password = std::move(v); } } },
            { "--demo-totp-email",
                { "ONDREL_DEMO_TOTP_EMAIL",
                    [](DemoSettings &d, std::string v) { d.totpEmail = std::move(v); } } },
            { "--demo-totp-password",
                { "ONDREL_DEMO_TOTP_PASSWORD",
                    [](DemoSettings &d, std::string v) { d.totpPassword = std::move(v); } } },
            { "--demo-totp-secret",
                { "ONDREL_DEMO_TOTP_SECRET",
                    [](DemoSettings &d, std::string v) { d.totpSecret = std::move(v); } } },
        };
        return flags;
    }

    // An empty first member marks failure; success returns the options with an empty message.
    ParsedCommandLine failure(std::string message)
    {
        return { std::nullopt, std::move(message) };
    }

} // namespace

EnvironmentReader processEnvironment()
{
    return [](const char *name) -> std::optional<std::string> {
        const char *value = std::getenv(name);
        // Only an unset variable gives nothing. One that is set but empty counts as a value, so an
        // empty password variable is refused when seeding.
        if (!value)
            return std::nullopt;
        // Copied at once, since a later change to the environment may invalidate the pointer from
        // getenv.
        return std::string(value);
    };
}

ParsedCommandLine parseCommandLine(
    const std::vector<std::string> &arguments, const EnvironmentReader &environment)
{
    ServiceOptions options;
    std::map<std::string, std::string> demoValues;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string flag = arguments[i];
        std::optional<std::string> inlineValue;
        // Splits at the first equals sign, so "--db=a=b" gives the flag "--db" and the value
        // "a=b". The value must be copied out before resize() cuts it off.
        if (const auto equals = flag.find('='); flag.rfind("--", 0) == 0 && equals != std::string::npos) {
            inlineValue = flag.substr(equals + 1);
            flag.resize(equals);
        }
        if (flag == "--help" || flag == "-h") {
            // Parsing goes on, so a wrong option elsewhere on the line still ends in a failure.
            options.showHelp = true;
            continue;
        }
        if (flag == "--no-new-mail") {
            if (inlineValue)
                return failure("--no-new-mail takes no value");
            options.newMail = false;
            continue;
        }
        // Taking the next argument moves i past it, so this must be called just once per option.
        // The argument is taken whatever it looks like: in "--db --help" the file name is
        // "--help".
        const auto value = [&]() -> std::optional<std::string> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < arguments.size())
                return arguments[++i];
            return std::nullopt;
        };
        // A new option that takes a value must be named here as well as in the chain below, whose
        // last branch treats what is left as a demo flag. Testing this before value() makes an
        // unknown last argument report as unknown, not as lacking a value.
        const bool known = flag == "--host" || flag == "--port" || flag == "--db" || flag == "--seed"
            || flag == "--tls-cert" || flag == "--tls-key" || flag == "--token-ttl"
            || flag == "--transition-delay-ms" || flag == "--new-mail-every" || demoFlags().count(flag) > 0;
        if (!known)
            return failure("unknown option " + flag);
        const auto given = value();
        if (!given)
            return failure(flag + " needs a value");

        if (flag == "--host") {
            if (given->empty())
                return failure("--host needs an address");
            options.host = *given;
        } else if (flag == "--port") {
            const auto port = parseInteger<int>(*given, 0, 65535);
            if (!port)
                return failure("--port needs a number from 0 to 65535");
            options.port = *port;
        } else if (flag == "--db") {
            if (given->empty())
                return failure("--db needs a file name");
            options.databasePath = *given;
        } else if (flag == "--seed") {
            if (*given != "demo" && *given != "large")
                return failure("--seed knows \"demo\" and \"large\"");
            // Both kinds turn seeding on. If --seed is repeated the last one wins, as
            // largeDemoMail is set either way.
            options.seedDemo = true;
            options.largeDemoMail = *given == "large";
        } else if (flag == "--tls-cert") {
            options.tlsCertificate = *given;
        } else if (flag == "--tls-key") {
            options.tlsKey = *given;
        } else if (flag == "--token-ttl") {
            // The upper bound works out to 315360000, ten years of 365 days, and must match the
            // number in the message.
            const auto seconds = parseInteger<long long>(*given, 1, 10LL * 365 * 24 * 3600);
            if (!seconds)
                return failure("--token-ttl needs a number of seconds from 1 to 315360000");
            options.tokenLifetime = std::chrono::seconds(*seconds);
        } else if (flag == "--transition-delay-ms") {
            const auto milliseconds = parseInteger<long long>(*given, 0, 600000);
            if (!milliseconds)
                return failure("--transition-delay-ms needs a number from 0 to 600000");
            options.transitionDelay = std::chrono::milliseconds(*milliseconds);
        } else if (flag == "--new-mail-every") {
            const auto seconds = parseInteger<long long>(*given, 1, 86400);
            if (!seconds)
                return failure("--new-mail-every needs a number of seconds from 1 to 86400");
            options.newMailEvery = std::chrono::seconds(*seconds);
        } else {
            // Kept by flag name, so a repeated flag keeps its last value.
            demoValues[flag] = *given;
        }
    }

    // Differing answers mean that just one of the two was given; both or neither pass.
    if (options.tlsCertificate.has_value() != options.tlsKey.has_value())
        return failure("--tls-cert and --tls-key go together");
    // Only flags count here; demo variables in the environment without --seed are no error. The
    // map is sorted, so with --demo-password and --demo-email given, the message names
    // --demo-email.
    if (!demoValues.empty() && !options.seedDemo)
        return failure(demoValues.begin()->first + " needs --seed demo or --seed large");

    // A flag beats its environment variable, and with neither the default in DemoSettings stays.
    // An empty reader is allowed and skips the environment.
    for (const auto &[flag, demoFlag] : demoFlags()) {
        std::optional<std::string> setting;
        if (const auto it = demoValues.find(flag); it != demoValues.end())
            setting = it->second;
        else if (environment)
            setting = environment(demoFlag.environment);
        if (setting)
            demoFlag.apply(options.demo, *setting);
    }

    if (options.seedDemo) {
        DemoSettings &demo = options.demo;
        // Normalised before the comparison below, so two spellings that normalise to the same
        // address count as one account.
        demo.email = AuthService::normalizeEmail(demo.email);
        demo.totpEmail = AuthService::normalizeEmail(demo.totpEmail);
        if (!AuthService::isPlausibleEmail(demo.email) || !AuthService::isPlausibleEmail(demo.totpEmail))
            return failure("the demo addresses must be e-mail addresses");
        if (demo.email == demo.totpEmail)
            return failure("the two demo accounts need different addresses");
        // A missing password is fine; only one that is given but empty is refused.
        if ((demo.password && demo.password->empty()) || (demo.totpPassword && demo.totpPassword->empty()))
            return failure("a demo password must not be empty");
        if (demo.totpSecret) {
            const auto secret = crypto::base32Decode(*demo.totpSecret);
            if (!secret || secret->empty())
                return failure("the demo authenticator secret must be base32 text");
            // Decoding and encoding again leaves one uniform spelling of the secret.
            demo.totpSecret = crypto::base32Encode(*secret);
        }
    }
    return { options, {} };
}

std::string usageText(const std::string &programName)
{
    // Defaults and limits are typed out by hand here, so a change to an option has to be repeated
    // in this text. The raw string keeps its line breaks and spacing exactly as printed.
    return "Usage: " + programName + R"( [options]

The local Ondrel service: sign-in and mail endpoints over HTTP(S) with an
SQLite store.

  --host ADDR              address to listen on (default 127.0.0.1)
  --port N                 port to listen on; 0 picks a free one (default 0)
  --db PATH                SQLite database file; without it a temporary
                           database is used and deleted at exit
  --seed demo              create the demo accounts if they are missing, with
                           about 2,400 demo messages in three mailboxes
  --seed large             the same with 50,000 demo messages
  --tls-cert FILE          serve HTTPS with this certificate (PEM) ...
  --tls-key FILE           ... and this private key (PEM)
  --token-ttl SECONDS      lifetime of a sign-in token (default 2592000, 30 days)
  --transition-delay-ms MS how long connecting a mailbox and sending a message
                           take (default 3000)
  --no-new-mail            no new mail arrives in the demo mailboxes
  --new-mail-every SECONDS new demo mail arrives about this often (default 45)
  --demo-email ADDR        demo account with a password
                           (env ONDREL_DEMO_EMAIL; default demo@ondrel.test)
  --demo-password PW       its password (env ONDREL_DEMO_PASSWORD; generated
                           and printed when the account is first created)
  --demo-totp-email ADDR   demo account that also needs an authenticator code
                           (env ONDREL_DEMO_TOTP_EMAIL; default demo-2fa@ondrel.test)
  --demo-totp-password PW  its password (env ONDREL_DEMO_TOTP_PASSWORD)
  --demo-totp-secret B32   its authenticator secret in base32
                           (env ONDREL_DEMO_TOTP_SECRET; generated when missing)
  --help                   show this text

The --demo-* flags need --seed. A password given for an existing demo
account replaces the stored one. Once listening, the service prints
"Listening on http://HOST:PORT" (or https). Login codes are printed as
"Login code for ADDR: CODE". SIGINT or SIGTERM stops it.
)";
}

} // namespace ondrel::service
