#pragma once

#include "auth_service.h"
#include "console.h"
#include "database.h"
#include "demo_mail.h"
#include "options.h"

#include <cstdint>

namespace ondrel::service {

// Creates the demo accounts that are missing and prints what a person needs to
// sign in with them, one fact per line:
//   Demo account: <email> / password: <password>    (only when generated now)
//   Authenticator secret for <email>: <base32>
//   Authenticator URI for <email>: otpauth://totp/...
// Existing accounts are kept; a password or secret given in `demo` replaces
// the stored one. Stored passwords exist only as hashes and are never printed.
void seedDemoAccounts(AuthService &auth, const DemoSettings &demo, const LineSink &print);

// Gives the demo accounts (created before) their demo mail, unless they have
// it already, and prints one line per account:
//   Demo mail for <email>: <n> messages in <m> mailbox(es) (<seconds> s)
//   Demo mail for <email>: kept from the first seeding (<n> messages)
// The first account gets the `size` set, the second a small one.
void seedDemoAccountMail(Database &database, AuthService &auth, const DemoSettings &demo, DemoMailSize size,
    std::int64_t now, const LineSink &print);

} // namespace ondrel::service
