// Detection, sender display, search and analytics functions of the mail tool.

#include "mailtool_functions.h"

#include "core/mail/mail_display.h"
#include "core/mail/mail_intelligence.h"
#include "core/mail/mail_search.h"
#include "core/network/mail_models.h"

namespace {

QString stringArgument(const MailtoolJson &arguments, const char *name)
{
    return QString::fromStdString(mailtoolString(arguments, name));
}

// Null means no value was found. A value that is present but empty still comes out as "", so
// callers can tell the two cases apart.
MailtoolJson optionalString(const std::optional<QString> &text)
{
    return text ? MailtoolJson(text->toStdString()) : MailtoolJson(nullptr);
}

// A member of the search item: absent or null gives the default; another
// JSON type than the expected one is an error.
template<typename Value>
Value itemMember(const MailtoolJson &item, const char *name, Value fallback)
{
    const auto it = item.find(name);
    // The end check must come first, because the iterator may be dereferenced only when the member
    // exists.
    if (it == item.end() || it->is_null())
        return fallback;
    // Value is deduced from the fallback, so the type of the default also picks the accepted JSON
    // type: false asks for a boolean, QString() for a string. The branch is chosen at compile
    // time, since neither return would suit the other type. Any further type needs its own branch.
    if constexpr (std::is_same_v<Value, bool>) {
        // There is no coercion: 1 or "true" is rejected where a boolean is expected.
        if (!it->is_boolean())
            throw MailtoolArgumentError(std::string("item.") + name + " must be a boolean");
        return it->get<bool>();
    } else {
        if (!it->is_string())
            throw MailtoolArgumentError(std::string("item.") + name + " must be a string");
        return QString::fromStdString(it->get<std::string>());
    }
}

MessageListItem searchItem(const MailtoolJson &arguments)
{
    const auto it = arguments.find("item");
    // Unlike the members inside it, the item itself is required, so null is an error here too. An
    // empty object is accepted and gives an unread item with empty texts and no attachments.
    if (it == arguments.end() || !it->is_object())
        throw MailtoolArgumentError("argument \"item\" must be an object");
    MessageListItem item;
    item.fromAddress = itemMember(*it, "fromAddress", QString());
    item.subject = itemMember(*it, "subject", QString());
    item.snippet = itemMember(*it, "snippet", QString());
    item.isRead = itemMember(*it, "isRead", false);
    item.hasAttachments = itemMember(*it, "hasAttachments", false);
    // The field is assigned only when the caller gives a value, so otherwise it keeps what a new
    // MessageListItem holds. The QString() fallback is therefore never returned here; the call
    // serves for its type check.
    if (const auto account = it->find("accountEmail"); account != it->end() && !account->is_null())
        item.accountEmail = itemMember(*it, "accountEmail", QString());
    return item;
}

MailtoolJson bucketsJson(const QList<AnalyticsBucket> &buckets)
{
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    MailtoolJson list = MailtoolJson::array();
    for (const AnalyticsBucket &bucket : buckets)
        list.push_back({{"label", bucket.label.toStdString()}, {"count", bucket.count}});
    return list;
}

MailtoolJson statsJson(const QList<SenderStats> &stats)
{
    MailtoolJson list = MailtoolJson::array();
    for (const SenderStats &entry : stats)
        list.push_back({{"label", entry.label.toStdString()}, {"count", entry.count}, {"unread", entry.unread}});
    return list;
}

// The analytics in the service's JSON form.
MailtoolJson analyticsJson(const MailAnalytics &analytics)
{
    // MailtoolJson is an ordered type, so the members are written in the order they are assigned
    // below. Moving a line changes the output text, which matters to anyone comparing it
    // literally.
    MailtoolJson json = MailtoolJson::object();
    json["total"] = analytics.total;
    json["unread"] = analytics.unread;
    json["attachments"] = analytics.attachments;
    json["today"] = analytics.today;
    json["categories"] = bucketsJson(analytics.categories);
    json["top_senders"] = bucketsJson(analytics.topSenders);
    json["daily"] = bucketsJson(analytics.daily);
    json["last_week"] = analytics.lastWeek;
    json["previous_week"] = analytics.previousWeek;
    json["unread_categories"] = bucketsJson(analytics.unreadCategories);
    json["noisy_senders"] = statsJson(analytics.noisySenders);
    json["accounts"] = statsJson(analytics.accounts);
    // The array is created before the loop so that an empty heatmap still appears as []. The
    // counts follow as one flat list, in the order the analytics hold them.
    json["heatmap"] = MailtoolJson::array();
    for (const qint64 count : analytics.heatmap)
        json["heatmap"].push_back(count);
    return json;
}

} // namespace

