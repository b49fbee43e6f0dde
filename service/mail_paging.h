#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ondrel::service {

// A position in a list sorted newest first: the time and the row id of the
// last item of the previous page. The next page holds the items strictly
// after it in (time, id) descending order, so mail that arrives on top while
// a client pages never shifts later pages: nothing repeats and nothing is
// skipped, unlike offset paging.
struct Keyset
{
    std::int64_t time = 0;
    std::int64_t id = 0;
};

enum class CursorKind : char
{
    Messages = 'm',
    Outgoing = 'o'
};

struct PageRequest
{
    int limit = 30;
    std::optional<Keyset> after; // nothing: the first page
};

inline constexpr int kDefaultPageSize = 30;
inline constexpr int kMaxPageSize = 100;

// Cursors are opaque to clients: base64url (no padding) of "<kind>.<time>.<id>".
std::string encodeCursor(CursorKind kind, const Keyset &position);
std::optional<Keyset> decodeCursor(CursorKind kind, std::string_view cursor);

// Reads the "limit" and "cursor" query values. A missing limit is 30; larger
// limits than 100 are served as 100. Throws ApiError 400 for a limit that is
// not a positive whole number and for a cursor this list did not hand out.
PageRequest parsePageRequest(
    const std::optional<std::string> &limit, const std::optional<std::string> &cursor, CursorKind kind);

} // namespace ondrel::service
