#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::service {

// Settings of the demo accounts created by "--seed demo". Addresses have
// defaults; passwords and the authenticator secret are generated when not given.
struct DemoSettings
{
    std::string email = "demo@ondrel.test";
    std::optional<std::string> password;
    std::string totpEmail = "demo-2fa@ondrel.test";
    std::optional<std::string> totpPassword;
    std::optional<std::string> totpSecret; // base32
};

struct ServiceOptions
{
    std::string host = "127.0.0.1";
    int port = 0; // 0: any free port
    std::optional<std::string> databasePath; // none: a temporary database removed at exit
    bool seedDemo = false; // --seed demo or --seed large
    bool largeDemoMail = false; // --seed large: 50,000 demo messages instead of about 2,400
    bool newMail = true; // new demo mail arrives now and then
    std::chrono::seconds newMailEvery = std::chrono::seconds(45);
    // How long connecting a mailbox and submitting a message take.
    std::chrono::milliseconds transitionDelay = std::chrono::milliseconds(3000);
    std::optional<std::string> tlsCertificate;
    std::optional<std::string> tlsKey;
    std::chrono::seconds tokenLifetime = std::chrono::hours(24 * 30);
    DemoSettings demo;
    bool showHelp = false;
};

struct ParsedCommandLine
{
    std::optional<ServiceOptions> options; // nothing when `error` says why
    std::string error;
};

// Reads the environment variable `name`; injectable for tests.
using EnvironmentReader = std::function<std::optional<std::string>(const char *name)>;
EnvironmentReader processEnvironment();

// Parses the arguments after the program name. Flags take their value as the
// next argument or after "=". The demo settings may also come from
// ONDREL_DEMO_EMAIL, ONDREL_DEMO_PASSWORD, ONDREL_DEMO_TOTP_EMAIL,
// ONDREL_DEMO_TOTP_PASSWORD and ONDREL_DEMO_TOTP_SECRET; a flag wins over its
// variable.
ParsedCommandLine parseCommandLine(
    const std::vector<std::string> &arguments, const EnvironmentReader &environment);

std::string usageText(const std::string &programName);

} // namespace ondrel::service
