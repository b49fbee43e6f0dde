#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small wrappers over OpenSSL for what the service needs: secure random values,
// digests, password hashing and the text encodings used for tokens and secrets.
namespace ondrel::service::crypto {

using Bytes = std::vector<unsigned char>;

inline std::string_view asText(const Bytes &bytes)
{
    return { reinterpret_cast<const char *>(bytes.data()), bytes.size() };
}

// Bytes from the operating system's secure random source. Throws std::runtime_error
// when the source fails; the service never falls back to a weaker one.
Bytes randomBytes(std::size_t count);

// A uniformly distributed value in [0, bound), bound > 0.
std::uint32_t randomBelow(std::uint32_t bound);

// `count` random decimal digits, for one-time login codes.
std::string randomDigits(int count);

// A random password that is easy to read aloud and type: four groups of four
// characters from an alphabet without look-alikes (about 79 bits).
std::string randomReadablePassword();

Bytes sha256(std::string_view data);
Bytes hmacSha1(const Bytes &key, const Bytes &message);

// Compares without an early exit, so the time taken does not tell how much of
// a secret matched. Different lengths compare unequal.
bool constantTimeEquals(std::string_view a, std::string_view b);

std::string toHex(const Bytes &bytes);

// RFC 4648 base32 without padding (the form authenticator apps expect).
std::string base32Encode(const Bytes &bytes);
// Accepts upper or lower case, ignores blanks, hyphens and "=" padding.
// Nothing on a character outside the alphabet or a malformed length.
std::optional<Bytes> base32Decode(std::string_view text);

std::string base64Encode(const Bytes &bytes);
std::optional<Bytes> base64Decode(std::string_view text);
// Standard Base64 exactly as RFC 4648 writes it: the "+" and "/" alphabet,
// padded to a multiple of four with "=" only at the end, no blanks or line
// breaks. Nothing for any other text (for data that clients upload).
std::optional<Bytes> base64DecodeStrict(std::string_view text);

// Password hashes are stored as "pbkdf2-sha256$<iterations>$<salt>$<hash>" with a
// random 16-byte salt and base64 salt and hash (PBKDF2-HMAC-SHA256, 32 bytes).
inline constexpr int kDefaultPasswordIterations = 210000;

std::string hashPassword(std::string_view password, int iterations = kDefaultPasswordIterations);

// True when `password` matches `encoded`. A malformed `encoded` never matches.
bool verifyPassword(std::string_view password, std::string_view encoded);

} // namespace ondrel::service::crypto
