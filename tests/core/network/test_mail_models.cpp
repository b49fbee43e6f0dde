/*
 * Checks how JSON answers become mail records: which defaults fill gaps, how numbers and dates are
 * converted, and which input is refused. Most cases are table rows giving a record kind, raw JSON,
 * a field name and the expected text; parseAs picks the parser, a fieldsOf overload turns the
 * record into text, and the test compares one entry. Malformed rows go through the same parseAs
 * but must end in a ParseError. Further tests compare whole records, send records through toJson
 * and back, and check the exact text of a SendAttachment. The time zone is set once before the
 * tests, and the dates without a zone depend on it.
 */
#include "core/network/api_exceptions.h"
#include "core/network/mail_models.h"
#include "core/network/outgoing_models.h"

#include <QMap>
#include <QTest>

#include <ctime>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Stands for an empty optional, so that a missing value and an empty string stay different in the
// tables. No input may use this text as a real value.
const QString absent = u"<absent>"_s;

QString show(const std::optional<QString> &text)
{
    return text.value_or(absent);
}

QString show(const std::optional<QDateTime> &date)
{
    if (!date)
        return absent;
    // Converting to UTC lets dates with different offsets be compared as one text. The suffix
    // exposes a date that names the right moment but is not held in UTC, so an expected value
    // ending in plain Z also checks the time spec. An optional holding an invalid date does not
    // read as absent either, because its text has no date in it.
    return date->toUTC().toString(Qt::ISODateWithMs) + (date->timeSpec() == Qt::UTC ? u""_s : u" (not UTC)"_s);
}

QString show(const QStringList &list)
{
    // The bar keeps empty elements visible: a list of "a" and an empty string gives "[a|]", while
    // "a" alone gives "[a]".
    return u"["_s + list.join(u'|') + u"]"_s;
}

// The argument has to be a qint64 exactly. A plain int converts equally well to qint64 and to
// bool, so with both overloads present such a call would be ambiguous and not compile.
QString show(qint64 number)
{
    return QString::number(number);
}

