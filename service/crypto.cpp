/*
 * Wraps OpenSSL for random values, digests and password hashing, and does the hex, base32 and
 * strict Base64 conversions itself. Codes and readable passwords are drawn through randomBelow,
 * which takes its bytes from randomBytes. hashPassword packs the scheme, iteration count, salt and
 * hash into one string; verifyPassword splits that string and repeats the derivation with the
 * stored count and salt. A failing random source, PBKDF2 or HMAC call throws, while malformed text
 * gives an empty optional or false.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <charconv>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace ondrel::service::crypto {

namespace {

    constexpr std::string_view kPasswordScheme = "pbkdf2-sha256";
    // The salt travels inside each encoded hash, so a different length here would affect new
    // hashes only.
    constexpr std::size_t kSaltBytes = 16;
    // Verification derives this many bytes and compares lengths first, so changing it would make
    // stored hashes of the old length fail.
    constexpr std::size_t kPasswordHashBytes = 32;
    constexpr std::string_view kBase32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

    // Keeps empty fields, so n separators give n + 1 parts: "a$$b" becomes "a", "" and "b". The
    // parts are views into `text` and must not outlive it.
    std::vector<std::string_view> split(std::string_view text, char separator)
    {
        std::vector<std::string_view> parts;
        std::size_t start = 0;
        while (true) {
            const auto end = text.find(separator, start);
            parts.push_back(
                text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
            if (end == std::string_view::npos)
                return parts;
            start = end + 1;
        }
    }

    Bytes pbkdf2(std::string_view password, const Bytes &salt, int iterations)
    {
        Bytes out(kPasswordHashBytes);
        if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(out.size()),
                out.data())
            != 1)
            throw std::runtime_error("PBKDF2 failed");
        return out;
    }

} // namespace

Bytes randomBytes(std::size_t count)
{
    Bytes out(count);
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1)
        throw std::runtime_error("the secure random source failed");
    return out;
}

std::uint32_t randomBelow(std::uint32_t bound)
{
    if (bound == 0)
        throw std::invalid_argument("randomBelow needs a positive bound");
    // Rejection sampling keeps the result uniform.
    const std::uint32_t limit
        = std::numeric_limits<std::uint32_t>::max() - std::numeric_limits<std::uint32_t>::max() % bound;
    // For bound 10 the limit is 4294967290, a multiple of 10. The six values from there up are
    // drawn again; reducing them as well would make the digits 0 to 5 slightly more likely.
    while (true) {
        const Bytes bytes = randomBytes(4);
        const std::uint32_t value = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16)
            | (std::uint32_t(bytes[2]) << 8) | std::uint32_t(bytes[3]);
        if (value < limit)
            return value % bound;
    }
}

std::string randomDigits(int count)
{
    // The code is built as text, one digit per draw, so leading zeros survive: "004217" stays six
    // characters long.
    std::string out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<char>('0' + randomBelow(10)));
    return out;
}

std::string randomReadablePassword()
{
    // 31 characters are not a power of two, so the remainder of a raw byte would favour some of
    // them; randomBelow avoids that. With its three hyphens the result is 19 characters long.
    constexpr std::string_view alphabet = "abcdefghjkmnpqrstuvwxyz23456789";
    std::string out;
    for (int group = 0; group < 4; ++group) {
        if (group > 0)
            out.push_back('-');
        for (int i = 0; i < 4; ++i)
            out.push_back(alphabet[randomBelow(static_cast<std::uint32_t>(alphabet.size()))]);
    }
    return out;
}

Bytes sha256(std::string_view data)
{
    Bytes out(SHA256_DIGEST_LENGTH);
    SHA256(reinterpret_cast<const unsigned char *>(data.data()), data.size(), out.data());
    return out;
}

Bytes hmacSha1(const Bytes &key, const Bytes &message)
{
    // Sized for the largest digest OpenSSL can produce, then cut to the length HMAC reports, 20
    // bytes for SHA-1.
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), message.data(), message.size(),
            out.data(), &length))
        throw std::runtime_error("HMAC-SHA1 failed");
    out.resize(length);
    return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b)
{
    // Only the contents are compared in constant time; a difference in length is answered at once.
    // The empty case returns before CRYPTO_memcmp, because an empty view may hold a null pointer.
    if (a.size() != b.size())
        return false;
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string toHex(const Bytes &bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0x0f]);
    }
    return out;
}

std::string base32Encode(const Bytes &bytes)
{
    std::string out;
    // Holds pending bits in its low end. At most 4 are left over when the next byte arrives, so 12
    // matter at a time, and older bits shifting out at the top do no harm.
    std::uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char byte : bytes) {
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 5) {
            out.push_back(kBase32Alphabet[(buffer >> (bits - 5)) & 0x1f]);
            bits -= 5;
        }
    }
    // Fills the last character with zero bits on the right. The byte 0xff gives 31 ('7') and
    // leaves three one bits, which become 11100 = 28 ('4'), so the result is "74".
    if (bits > 0)
        out.push_back(kBase32Alphabet[(buffer << (5 - bits)) & 0x1f]);
    return out;
}

std::optional<Bytes> base32Decode(std::string_view text)
{
    Bytes out;
    std::uint32_t buffer = 0;
    int bits = 0;
    bool padding = false;
    for (char c : text) {
        if (c == ' ' || c == '-')
            continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        if (padding)
            return std::nullopt; // data after padding
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        const auto index = kBase32Alphabet.find(c);
        if (index == std::string_view::npos)
            return std::nullopt;
        // Reverses base32Encode: "74" gives 31 * 32 + 28 = 1020 in 10 bits. The upper 8 are 0xff
        // and the 2 left are zero, so it is accepted. "75" would leave a one bit and is refused,
        // as is a lone character with its 5 unused bits.
        buffer = (buffer << 5) | static_cast<std::uint32_t>(index);
        bits += 5;
        if (bits >= 8) {
            out.push_back(static_cast<unsigned char>((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    // Leftover bits must be fewer than a character's worth and all zero.
    if (bits >= 5 || (buffer & ((1u << bits) - 1)) != 0)
        return std::nullopt;
    return out;
}

std::string base64Encode(const Bytes &bytes)
{
    // Four characters for every three bytes begun: 16 bytes give 4 * 6 = 24. EVP_EncodeBlock also
    // writes a closing zero byte, which falls on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(
        reinterpret_cast<unsigned char *>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::optional<Bytes> base64Decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    Bytes out(3 * (text.size() / 4));
    const int written = EVP_DecodeBlock(
        out.data(), reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()));
    if (written < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts padding characters as zero bytes; drop them.
    std::size_t size = static_cast<std::size_t>(written);
    // A 16-byte salt is stored as 24 characters ending in "==". EVP_DecodeBlock reports 18 bytes
    // for it, and the two padding characters bring that back to 16.
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '=' && size > 0; --i)
        --size;
    out.resize(size);
    return out;
}

std::optional<Bytes> base64DecodeStrict(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    // Counts at most two "=" at the end. Any other "=" stays in the part decoded below, where
    // valueOf answers -1 and the text is refused; "====" fails this way.
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    const auto valueOf = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t buffer = 0;
    int bits = 0;
    // Stops before the padding. "TWE=" has three characters to decode, 18 bits, which yield two
    // bytes.
    for (std::size_t i = 0; i + padding < text.size(); ++i) {
        const int value = valueOf(text[i]);
        if (value < 0)
            return std::nullopt;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>((buffer >> bits) & 0xff));
        }
    }
    return out;
}

std::string hashPassword(std::string_view password, int iterations)
{
    if (iterations < 1)
        throw std::invalid_argument("PBKDF2 needs at least one iteration");
    // A fresh salt for each call means the same password encodes differently every time, so
    // encoded strings can't be compared with each other; use verifyPassword.
    const Bytes salt = randomBytes(kSaltBytes);
    const Bytes hash = pbkdf2(password, salt, iterations);
    // "$" is not in the Base64 alphabet, so the fields can't contain the separator and
    // verifyPassword finds exactly four parts.
    return std::string(kPasswordScheme) + '$' + std::to_string(iterations) + '$' + base64Encode(salt) + '$'
        + base64Encode(hash);
}

bool verifyPassword(std::string_view password, std::string_view encoded)
{
    const auto parts = split(encoded, '$');
    if (parts.size() != 4 || parts[0] != kPasswordScheme)
        return false;
    // The count must fill its whole field: "210000x", an empty field and a number too large for
    // int are all refused. Using the stored count keeps older hashes valid when the default
    // changes.
    int iterations = 0;
    const auto [end, error] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
    if (error != std::errc() || end != parts[1].data() + parts[1].size() || iterations < 1)
        return false;
    const auto salt = base64Decode(parts[2]);
    const auto expected = base64Decode(parts[3]);
    if (!salt || !expected || expected->empty())
        return false;
    const Bytes actual = pbkdf2(password, *salt, iterations);
    return constantTimeEquals(asText(actual), asText(*expected));
}

} // namespace ondrel::service::crypto
