#pragma once

#include "crypto.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Time-based one-time passwords as authenticator apps make them (RFC 6238 over
// RFC 4226): HMAC-SHA1, 30-second steps, six digits.
namespace ondrel::service::totp {

inline constexpr std::int64_t kStepSeconds = 30;
inline constexpr int kDigits = 6;
// Codes of the neighbouring steps are accepted too, for clocks that drift.
inline constexpr int kAllowedDriftSteps = 1;

std::int64_t stepAt(std::int64_t unixSeconds);

// The code of one time step, zero-padded to `digits` digits (6 to 8).
std::string codeForStep(const crypto::Bytes &secret, std::int64_t step, int digits = kDigits);

inline std::string codeAt(const crypto::Bytes &secret, std::int64_t unixSeconds, int digits = kDigits)
{
    return codeForStep(secret, stepAt(unixSeconds), digits);
}

// The step whose code equals `code`, looking at the current step and one on
// either side, skipping steps at or before `lastUsedStep` so that a code is good
// only once. Nothing when no step matches.
std::optional<std::int64_t> matchingStep(const crypto::Bytes &secret, std::string_view code,
    std::int64_t unixSeconds, std::optional<std::int64_t> lastUsedStep);

// otpauth://totp/ URI that authenticator apps import (usually from a QR code).
std::string otpauthUri(std::string_view issuer, std::string_view account, std::string_view base32Secret);

} // namespace ondrel::service::totp