QString show(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

// Every field of a record as text, keyed by the field's name, so one table can
// check any field of any record.
using Fields = QMap<QString, QString>;

// The overload is chosen by the record type. Plain text goes in unchanged, while optionals,
// numbers, flags and lists pass through show. A table row can only name a key listed here, so a
// new member needs an entry before a row can check it.
Fields fieldsOf(const MailAccount &a)
{
    return {{u"id"_s, a.id},
            {u"emailAddress"_s, a.emailAddress},
            {u"displayName"_s, a.displayName},
            {u"provider"_s, a.provider},
            {u"status"_s, a.status},
            {u"lastSyncedAt"_s, show(a.lastSyncedAt)},
            {u"lastSyncError"_s, show(a.lastSyncError)}};
}

Fields fieldsOf(const MailFolder &f)
{
    return {{u"id"_s, f.id}, {u"displayName"_s, f.displayName}, {u"unreadCount"_s, show(f.unreadCount)}};
}

Fields fieldsOf(const MessageListItem &m)
{
    return {{u"id"_s, m.id},
            {u"fromAddress"_s, m.fromAddress},
            {u"subject"_s, m.subject},
            {u"snippet"_s, m.snippet},
            {u"isRead"_s, show(m.isRead)},
            {u"sentAt"_s, show(m.sentAt)},
            {u"accountId"_s, show(m.accountId)},
            {u"accountEmail"_s, show(m.accountEmail)},
            {u"hasAttachments"_s, show(m.hasAttachments)},
            {u"category"_s, m.category}};
}

// Rows are reduced to their ids, which is enough to check how many there are and in what order;
// what a row contains is checked through the "row" record instead.
Fields fieldsOf(const MessagePage &p)
{
    QStringList ids;
    for (const MessageListItem &item : p.items)
        ids.append(item.id);
    return {{u"items"_s, show(ids)}, {u"nextCursor"_s, show(p.nextCursor)}};
}

Fields fieldsOf(const MailAttachment &a)
{
    return {{u"id"_s, a.id},
            {u"filename"_s, a.filename},
            {u"contentType"_s, a.contentType},
            {u"contentId"_s, a.contentId},
            {u"sizeBytes"_s, show(a.sizeBytes)},
            {u"downloadable"_s, show(a.downloadable)}};
}

Fields fieldsOf(const MailMessage &m)
{
    // Attachments appear by filename only, so a row on this field checks their order and names but
    // not their size or type.
    QStringList attachments;
    for (const MailAttachment &attachment : m.attachments)
        attachments.append(attachment.filename);
    return {{u"id"_s, m.id},
            {u"accountId"_s, m.accountId},
            {u"fromAddress"_s, m.fromAddress},
            {u"toAddresses"_s, show(m.toAddresses)},
            {u"subject"_s, m.subject},
            {u"bodyText"_s, m.bodyText},
            {u"bodyHtml"_s, m.bodyHtml},
            {u"sentAt"_s, show(m.sentAt)},
            {u"attachments"_s, show(attachments)}};
}

// Covers only part of the analytics record. Members such as unread or the daily buckets have no
// key here; completeRecordsMapEveryKey compares them as part of the whole record.
Fields fieldsOf(const MailAnalytics &a)
{
    QStringList heatmap;
    for (qint64 count : a.heatmap)
        heatmap.append(QString::number(count));
    QStringList categories;
    // A bucket becomes label=count, so one without a label still shows, as "=1".
    for (const AnalyticsBucket &bucket : a.categories)
        categories.append(bucket.label + u'=' + QString::number(bucket.count));
    QStringList noisy;
    for (const SenderStats &stats : a.noisySenders)
        noisy.append(stats.label + u'=' + QString::number(stats.count) + u'/' + QString::number(stats.unread));
    return {{u"heatmap"_s, show(heatmap)},
            {u"heatmapSize"_s, QString::number(a.heatmap.size())},
            {u"total"_s, show(a.total)},
            {u"categories"_s, show(categories)},
            {u"noisySenders"_s, show(noisy)}};
}

Fields fieldsOf(const OutgoingMessage &m)
{
    QStringList attachments;
    // The size is written beside the name, so one expected text covers both members and the order:
    // "[a.txt=2048|=0]" is two attachments, the second with no name and no size.
    for (const OutgoingAttachment &attachment : m.attachments)
        attachments.append(attachment.filename + u'=' + QString::number(attachment.sizeBytes));
    return {{u"id"_s, m.id},
            {u"subject"_s, m.subject},
            {u"bodyText"_s, m.bodyText},
            {u"state"_s, m.state},
            {u"to"_s, show(m.to)},
            {u"createdAt"_s, show(m.createdAt)},
            {u"attachments"_s, show(attachments)}};
}

Fields fieldsOf(const OutgoingPage &p)
{
    QStringList ids;
    for (const OutgoingMessage &item : p.items)
        ids.append(item.id);
    return {{u"items"_s, show(ids)}, {u"nextCursor"_s, show(p.nextCursor)}};
}

// Parses `json` as the named record and lists its fields.
Fields parseAs(const QString &record, const Json &json)
{
    // Built on the first call and kept, since parseAs runs once for each table row. The lambdas
    // give the differently typed fromJson functions one signature. They catch nothing, so a
    // ParseError passes through parseAs to the test that expects it.
    static const QMap<QString, std::function<Fields(const Json &)>> parsers{
        {u"account"_s, [](const Json &j) { return fieldsOf(MailAccount::fromJson(j)); }},
        {u"folder"_s, [](const Json &j) { return fieldsOf(MailFolder::fromJson(j)); }},
        {u"row"_s, [](const Json &j) { return fieldsOf(MessageListItem::fromJson(j)); }},
        {u"page"_s, [](const Json &j) { return fieldsOf(MessagePage::fromJson(j)); }},
        {u"message"_s, [](const Json &j) { return fieldsOf(MailMessage::fromJson(j)); }},
        {u"attachment"_s, [](const Json &j) { return fieldsOf(MailAttachment::fromJson(j)); }},
        {u"analytics"_s, [](const Json &j) { return fieldsOf(MailAnalytics::fromJson(j)); }},
        {u"bucket"_s,
         [](const Json &j) {
             // Buckets, sender stats and outgoing attachments have no fieldsOf overload, so their
             // fields are listed here.
             const AnalyticsBucket b = AnalyticsBucket::fromJson(j);
             return Fields{{u"label"_s, b.label}, {u"count"_s, show(b.count)}};
         }},
        {u"sender"_s,
         [](const Json &j) {
             const SenderStats s = SenderStats::fromJson(j);
             return Fields{{u"label"_s, s.label}, {u"count"_s, show(s.count)}, {u"unread"_s, show(s.unread)}};
         }},
        {u"outgoing"_s, [](const Json &j) { return fieldsOf(OutgoingMessage::fromJson(j)); }},
        {u"outgoingPage"_s, [](const Json &j) { return fieldsOf(OutgoingPage::fromJson(j)); }},
        {u"outgoingAttachment"_s,
         [](const Json &j) {
             const OutgoingAttachment a = OutgoingAttachment::fromJson(j);
             return Fields{{u"filename"_s, a.filename}, {u"sizeBytes"_s, show(a.sizeBytes)}};
         }},
    };
    const auto parser = parsers.find(record);
    // A misspelled record name ends the whole run. Going on would dereference the end iterator,
    // and an exception here could be mistaken for a refusal by the parser.
    if (parser == parsers.end())
        qFatal("unknown record %s", qPrintable(record));
    return (*parser)(json);
}

// Gives a JSON array with the same element repeated: numbers(3) is "[1,1,1]". Used to build
// heatmaps of a chosen length.
QByteArray numbers(int count, const char *each = "1")
{
    QByteArrayList parts;
    for (int i = 0; i < count; ++i)
        parts.append(each);
    return '[' + parts.join(',') + ']';
}

// The 168 values all differ, so a lost, moved or rounded slot changes the result. Rounding halves
// up would turn the first slot, 0.5, into 1 instead of 0.
QByteArray risingHeatmap()
{
    // 0.5, 1.5, ... 167.5: each slot truncates to its own index.
    QByteArrayList parts;
    for (int i = 0; i < 168; ++i)
        parts.append(QByteArray::number(i) + ".5");
    return '[' + parts.join(',') + ']';
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them. A slot ending in _data
// fills the table for the slot of the same name, which then runs once per row, so the two names
// have to stay paired.
class TestMailModels : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test function, so the zone is in place before a
    // date is parsed.
    void initTestCase()
    {
        // Local time for the dates without a zone: a fixed UTC+05:30, no summer time.
        qputenv("TZ", "XST-05:30");
        // Makes the C library read TZ again. In this notation the sign is reversed: -05:30 means
        // five and a half hours east of Greenwich, so local 12:34:56 is 07:04:56 UTC.
        tzset();
    }

    // Each row checks one field of one record that must parse. Rows that must fail belong in
    // rejectsMalformedRecords_data.
    void readsMembers_data()
    {
        // The column names and types have to match the QFETCH lines in readsMembers. Values
        // streamed into a row need the column's exact type too, hence the _s and _ba suffixes
        // throughout.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");

        // text with a default, optional text, unknown keys
        QTest::newRow("account without status is disabled") << u"account"_s << R"({"id":"a"})"_ba << u"status"_s
                                                             << u"disabled"_s;
        // An explicit null counts as a missing key and gets the same default.
        QTest::newRow("account with null status is disabled")
            << u"account"_s << R"({"id":"a","status":null})"_ba << u"status"_s << u"disabled"_s;
        // The status is neither checked against known values nor trimmed nor changed in case: the
        // trailing blank and the mixed case have to survive.
        QTest::newRow("account status taken unchanged")
            << u"account"_s << R"({"id":"a","status":"AUTH_error "})"_ba << u"status"_s << u"AUTH_error "_s;
        QTest::newRow("account without last_sync_error has none")
            << u"account"_s << R"({"id":"a"})"_ba << u"lastSyncError"_s << absent;
        QTest::newRow("account null last_sync_error has none")
            << u"account"_s << R"({"id":"a","last_sync_error":null})"_ba << u"lastSyncError"_s << absent;
        // An empty text is a value of its own here; only a missing or null key gives no value.
        QTest::newRow("account empty last_sync_error is empty, not absent")
            << u"account"_s << R"({"id":"a","last_sync_error":""})"_ba << u"lastSyncError"_s << u""_s;
        QTest::newRow("account missing display name is empty")
            << u"account"_s << R"({"id":"a"})"_ba << u"displayName"_s << u""_s;
        // The key that differs only in case holds a number. Matching keys without regard to case
        // could pick up the 5 and refuse the record.
        QTest::newRow("unknown keys of any type are ignored")
            << u"account"_s << R"({"id":"a","extra":{"x":[1]},"Email_Address":5,"email_address":"u@x.test"})"_ba
            << u"emailAddress"_s << u"u@x.test"_s;
        QTest::newRow("id keeps its text exactly")
            << u"account"_s << R"({"id":" a\/b é\u0000z"})"_ba << u"id"_s << u" a/b é\u0000z"_s;
        QTest::newRow("account last_synced_at read as a date")
            << u"account"_s << R"({"id":"a","last_synced_at":"2024-05-01T10:00:00Z"})"_ba << u"lastSyncedAt"_s
            << u"2024-05-01T10:00:00.000Z"_s;

        // numbers
        QTest::newRow("fraction truncated") << u"folder"_s << R"({"id":"f","unread_count":3.9})"_ba
                                            << u"unreadCount"_s << u"3"_s;
        // Tells truncation from rounding down, which would give -4.
        QTest::newRow("negative fraction truncated toward zero")
            << u"folder"_s << R"({"id":"f","unread_count":-3.9})"_ba << u"unreadCount"_s << u"-3"_s;
        QTest::newRow("exponent form") << u"folder"_s << R"({"id":"f","unread_count":1.5e2})"_ba << u"unreadCount"_s
                                       << u"150"_s;
        QTest::newRow("null number is 0") << u"folder"_s << R"({"id":"f","unread_count":null})"_ba
                                          << u"unreadCount"_s << u"0"_s;
        QTest::newRow("missing number is 0") << u"folder"_s << R"({"id":"f"})"_ba << u"unreadCount"_s << u"0"_s;
        // This is 2^63 - 1, the top of qint64. A detour through double would round it to 2^63,
        // which no longer fits, so integers have to be read as integers.
        QTest::newRow("largest whole number kept")
            << u"folder"_s << R"({"id":"f","unread_count":9223372036854775807})"_ba << u"unreadCount"_s
            << u"9223372036854775807"_s;
        QTest::newRow("smallest whole number kept")
            << u"folder"_s << R"({"id":"f","unread_count":-9223372036854775808})"_ba << u"unreadCount"_s
            << u"-9223372036854775808"_s;
        // The value is 2^64 - 1. A plain cast to a signed 64-bit number would wrap it to -1; the
        // parser has to stop at the limit instead.
        QTest::newRow("integer beyond 64 bits held at the top")
            << u"folder"_s << R"({"id":"f","unread_count":18446744073709551615})"_ba << u"unreadCount"_s
            << u"9223372036854775807"_s;
        // Converting a double outside the target range to an integer is undefined in C++, so the
        // limit has to be applied before the conversion.
        QTest::newRow("huge fraction held at the top")
            << u"folder"_s << R"({"id":"f","unread_count":1e300})"_ba << u"unreadCount"_s << u"9223372036854775807"_s;
        QTest::newRow("huge negative fraction held at the bottom")
            << u"folder"_s << R"({"id":"f","unread_count":-1e300})"_ba << u"unreadCount"_s
            << u"-9223372036854775808"_s;

        // message rows
        QTest::newRow("row without category is primary")
            << u"row"_s << R"({"id":"m"})"_ba << u"category"_s << u"primary"_s;
        QTest::newRow("row with null category is primary")
            << u"row"_s << R"({"id":"m","category":null})"_ba << u"category"_s << u"primary"_s;
        QTest::newRow("row category taken as given")
            << u"row"_s << R"({"id":"m","category":"finance"})"_ba << u"category"_s << u"finance"_s;
        QTest::newRow("row without is_read is unread") << u"row"_s << R"({"id":"m"})"_ba << u"isRead"_s << u"false"_s;
        QTest::newRow("row is_read true") << u"row"_s << R"({"id":"m","is_read":true})"_ba << u"isRead"_s
                                          << u"true"_s;
        QTest::newRow("row without has_attachments has none")
            << u"row"_s << R"({"id":"m"})"_ba << u"hasAttachments"_s << u"false"_s;
        // The thread id has no place in the record, yet its type is still checked: null passes
        // here, while a number is refused in rejectsMalformedRecords_data.
        QTest::newRow("row null thread_id is accepted")
            << u"row"_s << R"({"id":"m","thread_id":null,"subject":"s"})"_ba << u"subject"_s << u"s"_s;
        QTest::newRow("row without account_id has none")
            << u"row"_s << R"({"id":"m"})"_ba << u"accountId"_s << absent;
        QTest::newRow("row account_email kept")
            << u"row"_s << R"({"id":"m","account_email":"me@x.test"})"_ba << u"accountEmail"_s << u"me@x.test"_s;
        // A date of the wrong type is dropped and the row still parses. That is laxer than the
        // text members of a row, and laxer than created_at of an outgoing message, where a number
        // is refused.
        QTest::newRow("sent_at as a number is absent")
            << u"row"_s << R"({"id":"m","sent_at":1714557600})"_ba << u"sentAt"_s << absent;
        QTest::newRow("sent_at empty is absent") << u"row"_s << R"({"id":"m","sent_at":""})"_ba << u"sentAt"_s
                                                 << absent;
        QTest::newRow("sent_at not a date is absent")
            << u"row"_s << R"({"id":"m","sent_at":"yesterday"})"_ba << u"sentAt"_s << absent;
        QTest::newRow("sent_at as an object is absent")
            << u"row"_s << R"({"id":"m","sent_at":{"t":1}})"_ba << u"sentAt"_s << absent;

        // pages
        QTest::newRow("page without next_cursor is the last")
            << u"page"_s << R"({"data":[{"id":"1"}]})"_ba << u"nextCursor"_s << absent;
        QTest::newRow("page with null next_cursor is the last")
            << u"page"_s << R"({"data":[],"next_cursor":null})"_ba << u"nextCursor"_s << absent;
        // The cursor is carried through as it came, without decoding or escaping, so characters
        // that mean something in a URL or in Base64 stay untouched.
        QTest::newRow("page cursor kept exactly")
            << u"page"_s << R"({"next_cursor":"b64+/=?&x y"})"_ba << u"nextCursor"_s << u"b64+/=?&x y"_s;
        QTest::newRow("page without data is empty") << u"page"_s << R"({})"_ba << u"items"_s << u"[]"_s;
        // Missing and null data both give an empty page; an object in its place is an error.
        QTest::newRow("page with null data is empty") << u"page"_s << R"({"data":null})"_ba << u"items"_s
                                                      << u"[]"_s;
        // The ids are out of order on purpose, so that any sorting would show.
        QTest::newRow("page keeps the order of its rows")
            << u"page"_s << R"({"data":[{"id":"3"},{"id":"1"},{"id":"2"}]})"_ba << u"items"_s << u"[3|1|2]"_s;

        // whole messages
        QTest::newRow("to_addresses as a string is an empty list")
            << u"message"_s << R"({"id":"m","to_addresses":"a@x.test"})"_ba << u"toAddresses"_s << u"[]"_s;
        // Elements that are not strings are skipped, neither converted nor treated as errors: of
        // the six here, the first and the fourth remain.
        QTest::newRow("to_addresses keeps only its strings")
            << u"message"_s << R"({"id":"m","to_addresses":["a@x.test",1,null,"b@x.test",["c"],{"d":1}]})"_ba
            << u"toAddresses"_s << u"[a@x.test|b@x.test]"_s;
        // Unlike folder_id or thread_id, this key is not even checked for its type.
        QTest::newRow("cc_addresses of any type does not fail")
            << u"message"_s << R"({"id":"m","cc_addresses":7})"_ba << u"id"_s << u"m"_s;
        // For these keys null is as good as missing. Values of a wrong type for the same keys are
        // refused further down.
        QTest::newRow("validated members null are accepted")
            << u"message"_s << R"({"id":"m","folder_id":null,"thread_id":null,"has_attachments":null,"is_read":null})"_ba
            << u"id"_s << u"m"_s;
        QTest::newRow("message missing bodies are empty")
            << u"message"_s << R"({"id":"m"})"_ba << u"bodyHtml"_s << u""_s;
        QTest::newRow("message null attachments is an empty list")
            << u"message"_s << R"({"id":"m","attachments":null})"_ba << u"attachments"_s << u"[]"_s;
        // The empty object shows that the filename default also applies to attachments nested in a
        // message.
        QTest::newRow("message attachments read in order")
            << u"message"_s << R"({"id":"m","attachments":[{"filename":"b.pdf"},{}]})"_ba << u"attachments"_s
            << u"[b.pdf|attachment]"_s;

        // attachments
        QTest::newRow("attachment without filename is named attachment")
            << u"attachment"_s << R"({"id":"x"})"_ba << u"filename"_s << u"attachment"_s;
        // The default name replaces a missing filename, not an empty one.
        QTest::newRow("attachment empty filename stays empty")
            << u"attachment"_s << R"({"filename":""})"_ba << u"filename"_s << u""_s;
        QTest::newRow("attachment without id has an empty id")
            << u"attachment"_s << R"({"filename":"a.png"})"_ba << u"id"_s << u""_s;
        QTest::newRow("attachment size truncated")
            << u"attachment"_s << R"({"size_bytes":1023.99})"_ba << u"sizeBytes"_s << u"1023"_s;

        // analytics
        QTest::newRow("heatmap of 168 kept in order, each truncated")
            << u"analytics"_s << R"({"heatmap":)"_ba + risingHeatmap() + '}' << u"heatmapSize"_s << u"168"_s;
        // One slot too few, and one too many in the next row, empty the whole heatmap. It is not
        // padded or cut, and the record as a whole still parses.
        QTest::newRow("heatmap of 167 is empty")
            << u"analytics"_s << R"({"heatmap":)"_ba + numbers(167) + '}' << u"heatmapSize"_s << u"0"_s;
        QTest::newRow("heatmap of 169 is empty")
            << u"analytics"_s << R"({"heatmap":)"_ba + numbers(169) + '}' << u"heatmapSize"_s << u"0"_s;
        QTest::newRow("heatmap null is empty") << u"analytics"_s << R"({"heatmap":null})"_ba << u"heatmapSize"_s
                                               << u"0"_s;
        QTest::newRow("no heatmap is empty") << u"analytics"_s << R"({"total":4})"_ba << u"heatmapSize"_s << u"0"_s;
        QTest::newRow("analytics total truncated") << u"analytics"_s << R"({"total":41.7})"_ba << u"total"_s
                                                   << u"41"_s;
        // The first count is truncated from 2.5 to 2, and the second bucket has no label, which
        // leaves only "=1".
        QTest::newRow("analytics buckets read in order")
            << u"analytics"_s << R"({"categories":[{"label":"finance","count":2.5},{"count":1}]})"_ba
            << u"categories"_s << u"[finance=2|=1]"_s;
        QTest::newRow("analytics sender stats")
            << u"analytics"_s << R"({"noisy_senders":[{"label":"news@x.test","count":9,"unread":8.9}]})"_ba
            << u"noisySenders"_s << u"[news@x.test=9/8]"_s;
        QTest::newRow("bucket without label") << u"bucket"_s << R"({"count":3})"_ba << u"label"_s << u""_s;
        QTest::newRow("sender without unread") << u"sender"_s << R"({"label":"x"})"_ba << u"unread"_s << u"0"_s;

        // outgoing
        QTest::newRow("outgoing without state is sending")
            << u"outgoing"_s << R"({"id":"o"})"_ba << u"state"_s << u"sending"_s;
        // An unknown state is passed on, not replaced by the default.
        QTest::newRow("outgoing unknown state kept as given")
            << u"outgoing"_s << R"({"id":"o","state":"queued"})"_ba << u"state"_s << u"queued"_s;
        // Single elements are filtered as in to_addresses, but the list itself is stricter: a
        // string or an object in place of the array is refused.
        QTest::newRow("outgoing to keeps only its strings")
            << u"outgoing"_s << R"({"id":"o","to":["a@x.test",false,"b@x.test"]})"_ba << u"to"_s
            << u"[a@x.test|b@x.test]"_s;
        QTest::newRow("outgoing null to is empty") << u"outgoing"_s << R"({"id":"o","to":null})"_ba << u"to"_s
                                                   << u"[]"_s;
        // Text that holds no date gives no value, even when empty. Values that are not text, such
        // as numbers and booleans, are refused for this key.
        QTest::newRow("outgoing created_at empty is absent")
            << u"outgoing"_s << R"({"id":"o","created_at":""})"_ba << u"createdAt"_s << absent;
        QTest::newRow("outgoing created_at null is absent")
            << u"outgoing"_s << R"({"id":"o","created_at":null})"_ba << u"createdAt"_s << absent;
        QTest::newRow("outgoing created_at not a date is absent")
            << u"outgoing"_s << R"({"id":"o","created_at":"soon"})"_ba << u"createdAt"_s << absent;
        // The offset is taken off to reach UTC: 10:00 at +02:00 is 08:00Z.
        QTest::newRow("outgoing created_at read as a date")
            << u"outgoing"_s << R"({"id":"o","created_at":"2024-05-01T10:00:00+02:00"})"_ba << u"createdAt"_s
            << u"2024-05-01T08:00:00.000Z"_s;
        // An outgoing attachment without a filename keeps an empty name, whereas a received one is
        // called "attachment".
        QTest::newRow("outgoing attachments")
            << u"outgoing"_s << R"({"id":"o","attachments":[{"filename":"a.txt","size_bytes":2048.5},{}]})"_ba
            << u"attachments"_s << u"[a.txt=2048|=0]"_s;
        QTest::newRow("outgoing page cursor") << u"outgoingPage"_s << R"({"data":[{"id":"o1"}],"next_cursor":"c2"})"_ba
                                              << u"nextCursor"_s << u"c2"_s;
        QTest::newRow("outgoing page without data is empty")
            << u"outgoingPage"_s << R"({"next_cursor":null})"_ba << u"items"_s << u"[]"_s;
    }
    void readsMembers()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        // Parsing by range uses the array's own length, so the input does not depend on a
        // terminating zero.
        const Fields fields = parseAs(record, Json::parse(json.constBegin(), json.constEnd()));
        // A QMap gives an empty string for an unknown key, so without this check a misspelled
        // field name would pass in the rows that expect empty text.
        QVERIFY2(fields.contains(field), qPrintable(field));
        QCOMPARE(fields.value(field), expected);
    }

    // The table only looks at the size of the heatmap; here the value in each slot is checked.
    // Slot 41 comes from 41.5 and must read 41.
    void heatmapKeepsEverySlot()
    {
        const QByteArray json = R"({"heatmap":)"_ba + risingHeatmap() + '}';
        const MailAnalytics analytics = MailAnalytics::fromJson(Json::parse(json.constBegin(), json.constEnd()));
        // A failed comparison leaves the function, so an empty heatmap is reported here and cannot
        // slip through the loop, which would then compare nothing.
        QCOMPARE(analytics.heatmap.size(), 168);
        for (qsizetype slot = 0; slot < analytics.heatmap.size(); ++slot)
            QCOMPARE(analytics.heatmap.at(slot), qint64(slot));
    }

    // The input in these rows is valid JSON of the wrong shape, so the refusal has to come from
    // the record parsers and not from the JSON syntax.
    void rejectsMalformedRecords_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");

        // An account cannot do without its id: missing, null and numeric ids are all refused,
        // while other members fall back to a default.
        QTest::newRow("account without id") << u"account"_s << R"({"email_address":"a@x.test"})"_ba;
        QTest::newRow("account null id") << u"account"_s << R"({"id":null})"_ba;
        QTest::newRow("account numeric id") << u"account"_s << R"({"id":17})"_ba;
        QTest::newRow("account numeric email") << u"account"_s << R"({"id":"a","email_address":5})"_ba;
        QTest::newRow("account status list") << u"account"_s << R"({"id":"a","status":["ok"]})"_ba;
        QTest::newRow("account last_sync_error false") << u"account"_s << R"({"id":"a","last_sync_error":false})"_ba;
        QTest::newRow("account not an object") << u"account"_s << R"(["a"])"_ba;
        // A null in place of the record is an error, although null for an optional member means
        // the member is missing.
        QTest::newRow("account null") << u"account"_s << "null"_ba;
        // Numbers are not read out of text, nor is true taken as 1.
        QTest::newRow("folder unread_count as text") << u"folder"_s << R"({"id":"f","unread_count":"3"})"_ba;
        QTest::newRow("folder unread_count as bool") << u"folder"_s << R"({"id":"f","unread_count":true})"_ba;
        QTest::newRow("folder display_name as number") << u"folder"_s << R"({"id":"f","display_name":1})"_ba;
        // The value is not kept in the record, but a wrong type still fails the whole row.
        QTest::newRow("row thread_id as number (validated only)") << u"row"_s << R"({"id":"m","thread_id":5})"_ba;
        // Flags have to be real JSON booleans; neither "true" nor 1 will do.
        QTest::newRow("row is_read as text") << u"row"_s << R"({"id":"m","is_read":"true"})"_ba;
        QTest::newRow("row is_read as number") << u"row"_s << R"({"id":"m","is_read":1})"_ba;
        QTest::newRow("row category as number") << u"row"_s << R"({"id":"m","category":5})"_ba;
        QTest::newRow("row account_id as number") << u"row"_s << R"({"id":"m","account_id":5})"_ba;
        QTest::newRow("page data as object") << u"page"_s << R"({"data":{"id":"1"}})"_ba;
        // One bad element fails the whole page instead of being left out, unlike the address
        // lists, which skip what they cannot use.
        QTest::newRow("page data element not an object") << u"page"_s << R"({"data":[{"id":"1"},"2"]})"_ba;
        QTest::newRow("page data element without id") << u"page"_s << R"({"data":[{"id":"1"},{}]})"_ba;
        QTest::newRow("page next_cursor as number") << u"page"_s << R"({"next_cursor":2})"_ba;
        QTest::newRow("message folder_id as number (validated only)")
            << u"message"_s << R"({"id":"m","folder_id":3})"_ba;
        QTest::newRow("message has_attachments as text (validated only)")
            << u"message"_s << R"({"id":"m","has_attachments":"yes"})"_ba;
        QTest::newRow("message is_read as number (validated only)") << u"message"_s << R"({"id":"m","is_read":0})"_ba;
        QTest::newRow("message account_id as number") << u"message"_s << R"({"id":"m","account_id":1})"_ba;
        QTest::newRow("message attachments as object") << u"message"_s << R"({"id":"m","attachments":{}})"_ba;
        QTest::newRow("message attachment element as text")
            << u"message"_s << R"({"id":"m","attachments":["a.pdf"]})"_ba;
        // An error inside a nested attachment reaches the caller of the message parser; the
        // attachment is not silently dropped.
        QTest::newRow("message with a malformed attachment")
            << u"message"_s << R"({"id":"m","attachments":[{"size_bytes":"12"}]})"_ba;
        QTest::newRow("attachment downloadable as text") << u"attachment"_s << R"({"downloadable":"true"})"_ba;
        QTest::newRow("analytics heatmap as text") << u"analytics"_s << R"({"heatmap":"0,1"})"_ba;
        // Cutting the closing bracket off 167 ones and adding a null gives exactly 168 slots. The
        // length is right, so only the null can be the cause of the failure.
        QTest::newRow("analytics heatmap with a null slot")
            << u"analytics"_s << R"({"heatmap":)"_ba + numbers(167).chopped(1) + ",null]}";
        // The types of the slots count even when the length is wrong. Two numbers would give an
        // empty heatmap, but a text among them is an error, so the length must not be the reason
        // to skip the type check.
        QTest::newRow("analytics heatmap with a text slot, wrong length too")
            << u"analytics"_s << R"({"heatmap":[1,"2"]})"_ba;
        QTest::newRow("analytics total as text") << u"analytics"_s << R"({"total":"1"})"_ba;
        // The buckets under daily, and those under top_senders and accounts below, are not listed
        // by fieldsOf, but their parsers still run and can refuse the record.
        QTest::newRow("analytics bucket element as number") << u"analytics"_s << R"({"daily":[1]})"_ba;
        QTest::newRow("analytics bucket with numeric label")
            << u"analytics"_s << R"({"top_senders":[{"label":3}]})"_ba;
        QTest::newRow("analytics sender stats with text unread")
            << u"analytics"_s << R"({"accounts":[{"label":"a","unread":"1"}]})"_ba;
        // Stricter than to_addresses of a received message, where a string gives an empty list.
        QTest::newRow("outgoing to as text") << u"outgoing"_s << R"({"id":"o","to":"a@x.test"})"_ba;
        QTest::newRow("outgoing to as object") << u"outgoing"_s << R"({"id":"o","to":{}})"_ba;
        // Here a number is an error, while sent_at with the same number is merely absent.
        QTest::newRow("outgoing created_at as number") << u"outgoing"_s << R"({"id":"o","created_at":1714557600})"_ba;
        QTest::newRow("outgoing created_at as bool") << u"outgoing"_s << R"({"id":"o","created_at":true})"_ba;
        QTest::newRow("outgoing without id") << u"outgoing"_s << R"({"to":[]})"_ba;
        QTest::newRow("outgoing attachment element as text")
            << u"outgoing"_s << R"({"id":"o","attachments":["a"]})"_ba;
        QTest::newRow("outgoing attachment numeric filename")
            << u"outgoingAttachment"_s << R"({"filename":1})"_ba;
        QTest::newRow("outgoing page element failing") << u"outgoingPage"_s << R"({"data":[{"id":1}]})"_ba;
        // An empty array is not an empty page; the outer value has to be an object.
        QTest::newRow("outgoing page as array") << u"outgoingPage"_s << R"([])"_ba;
    }
    void rejectsMalformedRecords()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        // Parsed outside the macro below, so that only the conversion into a record can produce
        // the expected exception.
        const Json parsed = Json::parse(json.constBegin(), json.constEnd());
        // The returned fields do not matter. The row passes only when ParseError, or a type
        // derived from it, is thrown; returning normally or throwing something else fails it.
        QVERIFY_THROWS_EXCEPTION(ParseError, parseAs(record, parsed));
    }

    // Calls the date parser directly, without a record around it. The first block holds accepted
    // forms with their UTC result; the second holds input that has to give no value, without an
    // exception.
    void parseDate_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected"); // UTC

        QTest::newRow("Z") << R"("2024-03-10T12:34:56Z")"_ba << u"2024-03-10T12:34:56.000Z"_s;
        QTest::newRow("lower-case z and t") << R"("2024-03-10t12:34:56z")"_ba << u"2024-03-10T12:34:56.000Z"_s;
        QTest::newRow("blank instead of T") << R"("2024-03-10 12:34:56Z")"_ba << u"2024-03-10T12:34:56.000Z"_s;
        // Extra digits are cut off; rounding .123999 would give .124.
        QTest::newRow("microseconds cut to milliseconds")
            << R"("2024-03-10T12:34:56.123999Z")"_ba << u"2024-03-10T12:34:56.123Z"_s;
        // Fraction digits count from the left, so .5 is 500 milliseconds and not 5.
        QTest::newRow("one fraction digit") << R"("2024-03-10T12:34:56.5Z")"_ba << u"2024-03-10T12:34:56.500Z"_s;
        QTest::newRow("comma fraction") << R"("2024-03-10T12:34:56,25Z")"_ba << u"2024-03-10T12:34:56.250Z"_s;
        QTest::newRow("positive offset") << R"("2024-03-10T12:34:56+03:00")"_ba << u"2024-03-10T09:34:56.000Z"_s;
        // Going to UTC adds the 2:30 to 22:30, which gives 25:00 and so 01:00 on the next day.
        QTest::newRow("negative offset without colon crosses the day")
            << R"("2024-03-10T22:30:00-0230")"_ba << u"2024-03-11T01:00:00.000Z"_s;
        QTest::newRow("hours-only offset") << R"("2024-03-10T12:00:00+05")"_ba << u"2024-03-10T07:00:00.000Z"_s;
        QTest::newRow("zero offset") << R"("2024-03-10T12:00:00-00:00")"_ba << u"2024-03-10T12:00:00.000Z"_s;
        // Local time less 5:30 gives 07:04:56. The row holds only with the zone set in
        // initTestCase.
        QTest::newRow("no zone is local time (UTC+05:30 here)")
            << R"("2024-03-10T12:34:56")"_ba << u"2024-03-10T07:04:56.000Z"_s;
        // Midnight less 5:30 falls on the evening before, so the UTC date differs from the one in
        // the input.
        QTest::newRow("date only is local midnight") << R"("2024-03-10")"_ba << u"2024-03-09T18:30:00.000Z"_s;
        QTest::newRow("minutes without seconds") << R"("2024-03-10T12:34Z")"_ba << u"2024-03-10T12:34:00.000Z"_s;
        QTest::newRow("basic format") << R"("20240310T123456Z")"_ba << u"2024-03-10T12:34:56.000Z"_s;
        QTest::newRow("leap day") << R"("2024-02-29T00:00:00Z")"_ba << u"2024-02-29T00:00:00.000Z"_s;
        // A sign has to go with the six-digit year; the leading zeros then yield the ordinary year
        // 2024.
        QTest::newRow("expanded six-digit year") << R"("+002024-03-10T00:00:00Z")"_ba << u"2024-03-10T00:00:00.000Z"_s;

        QTest::newRow("empty") << R"("")"_ba << absent;
        QTest::newRow("words") << R"("last Tuesday")"_ba << absent;
        // 2023 is not a leap year, so the day does not exist. It is not moved on to 1 March.
        QTest::newRow("no leap day") << R"("2023-02-29T00:00:00Z")"_ba << absent;
        QTest::newRow("month 13") << R"("2024-13-01T00:00:00Z")"_ba << absent;
        QTest::newRow("hour 25") << R"("2024-03-10T25:00:00Z")"_ba << absent;
        QTest::newRow("minute 60") << R"("2024-03-10T12:60:00Z")"_ba << absent;
        // Offsets have ranges of their own: neither 24 hours nor 60 minutes is accepted, though
        // the date and time before them are fine.
        QTest::newRow("offset of 24 hours") << R"("2024-03-10T12:00:00+24:00")"_ba << absent;
        QTest::newRow("offset minutes 60") << R"("2024-03-10T12:00:00+01:60")"_ba << absent;
        // The whole text has to be a date. A valid beginning is not enough, and surrounding blanks
        // are not trimmed.
        QTest::newRow("trailing text") << R"("2024-03-10T12:00:00Z junk")"_ba << absent;
        QTest::newRow("leading blank") << R"(" 2024-03-10T12:00:00Z")"_ba << absent;
        QTest::newRow("two-digit year") << R"("24-03-10")"_ba << absent;
        QTest::newRow("zone without a time") << R"("2024-03-10Z")"_ba << absent;
        // These are digits in the Unicode sense, so a check such as QChar::isDigit would let them
        // through; the parser must take ASCII digits only.
        QTest::newRow("non-ASCII digits") << R"("٢٠٢٤-03-10")"_ba << absent;
        // A number is not read as seconds since 1970.
        QTest::newRow("number") << "1710073696"_ba << absent;
        QTest::newRow("null") << "null"_ba << absent;
        QTest::newRow("bool") << "true"_ba << absent;
        QTest::newRow("array") << R"(["2024-03-10"])"_ba << absent;
    }
    void parseDate()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        // The text from show covers the moment, the milliseconds and whether the date is held in
        // UTC, all in one comparison.
        QCOMPARE(show(mail_models::_parseDate(Json::parse(json.constBegin(), json.constEnd()))), expected);
    }

    void parseStringList_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        // Duplicates are kept, and nothing is sorted.
        QTest::newRow("strings in order") << R"(["b","a","b"])"_ba << u"[b|a|b]"_s;
        // Of eight elements only the two strings remain, "a" and the empty one. The empty string
        // counts as a string, which is what the trailing bar in the result shows.
        QTest::newRow("other elements dropped") << R"([1,"a",null,true,{},[],"",2.5])"_ba << u"[a|]"_s;
        // A lone string is neither split at its comma nor wrapped into a list of one.
        QTest::newRow("string") << R"("a,b")"_ba << u"[]"_s;
        QTest::newRow("object") << R"({"0":"a"})"_ba << u"[]"_s;
        QTest::newRow("null") << "null"_ba << u"[]"_s;
    }
    void parseStringList()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(show(mail_models::_parseStringList(Json::parse(json.constBegin(), json.constEnd()))), expected);
    }

    // Every key of a complete service answer lands in its own field.
    void completeRecordsMapEveryKey()
    {
        const Json account = Json::parse(R"({"id":"acc-1","email_address":"me@gmail.test","display_name":"Work",)"
            R"("provider":"gmail","status":"auth_error","last_synced_at":"2024-05-01T10:00:00Z",)"
            R"("last_sync_error":"Invalid credentials"})");
        // The values are matched to the members by position. Reordering members of the same type
        // in the struct would change what this record means without a compile error, so both have
        // to change together.
        const MailAccount expectedAccount{u"acc-1"_s,
                                          u"me@gmail.test"_s,
                                          u"Work"_s,
                                          u"gmail"_s,
                                          u"auth_error"_s,
                                          QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC),
                                          u"Invalid credentials"_s};
        QVERIFY(MailAccount::fromJson(account) == expectedAccount);

        const Json folder = Json::parse(R"({"id":"f-9","display_name":"Входящие","unread_count":12})");
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // macro argument at the commas inside the braces.
        QVERIFY((MailFolder::fromJson(folder) == MailFolder{u"f-9"_s, u"Входящие"_s, 12}));

        const Json row = Json::parse(R"({"id":"m-1","thread_id":"t-1","from_address":"\u0022Shop\u0022 <no-reply@shop.test>",)"
            R"("subject":"Receipt","snippet":"Total €12.50","is_read":true,"sent_at":"2024-05-02T08:15:00+02:00",)"
            R"("account_id":"acc-1","account_email":"me@gmail.test","has_attachments":true,"category":"purchases"})");
        // The thread id from the JSON has no counterpart here. The time 08:15 at +02:00 is
        // expected as 06:15 UTC.
        const MessageListItem expectedRow{u"m-1"_s,
                                          u"\"Shop\" <no-reply@shop.test>"_s,
                                          u"Receipt"_s,
                                          u"Total €12.50"_s,
                                          true,
                                          QDateTime(QDate(2024, 5, 2), QTime(6, 15), Qt::UTC),
                                          u"acc-1"_s,
                                          u"me@gmail.test"_s,
                                          true,
                                          u"purchases"_s};
        QVERIFY(MessageListItem::fromJson(row) == expectedRow);

        const Json message = Json::parse(R"({"id":"m-1","account_id":"acc-1","folder_id":"f-9","thread_id":"t-1",)"
            R"("from_address":"a@x.test","to_addresses":["me@gmail.test","b@x.test"],"cc_addresses":["c@x.test"],)"
            R"("subject":"Hi","body_text":"Hello","body_html":"<p>Hello</p>","has_attachments":true,"is_read":false,)"
            R"("sent_at":"2024-05-02T08:15:00Z","attachments":[{"id":"att-1","filename":"logo.png",)"
            R"("content_type":"image/png","content_id":"logo@x","size_bytes":2048,"downloadable":true}]})");
        // The folder id, thread id, cc addresses and the two flags in the JSON are left out of the
        // expected record, since the parser checks or ignores them without keeping them.
        const MailMessage expectedMessage{
            u"m-1"_s,
            u"acc-1"_s,
            u"a@x.test"_s,
            {u"me@gmail.test"_s, u"b@x.test"_s},
            u"Hi"_s,
            u"Hello"_s,
            u"<p>Hello</p>"_s,
            QDateTime(QDate(2024, 5, 2), QTime(8, 15), Qt::UTC),
            {MailAttachment{u"att-1"_s, u"logo.png"_s, u"image/png"_s, u"logo@x"_s, 2048, true}}};
        QVERIFY(MailMessage::fromJson(message) == expectedMessage);

        const Json analytics = Json::parse(R"({"total":10,"unread":4,"attachments":2,"today":1,)"
            R"("categories":[{"label":"primary","count":6}],"top_senders":[{"label":"a@x.test","count":3}],)"
            R"("daily":[{"label":"2024-05-01","count":5}],"last_week":7,"previous_week":3,)"
            R"("unread_categories":[{"label":"social","count":2}],)"
            R"("noisy_senders":[{"label":"news@x.test","count":5,"unread":5}],)"
            R"("accounts":[{"label":"me@gmail.test","count":10,"unread":4}]})");
        // The six plain numbers 10, 4, 2, 1, 7 and 3 all differ, so two swapped keys would show.
        // The empty braces at the end are the heatmap, which the JSON does not contain.
        const MailAnalytics expectedAnalytics{10,
                                              4,
                                              2,
                                              1,
                                              {{u"primary"_s, 6}},
                                              {{u"a@x.test"_s, 3}},
                                              {{u"2024-05-01"_s, 5}},
                                              7,
                                              3,
                                              {{u"social"_s, 2}},
                                              {{u"news@x.test"_s, 5, 5}},
                                              {{u"me@gmail.test"_s, 10, 4}},
                                              {}};
        QVERIFY(MailAnalytics::fromJson(analytics) == expectedAnalytics);

        const Json outgoing = Json::parse(R"({"id":"o-1","to":["a@x.test"],"subject":"Re: Hi","body_text":"Thanks",)"
            R"("state":"failed","created_at":"2024-05-02T09:00:00Z","attachments":[{"filename":"a.pdf","size_bytes":10}]})");
        // The positions follow the record, not the JSON: the recipients come after the state here,
        // though "to" is the second key in the input.
        const OutgoingMessage expectedOutgoing{u"o-1"_s,
                                               u"Re: Hi"_s,
                                               u"Thanks"_s,
                                               u"failed"_s,
                                               {u"a@x.test"_s},
                                               QDateTime(QDate(2024, 5, 2), QTime(9, 0), Qt::UTC),
                                               {{u"a.pdf"_s, 10}}};
        QVERIFY(OutgoingMessage::fromJson(outgoing) == expectedOutgoing);
    }

    // What the client keeps of an answer reads back as the same record.
    void keptRecordsReadBack()
    {
        // Covers what could get lost on the way out and back: text outside ASCII, quotation marks
        // and a fraction of a second. Writing the date in whole seconds would drop the 250
        // milliseconds.
        MailAccount account;
        account.id = u"acc-1"_s;
        account.emailAddress = u"анна@пример.рф"_s;
        account.provider = u"gmail"_s;
        account.status = u"auth_error"_s;
        account.lastSyncedAt = QDateTime(QDate(2026, 12, 1), QTime(9, 30, 15, 250), Qt::UTC);
        account.lastSyncError = u"Login \"failed\""_s;
        QCOMPARE(MailAccount::fromJson(account.toJson()), account);
        // With only the id set, this checks that unset optionals come back unset, not as empty
        // text, and that the result is still accepted by the parser.
        MailAccount bare;
        bare.id = u"acc-2"_s;
        QCOMPARE(MailAccount::fromJson(bare.toJson()), bare);

        MailFolder folder { u"f-1"_s, u"Входящие"_s, 42 };
        QCOMPARE(MailFolder::fromJson(folder.toJson()), folder);

        MailMessage message;
        message.id = u"m-1"_s;
        message.accountId = u"acc-1"_s;
        message.fromAddress = u"Anna <anna@example.org>"_s;
        message.toAddresses = { u"me@example.org"_s, u"you@example.org"_s };
        message.subject = u"Plan \u2014 Q4"_s;
        message.bodyText = u"Line one\nLine two\u0000end"_s;
        message.bodyHtml = u"<p>Hi</p>"_s;
        // The last millisecond of a day: rounding up when writing would move the message into the
        // next month.
        message.sentAt = QDateTime(QDate(2026, 11, 30), QTime(23, 59, 59, 999), Qt::UTC);
        MailAttachment file;
        file.id = u"att-1"_s;
        file.filename = u"plan.pdf"_s;
        file.contentType = u"application/pdf"_s;
        file.contentId = u"<img1@x>"_s;
        file.sizeBytes = 245'760;
        file.downloadable = true;
        // The second attachment has nothing set and must still come back equal. Leaving out an
        // empty filename when writing would not do, since a missing one is read as "attachment".
        message.attachments = { file, MailAttachment() };
        QCOMPARE(MailMessage::fromJson(message.toJson()), message);
        MailMessage undated;
        undated.id = u"m-2"_s;
        // Goes through the dumped text, whereas the checks above hand the Json value over
        // directly, so this one also needs the output to be valid JSON. An undated message has to
        // stay undated.
        QCOMPARE(MailMessage::fromJson(Json::parse(undated.toJson().dump())), undated);
    }

    // The whole serialized text is compared, so the order of the keys and the lack of blanks
    // matter as well. The content type is the same for .txt, .pdf and a name without an extension.
    void sendAttachmentToJson_data()
    {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no bytes give empty content")
            << u"empty.txt"_s << QByteArray()
            << uR"({"filename":"empty.txt","content_type":"application/octet-stream","content":""})"_s;
        // The bits of fb ff split into 62, 63 and 60, which standard Base64 writes as "+/8" plus
        // one padding mark. The URL variant would give "-_8=" instead.
        QTest::newRow("standard alphabet with padding")
            << u"отчёт.pdf"_s << QByteArray("\xfb\xff", 2)
            << uR"({"filename":"отчёт.pdf","content_type":"application/octet-stream","content":"+/8="})"_s;
        // One byte fills only two characters: 4d splits into 19 and 16, "T" and "Q", and two marks
        // complete the group of four.
        QTest::newRow("two padding marks")
            << u"a"_s << "M"_ba << uR"({"filename":"a","content_type":"application/octet-stream","content":"TQ=="})"_s;
        // Sixty bytes make twenty groups of "aaa", each encoded as "YWFh", 80 characters in all.
        // That is longer than the 76 at which MIME encoders break lines, so an inserted break
        // would show. The expected text is made by replacing each of twenty x with one group.
        QTest::newRow("no line breaks in long content")
            << u"long.bin"_s << QByteArray(60, 'a')
            << (uR"({"filename":"long.bin","content_type":"application/octet-stream","content":")"_s
                + QString(20, u'x').replace(u"x"_s, u"YWFh"_s) + uR"("})"_s);
    }
    void sendAttachmentToJson()
    {
        QFETCH(QString, filename);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString((SendAttachment{filename, bytes}.toJson().dump())), expected);
    }
};

// Provides main with a QCoreApplication, so the tests run without a display. The include after it
// is needed because a class with Q_OBJECT is defined in a source file, and its generated code has
// to be compiled where the class is visible.
QTEST_GUILESS_MAIN(TestMailModels)
#include "test_mail_models.moc"
