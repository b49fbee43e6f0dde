/*
 * Turns row numbers into public ids and back; prefixOf supplies the prefix for both directions, so
 * a text written for one kind is refused when it is read as another.
 */
#include "mail_ids.h"

#include <charconv>

namespace ondrel::service {

namespace {

    std::string_view prefixOf(IdKind kind)
    {
        switch (kind) {
        case IdKind::Account:
            return "acc_";
        case IdKind::Folder:
            return "fld_";
        case IdKind::Message:
            return "msg_";
        case IdKind::Attachment:
            return "att_";
        case IdKind::Outgoing:
            return "out_";
        case IdKind::Thread:
            return "thr_";
        }
        return "id_";
    }

} // namespace

std::string publicId(IdKind kind, std::int64_t rowId)
{
    return std::string(prefixOf(kind)) + std::to_string(rowId);
}

std::optional<std::int64_t> parsePublicId(IdKind kind, std::string_view text)
{
    const std::string_view prefix = prefixOf(kind);
    // The strict size test leaves at least one character after the prefix, so front() below is
    // valid; "msg_" alone is refused.
    if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    const std::string_view digits = text.substr(prefix.size());
    if (digits.front() == '0')
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Refuses trailing text ("12x" stops early), values past 64 bits and negative numbers.
    if (error != std::errc() || end != digits.data() + digits.size() || value <= 0)
        return std::nullopt;
    return value;
}

} // namespace ondrel::service
