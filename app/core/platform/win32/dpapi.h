#pragma once

// Per-user data protection on Windows. The protected bytes can only be turned
// back into the original by the same Windows user on the same machine.

#include <string>

// Protects plain bytes for the current user (no extra entropy, never shows a
// prompt). False, with protectedOut cleared, when Windows refuses.
bool protectForCurrentUser(const std::string &plain, std::string &protectedOut);

// Reverses protectForCurrentUser. False, with plainOut cleared, when the blob
// is damaged or belongs to another user or machine.
bool unprotectForCurrentUser(const std::string &blob, std::string &plainOut);
