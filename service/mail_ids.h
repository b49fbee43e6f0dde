#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ondrel::service {

// Identifiers that leave the service are opaque texts: a kind prefix and the
// row number, such as "msg_1042". Clients never take them apart; the service
// reads only its own exact form back, so "msg_01042" or "fld_1042" in a message
// path name nothing.
enum class IdKind
{
    Account,
    Folder,
    Message,
    Attachment,
    Outgoing,
    Thread
};

std::string publicId(IdKind kind, std::int64_t rowId);
std::optional<std::int64_t> parsePublicId(IdKind kind, std::string_view text);

} // namespace ondrel::service
