/*
 * Turns a list position into a cursor text and back, and reads the paging values of a request. A
 * position is written as plain text and then base64url encoded by encodeCursor; decodeCursor
 * undoes the steps in reverse and yields nothing at the first check that fails. parsePageRequest
 * turns such a failure into an ApiError 400.
 */
#include "mail_paging.h"

#include "api_error.h"

#include <algorithm>
#include <charconv>

namespace ondrel::service {

namespace {

    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

    std::string base64UrlEncode(std::string_view data)
    {
        std::string out;
        std::uint32_t buffer = 0;
        int bits = 0;
        // Bits queue in `buffer`, newest lowest; old ones shifted off the top do no harm because
        // the mask takes six at a time. "m." gives 27, 18 and the leftover bits 1110, padded to
        // 56: "bS4".
        for (unsigned char c : data) {
            buffer = (buffer << 8) | c;
            bits += 8;
            while (bits >= 6) {
                bits -= 6;
                out.push_back(kAlphabet[(buffer >> bits) & 0x3f]);
            }
        }
        if (bits > 0)
            out.push_back(kAlphabet[(buffer << (6 - bits)) & 0x3f]);
        return out;
    }

    std::optional<std::string> base64UrlDecode(std::string_view text)
    {
        std::string out;
        std::uint32_t buffer = 0;
        int bits = 0;
        for (char c : text) {
            const auto index = kAlphabet.find(c);
            if (index == std::string_view::npos)
                return std::nullopt;
            buffer = (buffer << 6) | static_cast<std::uint32_t>(index);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                out.push_back(static_cast<char>((buffer >> bits) & 0xff));
            }
        }
        // Leftover bits are padding and must be zero; six of them cannot occur.
        if (bits >= 6 || (buffer & ((1u << bits) - 1)) != 0)
            return std::nullopt;
        return out;
    }

    // Accepts "0" but not "" or "007". from_chars must consume the whole text, so "12x" and " 12"
    // fail too.
    std::optional<std::int64_t> parseWhole(std::string_view text)
    {
        if (text.empty() || (text.size() > 1 && text.front() == '0'))
            return std::nullopt;
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size() || value < 0)
            return std::nullopt;
        return value;
    }

} // namespace

std::string encodeCursor(CursorKind kind, const Keyset &position)
{
    return base64UrlEncode(std::string(1, static_cast<char>(kind)) + "." + std::to_string(position.time) + "."
        + std::to_string(position.id));
}

std::optional<Keyset> decodeCursor(CursorKind kind, std::string_view cursor)
{
    // The longest position with non-negative numbers has 1 + 1 + 19 + 1 + 19 = 41 characters, 55
    // once encoded, so 64 leaves room.
    if (cursor.empty() || cursor.size() > 64)
        return std::nullopt;
    const auto plain = base64UrlDecode(cursor);
    // Five characters is the shortest form, as in "m.0.1"; the size test must also come before the
    // two index reads.
    if (!plain || plain->size() < 5 || (*plain)[0] != static_cast<char>(kind) || (*plain)[1] != '.')
        return std::nullopt;
    const std::string_view rest = std::string_view(*plain).substr(2);
    const auto dot = rest.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    const auto time = parseWhole(rest.substr(0, dot));
    const auto id = parseWhole(rest.substr(dot + 1));
    if (!time || !id || *id == 0)
        return std::nullopt;
    return Keyset { *time, *id };
}

PageRequest parsePageRequest(
    const std::optional<std::string> &limit, const std::optional<std::string> &cursor, CursorKind kind)
{
    PageRequest request;
    if (limit) {
        const auto value = parseWhole(*limit);
        if (!value || *value < 1)
            throw ApiError(400, "limit must be a positive whole number");
        // Capped before the cast, so 5000000000 becomes 100 and cannot wrap in an int.
        request.limit = static_cast<int>(std::min<std::int64_t>(*value, kMaxPageSize));
    }
    if (cursor) {
        request.after = decodeCursor(kind, *cursor);
        if (!request.after)
            throw ApiError(400, "invalid cursor");
    }
    return request;
}

} // namespace ondrel::service
