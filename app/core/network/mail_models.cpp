/*
 * Turns JSON answers into mail records and writes some of those records back to JSON. Each
 * fromJson first makes sure it has an object, then fills a local record member by member, so an
 * exception leaves the caller with nothing half filled. Identifiers read by requiredText must be
 * there, other plain members fall back to defaults but throw on a wrong type, and dates and
 * address lists quietly drop what they cannot read. Lists of records call the element's own
 * fromJson, so one bad element fails the whole answer. The toJson methods use the same keys as
 * fromJson, and a key must be changed on both sides together.
 */
#include "core/network/mail_models.h"

#include "core/network/json_fields.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

using namespace Qt::StringLiterals;
using namespace json_fields;

namespace mail_models {

namespace {

// ISO 8601 date-time, basic or extended form: a four-digit year (or a signed
// six-digit one), month and day; optionally "T", "t" or a blank, then the hour,
// minutes, seconds with a fraction after "." or ",", and a zone ("Z" or
// +hh, +hhmm, +hh:mm). Later parts need the earlier ones. \d stays ASCII.
const QRegularExpression &isoDateTimePattern()
{
    // Built on the first call and reused afterwards. The groups are 1 to 3 for year, month and
    // day, 4 to 7 for hour, minute, second and fraction, and 8 for the zone; _parseDate reads them
    // by number, so a new capturing group would shift them. \z, unlike $, also refuses a trailing
    // line break.
    static const QRegularExpression pattern(
        uR"(\A([+-]\d{6}|\d{4})-?(\d\d)-?(\d\d))"
        uR"((?:[Tt ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?([Zz]|[+-]\d\d(?::?\d\d)?)?)?\z)"_s);
    return pattern;
}

int capturedNumber(const QRegularExpressionMatch &match, int group)
{
    return match.capturedView(group).toInt(); // empty (not matched) gives 0
}

} // namespace

std::optional<QDateTime> _parseDate(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QRegularExpressionMatch match = isoDateTimePattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;

    // ISO counts a year 0 (1 BC); the Gregorian calendar of QDate goes from -1 to 1.
    const int isoYear = capturedNumber(match, 1);
    // Year 0 becomes -1 and year -44 becomes -45, while 2024 stays as it is. Without the shift
    // year 0 would be an invalid QDate.
    const int year = isoYear <= 0 ? isoYear - 1 : isoYear;
    const QDate date(year, capturedNumber(match, 2), capturedNumber(match, 3));
    // The pattern only counts digits, so a day such as 2024-02-30 matches and is turned away here.
    if (!date.isValid())
        return std::nullopt;

    int milliseconds = 0;
    // The digits are a decimal fraction, not a count of milliseconds: "5" is padded to "500" and
    // gives 500, and "123456" is cut to "123" and gives 123. Without the padding, "5" would mean 5
    // ms.
    if (const QStringView fraction = match.capturedView(7); !fraction.isEmpty()) {
        // Milliseconds are the finest unit kept; further digits are cut off.
        const QString firstThree = fraction.left(3).toString().leftJustified(3, u'0');
        milliseconds = firstThree.toInt();
    }
    // Parts left out of the text read as 0, so a plain date means midnight. Hour 24 or second 60
    // matches the pattern but makes an invalid time, and the text then gives nothing.
    const QTime time(capturedNumber(match, 4), capturedNumber(match, 5), capturedNumber(match, 6), milliseconds);
    if (!time.isValid())
        return std::nullopt;

    const QStringView zone = match.capturedView(8);
    QDateTime result;
    if (zone.isEmpty()) {
        // A plain date takes this branch too, so its instant depends on the time zone of the
        // machine.
        result = QDateTime(date, time, Qt::LocalTime).toUTC();
    } else {
        int offsetSeconds = 0;
        if (zone != u"Z" && zone != u"z") {
            const int hours = zone.mid(1, 2).toInt();
            // The colon is optional: "+05:30" and "+0530" both leave "30", and "+05" leaves an
            // empty text that counts as 0 minutes.
            const QStringView minutesText = zone.mid(3).startsWith(u':') ? zone.mid(4) : zone.mid(3);
            const int minutes = minutesText.isEmpty() ? 0 : minutesText.toInt();
            if (hours > 23 || minutes > 59)
                return std::nullopt;
            // The sign covers hours and minutes together. "+05:30" gives 19800 seconds, so 12:00
            // at that offset becomes 06:30 UTC; "-03:30" gives -12600, so 12:00 becomes 15:30 UTC.
            offsetSeconds = (hours * 60 + minutes) * 60 * (zone.startsWith(u'-') ? -1 : 1);
        }
        // The text is the wall-clock time at the offset: UTC is that time minus the offset.
        result = QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
    }
    if (!result.isValid())
        return std::nullopt;
    return result;
}

std::optional<QDateTime> _parseDate(const Json &value)
{
    // A wrong type is not an error here, unlike in text(): a number or an object reads as no date
    // and the record survives.
    if (!value.is_string())
        return std::nullopt;
    return _parseDate(toQString(value.get_ref<const std::string &>()));
}

QStringList _parseStringList(const Json &value)
{
    QStringList result;
    if (!value.is_array())
        return result;
    for (const Json &element : value) {
        // For example ["a", 1, null, "b"] gives "a" and "b", so positions in the result need not
        // match those in the array.
        if (element.is_string())
            result.append(toQString(element.get_ref<const std::string &>()));
    }
    return result;
}

} // namespace mail_models

