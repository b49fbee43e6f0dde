/*
 * Sets up two demo accounts, one with a password alone and one that also has an authenticator
 * secret, and fills them with demo mail. Accounts must be seeded before mail, because the mail
 * step looks them up by email and skips those it does not find. Running it again updates existing
 * accounts instead of creating new ones, and the outcome is reported line by line through the
 * given sink.
 */
#include "demo_seed.h"

#include "crypto.h"
#include "totp.h"

#include <chrono>
#include <cstdio>

namespace ondrel::service {

namespace {

    constexpr std::size_t kTotpSecretBytes = 20;
    constexpr std::string_view kIssuer = "Ondrel";

    void seedAccount(AuthService &auth, const std::string &email,
        const std::optional<std::string> &givenPassword, bool withAuthenticator,
        const std::optional<std::string> &givenSecret, const std::string &passwordFlag, const LineSink &print)
    {
        std::optional<Account> account = auth.findAccount(email);

        // A given secret wins over the stored one, and a random one is made only when neither
        // exists, so a rerun does not break an authenticator that is already enrolled.
        std::optional<std::string> secret;
        if (withAuthenticator)
            secret = givenSecret ? *givenSecret
                                 : (account && account->totpSecret
                                         ? *account->totpSecret
                                         : crypto::base32Encode(crypto::randomBytes(kTotpSecretBytes)));

        // Stays empty when the account already has a password, so a rerun without the flag leaves
        // that password alone.
        std::optional<std::string> generatedPassword;
        if (!givenPassword && (!account || !account->hasPassword))
            generatedPassword = crypto::randomReadablePassword();
        const std::optional<std::string> newPassword = givenPassword ? givenPassword : generatedPassword;

        if (!account) {
            account = auth.createAccount(
                email, newPassword ? std::optional<std::string_view>(*newPassword) : std::nullopt, secret);
        } else {
            if (newPassword)
                auth.setPassword(account->id, *newPassword);
            // An account without a stored secret compares unequal too, so it gains one here.
            if (secret && account->totpSecret != secret)
                auth.setTotpSecret(account->id, *secret);
        }

        // A generated password is printed because the caller has no other way to learn it; a given
        // one is referred to by its flag only.
        if (generatedPassword)
            print("Demo account: " + email + " / password: " + *generatedPassword);
        else if (givenPassword)
            print("Demo account: " + email + " (password as given by " + passwordFlag + ")");
        else
            print("Demo account: " + email + " (password kept from the first seeding; " + passwordFlag
                + " replaces it)");

        if (secret) {
            print("Authenticator secret for " + email + ": " + *secret);
            print("Authenticator URI for " + email + ": " + totp::otpauthUri(kIssuer, email, *secret));
        }
    }

} // namespace

void seedDemoAccountMail(Database &database, AuthService &auth, const DemoSettings &demo, DemoMailSize size,
    std::int64_t now, const LineSink &print)
{
    // The requested size applies to the first account only.
    for (const auto &[email, accountSize] :
        { std::pair { demo.email, size }, std::pair { demo.totpEmail, DemoMailSize::Small } }) {
        const std::optional<Account> account = auth.findAccount(email);
        if (!account)
            continue;
        // A steady clock keeps the measured time right even if the system time is adjusted
        // meanwhile.
        const auto started = std::chrono::steady_clock::now();
        const DemoMailReport report = seedDemoMail(database, account->id, accountSize, now);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        if (report.created) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.1f", took.count());
            print("Demo mail for " + email + ": " + std::to_string(report.messages) + " messages in "
                + std::to_string(report.mailboxes) + (report.mailboxes == 1 ? " mailbox (" : " mailboxes (")
                + seconds + " s)");
        } else {
            print("Demo mail for " + email + ": kept from the first seeding ("
                + std::to_string(report.messages) + " messages)");
        }
    }
}

void seedDemoAccounts(AuthService &auth, const DemoSettings &demo, const LineSink &print)
{
    // With no authenticator asked for, a secret already stored on this account is neither changed
    // nor printed.
    seedAccount(auth, demo.email, demo.password, false, std::nullopt, "--demo-password", print);
    seedAccount(
        auth, demo.totpEmail, demo.totpPassword, true, demo.totpSecret, "--demo-totp-password", print);
}

} // namespace ondrel::service
