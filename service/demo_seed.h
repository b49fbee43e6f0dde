#pragma once

#include "auth_service.h"
#include "console.h"
#include "options.h"

namespace ondrel::service {

// Creates the demo accounts that are missing and prints what a person needs to
// sign in with them, one fact per line:
//   Demo account: <email> / password: <password>    (only when generated now)
//   Authenticator secret for <email>: <base32>
//   Authenticator URI for <email>: otpauth://totp/...
// Existing accounts are kept; a password or secret given in `demo` replaces
// the stored one. Stored passwords exist only as hashes and are never printed.
void seedDemoAccounts(AuthService &auth, const DemoSettings &demo, const LineSink &print);

} // namespace ondrel::service