namespace {

// A member read by _parseDate: a missing key reads like null.
std::optional<QDateTime> dateMember(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    return value ? mail_models::_parseDate(*value) : std::nullopt;
}

QStringList stringListMember(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    return value ? mail_models::_parseStringList(*value) : QStringList();
}

} // namespace

MailAccount MailAccount::fromJson(const Json &json)
{
    requireObject(json, "MailAccount");
    MailAccount account;
    // The one member this record cannot do without; missing, null or a non-string throws, and the
    // account is not returned.
    account.id = requiredText(json, "id");
    account.emailAddress = text(json, "email_address");
    account.displayName = text(json, "display_name");
    account.provider = text(json, "provider");
    // The fallback covers null and missing only. Any other string, even an empty one, is kept
    // unchanged.
    account.status = text(json, "status", u"disabled"_s);
    account.lastSyncedAt = dateMember(json, "last_synced_at");
    account.lastSyncError = optionalText(json, "last_sync_error");
    return account;
}

MailFolder MailFolder::fromJson(const Json &json)
{
    requireObject(json, "MailFolder");
    MailFolder folder;
    folder.id = requiredText(json, "id");
    folder.displayName = text(json, "display_name");
    folder.unreadCount = number(json, "unread_count");
    return folder;
}

MessageListItem MessageListItem::fromJson(const Json &json)
{
    requireObject(json, "MessageListItem");
    MessageListItem item;
    item.id = requiredText(json, "id");
    // The value is thrown away, but a thread_id that is neither a string nor null still fails the
    // item, and with it the page being read.
    checkText(json, "thread_id");
    item.fromAddress = text(json, "from_address");
    item.subject = text(json, "subject");
    item.snippet = text(json, "snippet");
    item.isRead = flag(json, "is_read");
    item.sentAt = dateMember(json, "sent_at");
    item.accountId = optionalText(json, "account_id");
    item.accountEmail = optionalText(json, "account_email");
    item.hasAttachments = flag(json, "has_attachments");
    item.category = text(json, "category", u"primary"_s);
    return item;
}

MessagePage MessagePage::fromJson(const Json &json)
{
    requireObject(json, "MessagePage");
    MessagePage page;
    // Missing or null "data" gives a page without items, not an error.
    page.items = objectList<MessageListItem>(json, "data");
    page.nextCursor = optionalText(json, "next_cursor");
    return page;
}

MailAttachment MailAttachment::fromJson(const Json &json)
{
    requireObject(json, "MailAttachment");
    MailAttachment attachment;
    // Unlike in the other records with an id, this one may be missing; it is then empty.
    attachment.id = text(json, "id");
    attachment.filename = text(json, "filename", u"attachment"_s);
    attachment.contentType = text(json, "content_type");
    attachment.contentId = text(json, "content_id");
    attachment.sizeBytes = number(json, "size_bytes");
    attachment.downloadable = flag(json, "downloadable");
    return attachment;
}

MailMessage MailMessage::fromJson(const Json &json)
{
    requireObject(json, "MailMessage");
    MailMessage message;
    message.id = requiredText(json, "id");
    message.accountId = text(json, "account_id");
    checkText(json, "folder_id");
    checkText(json, "thread_id");
    message.fromAddress = text(json, "from_address");
    // Only the strings in the array are kept, and a value that is not an array gives no
    // recipients, so this member cannot fail the message.
    message.toAddresses = stringListMember(json, "to_addresses");
    // "cc_addresses" is read leniently and not kept: nothing can fail there.
    message.subject = text(json, "subject");
    message.bodyText = text(json, "body_text");
    message.bodyHtml = text(json, "body_html");
    // Neither flag has a field in MailMessage. toJson therefore leaves both out, which reads back
    // without error because a missing flag passes the check.
    checkFlag(json, "has_attachments");
    checkFlag(json, "is_read");
    message.sentAt = dateMember(json, "sent_at");
    message.attachments = objectList<MailAttachment>(json, "attachments");
    return message;
}

SenderStats SenderStats::fromJson(const Json &json)
{
    requireObject(json, "SenderStats");
    SenderStats stats;
    stats.label = text(json, "label");
    stats.count = number(json, "count");
    stats.unread = number(json, "unread");
    return stats;
}

AnalyticsBucket AnalyticsBucket::fromJson(const Json &json)
{
    requireObject(json, "AnalyticsBucket");
    AnalyticsBucket bucket;
    bucket.label = text(json, "label");
    bucket.count = number(json, "count");
    return bucket;
}