// The lambdas capture nothing, so the functions share no state through the registry and may be
// called in any order. A name registered twice keeps the last function, so names must stay unique
// across all modules that fill the same registry.
void registerIntelligenceFunctions(MailtoolRegistry &registry)
{
    // {subject, text} -> the verification code as written, or null.
    registry["extractVerificationCode"] = [](const MailtoolJson &arguments) {
        return optionalString(
            extractVerificationCode(stringArgument(arguments, "subject"), stringArgument(arguments, "text")));
    };
    // {subject, text} -> the amount with its blanks collapsed, or null.
    registry["extractAmount"] = [](const MailtoolJson &arguments) {
        return optionalString(extractAmount(stringArgument(arguments, "subject"), stringArgument(arguments, "text")));
    };
    // {text} -> the distinct links as URL texts.
    registry["extractLinks"] = [](const MailtoolJson &arguments) {
        // A text without links gives an empty array, not null as the single-value functions above
        // do.
        MailtoolJson links = MailtoolJson::array();
        for (const QUrl &link : extractLinks(stringArgument(arguments, "text")))
            links.push_back(linkText(link).toStdString());
        return links;
    };
    // {text} -> how many of those are longer than 80 characters.
    registry["countLongLinks"] = [](const MailtoolJson &arguments) {
        return MailtoolJson(countLongLinks(stringArgument(arguments, "text")));
    };

    // {text} -> the sender's display name, bare address, initials, colour.
    registry["senderName"] = [](const MailtoolJson &arguments) {
        return MailtoolJson(senderName(stringArgument(arguments, "text")).toStdString());
    };
    registry["senderEmail"] = [](const MailtoolJson &arguments) {
        return MailtoolJson(senderEmail(stringArgument(arguments, "text")).toStdString());
    };
    registry["senderInitials"] = [](const MailtoolJson &arguments) {
        return MailtoolJson(senderInitials(stringArgument(arguments, "text")).toStdString());
    };
    registry["senderColor"] = [](const MailtoolJson &arguments) {
        // HexRgb leaves out the alpha channel and writes lower-case digits, so the upper-casing
        // turns "#ff8000" into "#FF8000".
        return MailtoolJson(senderColor(stringArgument(arguments, "text")).name(QColor::HexRgb).toUpper().toStdString());
    };
    // {address} -> the name derived from a bare address.
    registry["nameFromAddress"] = [](const MailtoolJson &arguments) {
        return MailtoolJson(nameFromAddress(stringArgument(arguments, "address")).toStdString());
    };

    // {item: {fromAddress, subject, snippet, isRead, accountEmail, hasAttachments}, query} -> boolean.
    registry["matchesMailSearch"] = [](const MailtoolJson &arguments) {
        // The item is read before the query, so when both are bad the error names the item.
        const MessageListItem item = searchItem(arguments);
        return MailtoolJson(matchesMailSearch(item, parseMailSearchQuery(stringArgument(arguments, "query"))));
    };

    // {items: [message list items as the service sends them], now: ISO 8601}
    // -> the analytics as the service sends them. Without "now" the current time counts.
    registry["analyticsFromMessages"] = [](const MailtoolJson &arguments) {
        const auto items = arguments.find("items");
        // The array is required but may be empty; the analytics are then computed over no
        // messages.
        if (items == arguments.end() || !items->is_array())
            throw MailtoolArgumentError("argument \"items\" must be an array");
        QList<MessageListItem> messages;
        for (const MailtoolJson &item : *items) {
            // The type is checked before the conversion, and a single bad entry ends the whole
            // call, so analytics are never returned for only part of the list.
            if (!item.is_object())
                throw MailtoolArgumentError("every item must be an object");
            messages.append(MessageListItem::fromJson(item));
        }
        QDateTime now = QDateTime::currentDateTimeUtc();
        // Only an absent "now" falls back to the clock. A null one is still handed to the date
        // parser, unlike the search item's members, where null counts as absent.
        if (const auto given = arguments.find("now"); given != arguments.end()) {
            const std::optional<QDateTime> parsed = mail_models::_parseDate(*given);
            // A date that cannot be parsed is an error instead of a silent fallback, which would
            // give figures for a different moment than the caller asked for.
            if (!parsed)
                throw MailtoolArgumentError("argument \"now\" must be an ISO 8601 date");
            now = *parsed;
        }
        return analyticsJson(analyticsFromMessages(messages, now));
    };
}
