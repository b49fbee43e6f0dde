// Feeds arbitrary bytes to every record reader of the mail data. A reader may
// only return a whole record or throw ParseError; another exception, a crash,
// a leak, undefined behaviour or a record that breaks its own invariants is a
// finding.

#include "core/network/api_exceptions.h"
#include "core/network/mail_models.h"
#include "core/network/outgoing_models.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void violated(const char *what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void checkDate(const std::optional<QDateTime> &date)
{
    if (date && (!date->isValid() || date->timeSpec() != Qt::UTC))
        violated("a present date must be a valid UTC instant");
}

// Runs one reader; a ParseError is an allowed outcome.
template<typename Record, typename Check>
void read(const Json &json, Check check)
{
    try {
        check(Record::fromJson(json));
    } catch (const ParseError &) {
    }
}

void checkRow(const MessageListItem &row)
{
    checkDate(row.sentAt);
}

void checkOutgoing(const OutgoingMessage &message)
{
    checkDate(message.createdAt);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto *text = reinterpret_cast<const char *>(data);

    // The date reader also sees the raw text, well-formed UTF-8 or not.
    checkDate(mail_models::_parseDate(Json(std::string(text, size))));

    // Upload attachments always serialise, and the content decodes back.
    const SendAttachment attachment{QString::fromUtf8(text, qsizetype(size)), QByteArray(text, qsizetype(size))};
    const Json upload = attachment.toJson();
    (void)upload.dump();
    const std::string &content = upload.at("content").get_ref<const std::string &>();
    if (QByteArray::fromBase64(QByteArray::fromStdString(content), QByteArray::AbortOnBase64DecodingErrors)
        != attachment.bytes)
        violated("Base64 content must decode to the bytes");

    const Json json = Json::parse(text, text + size, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded())
        return 0;

    (void)mail_models::_parseStringList(json);
    checkDate(mail_models::_parseDate(json));

    read<MailAccount>(json, [](const MailAccount &account) { checkDate(account.lastSyncedAt); });
    read<MailFolder>(json, [](const MailFolder &) {});
    read<MessageListItem>(json, checkRow);
    read<MessagePage>(json, [](const MessagePage &page) {
        for (const MessageListItem &row : page.items)
            checkRow(row);
    });
    read<MailAttachment>(json, [](const MailAttachment &) {});
    read<MailMessage>(json, [](const MailMessage &message) { checkDate(message.sentAt); });
    read<SenderStats>(json, [](const SenderStats &) {});
    read<AnalyticsBucket>(json, [](const AnalyticsBucket &) {});
    read<MailAnalytics>(json, [](const MailAnalytics &analytics) {
        if (!analytics.heatmap.isEmpty() && analytics.heatmap.size() != MailAnalytics::heatmapSlots)
            violated("a heat map has 168 slots or none");
    });
    read<OutgoingAttachment>(json, [](const OutgoingAttachment &) {});
    read<OutgoingMessage>(json, checkOutgoing);
    read<OutgoingPage>(json, [](const OutgoingPage &page) {
        for (const OutgoingMessage &message : page.items)
            checkOutgoing(message);
    });
    return 0;
}