MailAnalytics MailAnalytics::fromJson(const Json &json)
{
    requireObject(json, "MailAnalytics");
    MailAnalytics analytics;

    // Every element must be a number; a map of the wrong size is dropped whole.
    if (const Json *heatmap = member(json, "heatmap"); heatmap && !heatmap->is_null()) {
        if (!heatmap->is_array())
            fail("heatmap", "is not an array");
        QList<qint64> counts;
        counts.reserve(qsizetype(heatmap->size()));
        for (const Json &slot : *heatmap) {
            // This check runs before the length is known, so a bad element throws even in an array
            // that would be dropped for its size.
            if (!slot.is_number())
                fail("heatmap", "holds an element that is not a number");
            counts.append(wholeNumberOf(slot));
        }
        // With 167 or 169 numbers the heat map stays empty and the rest of the summary is still
        // read. Code that indexes the map needs to test for empty only.
        if (counts.size() == heatmapSlots)
            analytics.heatmap = std::move(counts);
    }
    analytics.total = number(json, "total");
    analytics.unread = number(json, "unread");
    analytics.attachments = number(json, "attachments");
    analytics.today = number(json, "today");
    analytics.categories = objectList<AnalyticsBucket>(json, "categories");
    analytics.topSenders = objectList<AnalyticsBucket>(json, "top_senders");
    analytics.daily = objectList<AnalyticsBucket>(json, "daily");
    analytics.lastWeek = number(json, "last_week");
    analytics.previousWeek = number(json, "previous_week");
    analytics.unreadCategories = objectList<AnalyticsBucket>(json, "unread_categories");
    analytics.noisySenders = objectList<SenderStats>(json, "noisy_senders");
    analytics.accounts = objectList<SenderStats>(json, "accounts");
    return analytics;
}

Json SendAttachment::toJson() const
{
    Json json = Json::object();
    json["filename"] = filename.toStdString();
    json["content_type"] = "application/octet-stream";
    // Base64 writes 4 characters for every 3 bytes begun, so 4 bytes become 8 characters, and the
    // encoded copy is held in memory beside the original bytes.
    json["content"] = bytes.toBase64().toStdString();
    return json;
}

namespace {

// The JSON library stores strings as UTF-8 std::string, which is what toStdString produces.
std::string utf8(const QString &text)
{
    return text.toStdString();
}

Json dateJson(const std::optional<QDateTime> &date)
{
    // Null is what _parseDate reads back as no date, so an absent date survives the round trip.
    if (!date || !date->isValid())
        return nullptr;
    // Converting to UTC first puts a "Z" on the text; a local time would be written without a zone
    // and read back by the reader's own time zone. The millisecond format keeps the fraction that
    // operator== compares.
    return utf8(date->toUTC().toString(Qt::ISODateWithMs));
}

} // namespace

Json MailAccount::toJson() const
{
    Json json = Json::object();
    json["id"] = utf8(id);
    json["email_address"] = utf8(emailAddress);
    json["display_name"] = utf8(displayName);
    json["provider"] = utf8(provider);
    json["status"] = utf8(status);
    json["last_synced_at"] = dateJson(lastSyncedAt);
    // Null stands for no error and reads back as absent, while an empty text stays present. Both
    // branches are spelled as Json because the conditional needs one common type.
    json["last_sync_error"] = lastSyncError ? Json(utf8(*lastSyncError)) : Json(nullptr);
    return json;
}

Json MailFolder::toJson() const
{
    Json json = Json::object();
    json["id"] = utf8(id);
    json["display_name"] = utf8(displayName);
    json["unread_count"] = unreadCount;
    return json;
}

Json MailAttachment::toJson() const
{
    Json json = Json::object();
    json["id"] = utf8(id);
    json["filename"] = utf8(filename);
    json["content_type"] = utf8(contentType);
    json["content_id"] = utf8(contentId);
    json["size_bytes"] = sizeBytes;
    json["downloadable"] = downloadable;
    return json;
}

Json MailMessage::toJson() const
{
    Json json = Json::object();
    json["id"] = utf8(id);
    json["account_id"] = utf8(accountId);
    json["from_address"] = utf8(fromAddress);
    // Starting from an array makes an empty list come out as [] and not as null.
    Json to = Json::array();
    for (const QString &address : toAddresses)
        to.push_back(utf8(address));
    json["to_addresses"] = std::move(to);
    json["subject"] = utf8(subject);
    json["body_text"] = utf8(bodyText);
    json["body_html"] = utf8(bodyHtml);
    // The instant is written in UTC whatever zone sentAt carries.
    json["sent_at"] = dateJson(sentAt);
    Json files = Json::array();
    // Each attachment writes itself, so a field added to MailAttachment has to be added to its own
    // toJson and fromJson to survive here.
    for (const MailAttachment &attachment : attachments)
        files.push_back(attachment.toJson());
    json["attachments"] = std::move(files);
    return json;
}
