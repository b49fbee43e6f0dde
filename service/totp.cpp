/*
 * Turns a shared secret and a clock time into short numeric codes, and checks a typed code against
 * them. Time becomes a step number in stepAt(), codeForStep() hashes that number with the secret,
 * and matchingStep() repeats this for the steps around now. Nothing is stored here: the caller
 * must keep the returned step and pass it back as lastUsedStep.
 */
#include "totp.h"

#include <stdexcept>

namespace ondrel::service::totp {

namespace {

    std::string percentEncode(std::string_view text)
    {
        static constexpr char hex[] = "0123456789ABCDEF";
        std::string out;
        // Unsigned, so that bytes from 0x80 up give a table index of 8 to 15 rather than a
        // negative one.
        for (unsigned char c : text) {
            const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                || c == '-' || c == '.' || c == '_' || c == '~';
            if (unreserved) {
                out.push_back(static_cast<char>(c));
            } else {
                out.push_back('%');
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0x0f]);
            }
        }
        return out;
    }

} // namespace

// With 30-second steps, -1 and -30 both give -1, and -31 gives -2.
std::int64_t stepAt(std::int64_t unixSeconds)
{
    // Floor division, so times before the epoch do not round towards zero.
    return unixSeconds >= 0 ? unixSeconds / kStepSeconds
                            : -((-unixSeconds + kStepSeconds - 1) / kStepSeconds);
}

std::string codeForStep(const crypto::Bytes &secret, std::int64_t step, int digits)
{
    if (digits < 6 || digits > 8)
        throw std::invalid_argument("TOTP codes have 6 to 8 digits");
    // The step is hashed as eight bytes, highest first, so the loop fills from the end.
    crypto::Bytes counter(8);
    auto value = static_cast<std::uint64_t>(step);
    for (int i = 7; i >= 0; --i) {
        counter[static_cast<std::size_t>(i)] = static_cast<unsigned char>(value & 0xff);
        value >>= 8;
    }
    const crypto::Bytes mac = crypto::hmacSha1(secret, counter);
    // The low four bits of the last byte pick an offset of 0 to 15, so the four bytes read end at
    // index 18 at most, within the 20 bytes of a SHA-1 MAC. Masking with 0x7f leaves a 31-bit
    // number.
    const std::size_t offset = mac.back() & 0x0f;
    const std::uint32_t binary = ((std::uint32_t(mac[offset]) & 0x7f) << 24)
        | (std::uint32_t(mac[offset + 1]) << 16) | (std::uint32_t(mac[offset + 2]) << 8)
        | std::uint32_t(mac[offset + 3]);
    std::uint32_t modulus = 1;
    for (int i = 0; i < digits; ++i)
        modulus *= 10;
    std::string code = std::to_string(binary % modulus);
    // A remainder of 1234 becomes "001234" for six digits.
    return std::string(static_cast<std::size_t>(digits) - code.size(), '0') + code;
}

std::optional<std::int64_t> matchingStep(const crypto::Bytes &secret, std::string_view code,
    std::int64_t unixSeconds, std::optional<std::int64_t> lastUsedStep)
{
    if (code.size() != static_cast<std::size_t>(kDigits))
        return std::nullopt;
    for (char c : code) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    const std::int64_t current = stepAt(unixSeconds);
    std::optional<std::int64_t> found;
    // Every candidate is computed and compared, so timing does not tell which one matched.
    for (std::int64_t step = current - kAllowedDriftSteps; step <= current + kAllowedDriftSteps; ++step) {
        const bool matches = crypto::constantTimeEquals(codeForStep(secret, step), code);
        // When two steps share a code, the earliest unused one wins.
        if (matches && !found && (!lastUsedStep || step > *lastUsedStep))
            found = step;
    }
    return found;
}

std::string otpauthUri(std::string_view issuer, std::string_view account, std::string_view base32Secret)
{
    return "otpauth://totp/" + percentEncode(issuer) + ':' + percentEncode(account)
        + "?secret=" + std::string(base32Secret) + "&issuer=" + percentEncode(issuer)
        + "&algorithm=SHA1&digits=" + std::to_string(kDigits) + "&period=" + std::to_string(kStepSeconds);
}

} // namespace ondrel::service::totp
