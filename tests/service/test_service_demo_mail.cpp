// The demo mail: what a seeding creates, that it is the same every time and
// happens once, the files it attaches, the welcome mail of a new mailbox and
// the mail that arrives while the service runs.

#include "auth_service.h"
#include "crypto.h"
#include "database.h"
#include "demo_files.h"
#include "demo_mail.h"
#include "mail_store.h"
#include "migrations.h"
#include "service_fixture.h"

#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

#include <zlib.h>

#include <set>

using namespace ondrel::service;
using ondrel::service::testing::FakeClock;

namespace {

// Seedings and welcome mail are built at this one instant, so the checks on `sent_at` can use
// exact bounds and two seedings can be compared byte for byte. It equals the start of `FakeClock`,
// so both kinds of test share one time line.
constexpr std::int64_t kNow = FakeClock::kStart;

// Fills just the two columns given here. The new id is read inside the same `run` callback as the
// insert, before another insert on that connection could replace it.
std::int64_t addUser(Database &database, const std::string &email)
{
    return database.run([&](Connection &c) {
        c.execute("INSERT INTO users (email, created_at) VALUES (?, ?)", email, kNow);
        return c.lastInsertId();
    });
}

// Reads the first column of the first row without looking at what `step()` returned. That fits
// aggregates such as `COUNT(*)`, which give one row even when nothing matches.
std::int64_t count(Database &database, const std::string &sql)
{
    return database.run([&](Connection &c) {
        auto s = c.prepare(sql);
        s.step();
        return s.integer(0);
    });
}

// Rows come back in the order the SQL gives them, so a caller that compares the whole vector needs
// an `ORDER BY`, while one that searches it does not.
std::vector<std::string> column(Database &database, const std::string &sql)
{
    return database.run([&](Connection &c) {
        std::vector<std::string> out;
        auto s = c.prepare(sql);
        while (s.step())
            out.push_back(s.text(0));
        return out;
    });
}

// The pattern may match anywhere in a value, so a test that means the whole string has to write
// `^` and `$` itself. The Unicode option makes classes such as `\d` and `\b` work on Cyrillic text
// as well as on ASCII.
bool anyMatches(const std::vector<std::string> &values, const QString &pattern)
{
    const QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    return std::any_of(values.begin(), values.end(),
        [&](const std::string &value) { return expression.match(QString::fromStdString(value)).hasMatch(); });
}

// Everything a seeding wrote, in row order, as one digest.
std::string digestOfMail(Database &database)
{
    // Each row becomes one line of text. In SQLite, joining with NULL gives NULL, so the
    // `COALESCE` keeps the file name and size of an attachment without content in the digest.
    // `hex` turns binary content into text. User and account ids are left out, but folder, thread
    // and message ids take part.
    const auto rows = database.run([](Connection &c) {
        std::string all;
        for (const char *sql : { "SELECT email_address || '|' || display_name || '|' || provider || '|' || "
                                 "status FROM mail_accounts "
                                 "ORDER BY id",
                 "SELECT name || '|' || role || '|' || position FROM mail_folders ORDER BY id",
                 "SELECT folder_id || '|' || thread_id || '|' || from_address || '|' || to_addresses || '|' "
                 "|| "
                 "cc_addresses || '|' || subject || '|' || body_text || '|' || body_html || '|' || category "
                 "|| '|' || "
                 "is_read || '|' || sent_at FROM mail_messages ORDER BY id",
                 "SELECT message_id || '|' || filename || '|' || content_type || '|' || content_id || '|' || "
                 "size_bytes || '|' || hex(COALESCE(content, '')) FROM mail_attachments ORDER BY id" }) {
            auto s = c.prepare(sql);
            while (s.step())
                all += s.text(0) + "\n";
        }
        return all;
    });
    // Hashing keeps a failed comparison short: the test prints two digests instead of the text of
    // thousands of messages.
    return crypto::toHex(crypto::sha256(rows));
}

// The entries of a ZIP archive, inflated, with their stored checksums verified.
std::optional<std::map<std::string, std::string>> unzip(const crypto::Bytes &archive)
{
    // Walks the local headers from the start of the archive instead of using the directory at its
    // end. Each header has 30 fixed bytes, then the name, an extra field and the packed data, so
    // the next header starts where the data ends. Numbers are little-endian, which is why `le16`
    // and `le32` put the bytes together by hand.
    std::map<std::string, std::string> entries;
    const auto le16
        = [&](std::size_t at) { return std::uint32_t(archive[at]) | std::uint32_t(archive[at + 1]) << 8; };
    const auto le32 = [&](std::size_t at) { return le16(at) | le16(at + 2) << 16; };
    std::size_t at = 0;
    // The loop ends at the first position that does not carry the local header signature. In a
    // complete archive that is where the central directory begins, which the check after the loop
    // confirms.
    while (at + 30 <= archive.size() && le32(at) == 0x04034b50) {
        const std::uint32_t method = le16(at + 8);
        const std::uint32_t crc = le32(at + 14);
        const std::uint32_t packed = le32(at + 18);
        const std::uint32_t size = le32(at + 22);
        const std::uint32_t nameLength = le16(at + 26);
        const std::uint32_t extra = le16(at + 28);
        const std::string name(archive.begin() + long(at + 30), archive.begin() + long(at + 30 + nameLength));
        const std::size_t data = at + 30 + nameLength + extra;
        // Method 8 is deflate. An entry stored without compression is refused, so a generator that
        // switched to storing would fail here although its archive is valid ZIP.
        if (method != 8 || data + packed > archive.size())
            return std::nullopt;
        std::string content(size, '\0');
        z_stream stream {};
        // Negative window bits select raw deflate, which is what ZIP holds. With a positive value
        // zlib would expect its own header and reject the data.
        inflateInit2(&stream, -15);
        stream.next_in = const_cast<Bytef *>(archive.data() + data);
        stream.avail_in = packed;
        stream.next_out = reinterpret_cast<Bytef *>(content.data());
        stream.avail_out = size;
        // The output buffer has exactly the size the header claims. If the real content is longer,
        // inflate cannot reach the end of the stream, so the result is not `Z_STREAM_END` and the
        // archive is refused.
        const int result = inflate(&stream, Z_FINISH);
        inflateEnd(&stream);
        if (result != Z_STREAM_END
            || crc32(0, reinterpret_cast<const Bytef *>(content.data()), uInt(content.size())) != crc)
            return std::nullopt;
        // A second entry with the same name would replace the first, so the size of the map counts
        // distinct names, not headers.
        entries[name] = content;
        // The next header is found from the sizes in this one. An archive that leaves them zero
        // and writes them after the data would already have been refused, because inflate gets no
        // input.
        at = data + packed;
    }
    // The central directory and its end record follow.
    if (at + 4 > archive.size() || le32(at) != 0x02014b50)
        return std::nullopt;
    return entries;
}

// A PDF whose cross-reference table points at its objects.
bool pdfIsWellFormed(const std::string &pdf, int objects)
{
    // `rfind` with position 0 tests the prefix alone instead of searching the whole file. The last
    // six bytes must be `%%EOF` and its newline, so nothing may follow the end marker.
    if (pdf.rfind("%PDF-1.4\n", 0) != 0 || pdf.size() < 6 || pdf.substr(pdf.size() - 6) != "%%EOF\n")
        return false;
    const auto startxref = pdf.rfind("startxref\n");
    if (startxref == std::string::npos)
        return false;
    // The 10 skips `startxref` and its newline; `stoul` then stops at the newline after the
    // number. The last `startxref` is taken because the one at the end of the file is the one a
    // reader uses.
    const std::size_t xref = std::stoul(pdf.substr(startxref + 10));
    if (pdf.compare(xref, 5, "xref\n") != 0)
        return false;
    // The line of the free entry, after "xref" and "0 N".
    std::size_t line = pdf.find('\n', pdf.find('\n', xref) + 1) + 1;
    for (int object = 1; object <= objects; ++object) {
        // `line` starts at the free entry, which belongs to object 0, so moving on one line before
        // reading gives object 1 its own entry on the first pass.
        line = pdf.find('\n', line) + 1;
        // An entry begins with a byte offset of ten digits. For object 3 the file must have `3 0
        // obj` at exactly that offset, so a generator that miscounts bytes before an object is
        // caught.
        const std::size_t offset = std::stoul(pdf.substr(line, 10));
        const std::string expected = std::to_string(object) + " 0 obj";
        if (pdf.compare(offset, expected.size(), expected) != 0)
            return false;
    }
    return true;
}

} // namespace

// Tests that need rows open their own in-memory database, so none depends on what another one left
// behind or on the order in which they run. `otherSizes` runs once for each row that
// `otherSizes_data` adds; Qt Test pairs the two by name.
class TestServiceDemoMail : public QObject
{
    Q_OBJECT

private slots:
    void demoSeedHasEveryKindOfMail();
    void seedingIsRepeatableAndHappensOnce();
    void otherSizes_data();
    void otherSizes();
    void generatedFilesAreValid();
    void seededAttachmentsAreValidFiles();
    void welcomeMailSpeaksTheProvidersLanguage();
    void newMailArrivesOnlyInConnectedDemoMailboxes();
};

// Seeds one full demo set and then looks at it from many sides with SQL. Most checks are lower
// bounds or "at least one matches", so the wording of the mail can change freely, while totals,
// categories, mailboxes and file types are fixed.
void TestServiceDemoMail::demoSeedHasEveryKindOfMail()
{
    Database database(":memory:", serviceMigrations());
    const std::int64_t user = addUser(database, "demo@ondrel.test");
    const DemoMailReport report = seedDemoMail(database, user, DemoMailSize::Demo, kNow);
    QVERIFY(report.created);
    QCOMPARE(report.mailboxes, 3);
    QCOMPARE(report.messages, std::int64_t(2400));
    QCOMPARE(count(database, "SELECT COUNT(*) FROM mail_messages"), std::int64_t(2400));

    // Three mailboxes: a Gmail, a Yandex and a custom IMAP one, all connected.
    QCOMPARE(column(database, "SELECT provider || ' ' || status FROM mail_accounts ORDER BY id"),
        (std::vector<std::string> { "gmail ok", "yandex ok", "custom ok" }));
    const auto folders = column(database, "SELECT name FROM mail_folders");
    for (const char *name :
        { "Inbox", "Входящие", "Отправленные", "Черновики", "Корзина", "Избранное", "Spam", "Archive" })
        QVERIFY2(std::find(folders.begin(), folders.end(), name) != folders.end(), name);
    // Every mailbox has one inbox, and every folder has some mail or is a special one.
    QCOMPARE(count(database, "SELECT COUNT(*) FROM mail_folders WHERE role = 'inbox'"), std::int64_t(3));
    // Counts folders without a single message and expects none. The starred folder and those named
    // `Clients/...` are left out of the count, so they may be empty.
    QCOMPARE(count(database,
                 "SELECT COUNT(*) FROM mail_folders f WHERE NOT EXISTS "
                 "(SELECT 1 FROM mail_messages m WHERE m.folder_id = f.id) AND f.role NOT IN ('starred')"
                 " AND f.name NOT LIKE 'Clients/%'"),
        std::int64_t(0));

    // The last 60 days, nothing in the future; read and unread mail.
    QCOMPARE(count(database,
                 "SELECT COUNT(*) FROM mail_messages WHERE sent_at > " + std::to_string(kNow)
                     + " OR sent_at < " + std::to_string(kNow - 60 * 24 * 3600)),
        std::int64_t(0));
    // Besides staying inside the 60 days, some mail must fall into the last 24 hours; otherwise a
    // freshly seeded inbox would have nothing recent to show.
    QVERIFY(count(database,
                "SELECT COUNT(*) FROM mail_messages WHERE sent_at > " + std::to_string(kNow - 24 * 3600))
        > 0);
    QVERIFY(count(database, "SELECT COUNT(*) FROM mail_messages WHERE is_read = 0") > 100);
    QVERIFY(count(database, "SELECT COUNT(*) FROM mail_messages WHERE is_read = 1") > 1000);

    // All seven categories.
    QCOMPARE(column(database, "SELECT DISTINCT category FROM mail_messages ORDER BY 1"),
        (std::vector<std::string> {
            "attachments", "finance", "newsletters", "primary", "purchases", "security", "social" }));

    // Senders: people with display names (also quoted ones), brands, noreply addresses, bare addresses.
    const auto senders = column(database, "SELECT DISTINCT from_address FROM mail_messages");
    // A display name in the form "Last, First" has to be quoted, because a bare comma would
    // separate two addresses. This pattern requires such a name, so address parsing has a case to
    // work on.
    QVERIFY(anyMatches(senders, QStringLiteral(R"(^"[^"]+, [^"]+" <[^>]+>$)")));
    QVERIFY(anyMatches(senders, QStringLiteral(R"(^[A-Z][a-z]+ [A-Z][a-z]+ <[^>]+>$)")));
    QVERIFY(anyMatches(senders, QStringLiteral(R"(<no-?reply@)")));
    QVERIFY(anyMatches(senders, QStringLiteral(R"(^[^<> ]+@[^<> ]+$)")));
    QVERIFY(anyMatches(senders, QStringLiteral(R"(^\p{Cyrillic}+ \p{Cyrillic}+ <)")));
    // Only reserved or made-up domains.
    const QRegularExpression reserved(QStringLiteral(
        R"(@([a-z0-9-]+\.)*(example\.(com|org|net)|[a-z0-9-]+\.(test|example|invalid)|example|test|invalid)$)"));
    const QRegularExpression address(QStringLiteral(R"([A-Za-z0-9._%+'-]+@[A-Za-z0-9.-]+)"));
    for (const std::string &value : column(database,
             "SELECT from_address || ' ' || to_addresses || ' ' || cc_addresses FROM mail_messages")) {
        auto matches = address.globalMatch(QString::fromStdString(value));
        while (matches.hasNext()) {
            const QString found = matches.next().captured(0);
            QVERIFY2(reserved.match(found).hasMatch(), qPrintable(found));
        }
    }

    // English and Russian text, plain and HTML bodies.
    const auto subjects = column(database, "SELECT subject FROM mail_messages");
    QVERIFY(anyMatches(subjects, QStringLiteral(R"(^[\x20-\x7e]+$)")));
    QVERIFY(anyMatches(subjects, QStringLiteral(R"(\p{Cyrillic})")));
    QVERIFY(
        count(database, "SELECT COUNT(*) FROM mail_messages WHERE body_html = '' AND body_text <> ''") > 500);
    QVERIFY(
        count(database, "SELECT COUNT(*) FROM mail_messages WHERE body_html <> '' AND body_text = ''") > 10);
    QVERIFY(
        count(database, "SELECT COUNT(*) FROM mail_messages WHERE body_html <> '' AND body_text <> ''") > 10);

    // Verification codes in both languages, amounts in four currencies, long tracking links.
    const auto bodies = column(database, "SELECT subject || '\n' || body_text FROM mail_messages");
    QVERIFY(anyMatches(bodies, QStringLiteral(R"(verification code is \d{4,8}\b)")));
    QVERIFY(anyMatches(bodies, QStringLiteral(R"(Код подтверждения|код подтверждения: \d{3}[- ]?\d{3})")));
    QVERIFY(anyMatches(bodies, QStringLiteral(R"(\$\d[\d,]*\.\d\d)")));
    QVERIFY(anyMatches(bodies, QStringLiteral(R"(€\d[\d,]*\.\d\d)")));
    QVERIFY(anyMatches(bodies, QStringLiteral(R"(£\d[\d,]*\.\d\d)")));
    QVERIFY(anyMatches(bodies, QStringLiteral(R"(\d[\d ]*(,\d\d)? руб\.)")));
    QVERIFY(anyMatches(bodies, QStringLiteral(R"(https://\S{81,})")));

    // Attachments: PDF, PNG and .docx, some too large to fetch.
    QCOMPARE(column(database,
                 "SELECT DISTINCT content_type FROM mail_attachments WHERE content IS NOT NULL ORDER BY 1"),
        (std::vector<std::string> { "application/pdf",
            "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "image/png" }));
    QVERIFY(count(database, "SELECT COUNT(*) FROM mail_attachments WHERE content IS NULL") > 0);
    QVERIFY(count(database, "SELECT COUNT(*) FROM mail_attachments WHERE filename LIKE '%.docx'") > 0);
    // A message flagged as having attachments must own at least one file with an empty
    // `content_id`. Inline images alone do not justify the flag.
    QCOMPARE(count(database,
                 "SELECT COUNT(*) FROM mail_messages m WHERE has_attachments = 1 AND NOT EXISTS "
                 "(SELECT 1 FROM mail_attachments a WHERE a.message_id = m.id AND a.content_id = '')"),
        std::int64_t(0));

    // Newsletters with inline images that their HTML refers to by Content-ID, and remote images.
    const std::int64_t inline_ = count(database,
        "SELECT COUNT(*) FROM mail_messages m JOIN mail_attachments a ON a.message_id = m.id "
        "WHERE a.content_id <> '' AND a.content_type = 'image/png' AND a.content IS NOT NULL "
        "AND (instr(m.body_html, 'cid:' || a.content_id) > 0 OR instr(lower(m.body_html), 'cid:&lt;' || "
        "a.content_id) > 0)");
    QVERIFY(inline_ > 10);
    QVERIFY(count(database, "SELECT COUNT(*) FROM mail_messages WHERE body_html LIKE '%<img src=\"https://%'")
        > 10);

    // Hostile HTML for the sanitiser, unread in the inboxes.
    for (const char *needle : { "<script", " onerror=", " onload=", " onclick=", "href=\"javascript:",
             "src=\"data:text/html", "<iframe", "<form", "<object", "href=\"file:" }) {
        // The needles go straight into a single-quoted SQL literal. They contain double quotes but
        // no single ones; a new needle with a single quote would have to double it.
        const std::string sql
            = std::string("SELECT COUNT(*) FROM mail_messages m JOIN mail_folders f ON f.id = "
                          "m.folder_id WHERE f.role = 'inbox' AND m.is_read = 0 AND instr(m.body_html, '")
            + needle + "') > 0";
        QVERIFY2(count(database, sql) > 0, needle);
    }
}

// Compares two seedings in separate databases, then seeds one of them again. Equal digests mean
// the generator takes nothing from a random source, the real clock or the user's id.
void TestServiceDemoMail::seedingIsRepeatableAndHappensOnce()
{
    Database first(":memory:", serviceMigrations());
    Database second(":memory:", serviceMigrations());
    // Different users and an unrelated account first: the data does not depend on ids.
    addUser(second, "someone@example.com");
    const std::int64_t firstUser = addUser(first, "demo@ondrel.test");
    // With the extra user added before it, this user gets a different id from `firstUser`, so
    // content that depended on the user id would change the digest.
    const std::int64_t secondUser = addUser(second, "demo@ondrel.test");
    QVERIFY(seedDemoMail(first, firstUser, DemoMailSize::Demo, kNow).created);
    QVERIFY(seedDemoMail(second, secondUser, DemoMailSize::Demo, kNow).created);
    const std::string digest = digestOfMail(first);
    QCOMPARE(QString::fromStdString(digestOfMail(second)), QString::fromStdString(digest));

    // The repeat uses a time one hour later on purpose. Had it written mail again, the new times
    // would differ from the old ones and the digest check below would notice.
    const DemoMailReport again = seedDemoMail(first, firstUser, DemoMailSize::Demo, kNow + 3600);
    QVERIFY(!again.created);
    // A refused seeding still reports how many messages there are, so a caller can show the total
    // without a query of its own.
    QCOMPARE(again.messages, std::int64_t(2400));
    QCOMPARE(QString::fromStdString(digestOfMail(first)), QString::fromStdString(digest));
    // Also when a larger set is asked for later.
    QVERIFY(!seedDemoMail(first, firstUser, DemoMailSize::Large, kNow).created);
    // Still the 2400 of the demo set, not 50000 and not the sum of both: the larger request
    // neither replaces the mail nor adds to it.
    QCOMPARE(count(first, "SELECT COUNT(*) FROM mail_messages"), std::int64_t(2400));
    QCOMPARE(count(first, "SELECT COUNT(*) FROM mail_accounts"), std::int64_t(3));
}

void TestServiceDemoMail::otherSizes_data()
{
    // The size travels as an `int` because a table column needs a type known to Qt's meta type
    // system; the test casts it back to the enum.
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("mailboxes");
    QTest::addColumn<qint64>("messages");
    QTest::newRow("second demo account") << int(DemoMailSize::Small) << 1 << qint64(150);
    QTest::newRow("large") << int(DemoMailSize::Large) << 3 << qint64(50000);
}

void TestServiceDemoMail::otherSizes()
{
    QFETCH(int, size);
    QFETCH(int, mailboxes);
    QFETCH(qint64, messages);
    Database database(":memory:", serviceMigrations());
    const std::int64_t user = addUser(database, "demo@ondrel.test");
    const DemoMailReport report = seedDemoMail(database, user, DemoMailSize(size), kNow);
    QCOMPARE(report.mailboxes, mailboxes);
    QCOMPARE(report.messages, messages);
    QCOMPARE(count(database, "SELECT COUNT(*) FROM mail_messages"), messages);
    QCOMPARE(count(database, "SELECT COUNT(*) FROM mail_accounts"), std::int64_t(mailboxes));
    // Even the set of 150 messages has to cover all seven categories, so a generator that picks
    // categories purely by chance could fail here.
    QCOMPARE(count(database, "SELECT COUNT(DISTINCT category) FROM mail_messages"), std::int64_t(7));
    // The function that predicts the size must agree with what was really written, so both are
    // held to the same number.
    QCOMPARE(demoMessageCount(DemoMailSize(size)), messages);
}

void TestServiceDemoMail::generatedFilesAreValid()
{
    // PNG: decodes to the painted pixels.
    const crypto::Bytes png = demo_files::png(3, 2, [](int x, int y) {
        // The factors keep the values within a byte: the largest x is 2 and the largest y is 1, so
        // pixel (2, 1) becomes (200, 200, 7), as checked below.
        return demo_files::Rgb { std::uint8_t(x * 100), std::uint8_t(y * 200), 7 };
    });
    const QImage image = QImage::fromData(png.data(), int(png.size()), "PNG");
    QCOMPARE(image.size(), QSize(3, 2));
    QCOMPARE(image.pixel(2, 1), qRgb(200, 200, 7));
    QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 7));
    // The banner is generated twice, once for its bytes and once for its length, which works
    // because equal input gives equal output. Both temporaries live until `fromData` has returned.
    const QImage banner = QImage::fromData(demo_files::bannerPng(160, 48, { 10, 20, 30 }).data(),
        int(demo_files::bannerPng(160, 48, { 10, 20, 30 }).size()), "PNG");
    QCOMPARE(banner.size(), QSize(160, 48));
    QCOMPARE(banner.pixel(159, 0), qRgb(10, 20, 30));

    // PDF: cross references point at the objects; text outside ASCII and the
    // string delimiters cannot break the page's content stream.
    const crypto::Bytes pdf
        = demo_files::pdf("Receipt (copy) \\ 1", { "Total: EUR 12.50", "Итого: 100 руб." });
    const std::string pdfText(crypto::asText(pdf));
    // The page needs five objects, so the cross-reference table is followed for numbers 1 to 5.
    QVERIFY(pdfIsWellFormed(pdfText, 5));
    // Parentheses delimit strings in PDF and the backslash escapes, so each one in the title must
    // appear with a backslash before it. The C++ literal doubles them once more.
    QVERIFY(pdfText.find("(Receipt \\(copy\\) \\\\ 1) Tj") != std::string::npos);
    // One question mark stands for each letter, not for each byte: the five letters of the first
    // word take ten bytes in UTF-8 but give five marks.
    QVERIFY(pdfText.find("(?????: 100 ???.) Tj") != std::string::npos);
    // Checks that the declared length is exact. The 8 skips `/Length ` and the 7 skips `stream`
    // with its newline; adding the length to the start of the data must land on the nine letters
    // of `endstream`.
    const auto length = pdfText.find("/Length ");
    const auto stream = pdfText.find("stream\n", length) + 7;
    QCOMPARE(pdfText.compare(stream + std::stoul(pdfText.substr(length + 8)), 9, "endstream"), 0);

    // DOCX: a ZIP whose parts are intact and whose document is XML holding the text.
    const crypto::Bytes docx = demo_files::docx("Отчёт & <план>", { "Первый абзац", "Second \"paragraph\"" });
    const auto entries = unzip(docx);
    QVERIFY(entries.has_value());
    QCOMPARE(entries->size(), std::size_t(3));
    QVERIFY(entries->count("[Content_Types].xml") && entries->count("_rels/.rels"));
    QString text;
    QXmlStreamReader reader(QByteArray::fromStdString(entries->at("word/document.xml")));
    // Joins the character data and ignores the tags. Line breaks or indentation between elements
    // would show up in the text, so the exact comparison also requires a document without them.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::Characters)
            text += reader.text();
    }
    // `atEnd()` also becomes true after a parse error, so without this check a broken document
    // would look like a short one.
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(text, QStringLiteral("Отчёт & <план>Первый абзацSecond \"paragraph\""));
    // The same input gives the same bytes.
    QVERIFY(docx == demo_files::docx("Отчёт & <план>", { "Первый абзац", "Second \"paragraph\"" }));
}

// Applies the checks for generated files to what a seeding really stored, after a round trip
// through the database, and compares each recorded size with the length of its content.
void TestServiceDemoMail::seededAttachmentsAreValidFiles()
{
    Database database(":memory:", serviceMigrations());
    const std::int64_t user = addUser(database, "demo@ondrel.test");
    seedDemoMail(database, user, DemoMailSize::Small, kNow);
    const auto files = database.run([](Connection &c) {
        std::vector<std::pair<std::string, crypto::Bytes>> out;
        auto s = c.prepare(
            "SELECT content_type, content, size_bytes FROM mail_attachments WHERE content IS NOT NULL");
        while (s.step()) {
            // A mismatch is passed on as a marker entry, since `QVERIFY` returns without a value
            // and so cannot be used in a lambda that returns a vector.
            if (s.integer(2) != std::int64_t(s.blob(1).size()))
                out.push_back({ "size mismatch", {} });
            out.push_back({ s.text(0), s.blob(1) });
        }
        return out;
    });
    std::set<std::string> checked;
    for (const auto &[type, content] : files) {
        QVERIFY(type != "size mismatch");
        if (type == "image/png")
            QVERIFY(!QImage::fromData(content.data(), int(content.size()), "PNG").isNull());
        else if (type == "application/pdf")
            QVERIFY(pdfIsWellFormed(std::string(crypto::asText(content)), 5));
        else
            QVERIFY(unzip(content).has_value());
        checked.insert(type);
    }
    // Guards against a loop that had nothing to check: at least two kinds of file must have been
    // seen.
    QVERIFY(checked.size() >= 2);
}

// Both calls differ in address and provider but share the folder and the time, so the language of
// the subject follows from those two inputs. The loop then checks the recipient, folder, unread
// state and age of the English set.
void TestServiceDemoMail::welcomeMailSpeaksTheProvidersLanguage()
{
    const auto english = welcomeMessages("me@example.com", "gmail", 7, kNow);
    const auto russian = welcomeMessages("me@example.net", "yandex", 7, kNow);
    QCOMPARE(english.size(), std::size_t(3));
    QCOMPARE(russian.size(), std::size_t(3));
    QCOMPARE(QString::fromStdString(english[0].subject), QStringLiteral("Welcome to Ondrel"));
    QCOMPARE(QString::fromStdString(russian[0].subject), QStringLiteral("Добро пожаловать в Ondrel"));
    for (const NewMessage &message : english) {
        QCOMPARE(message.folderId, std::int64_t(7));
        QCOMPARE(message.to, std::vector<std::string> { "me@example.com" });
        // The messages may be spread over the last ten minutes, but none may lie in the future,
        // where it would stay above mail that arrives next.
        QVERIFY(message.sentAt <= kNow && message.sentAt > kNow - 600);
        QVERIFY(!message.isRead);
    }
}

void TestServiceDemoMail::newMailArrivesOnlyInConnectedDemoMailboxes()
{
    Database database(":memory:", serviceMigrations());
    FakeClock clock;
    // A delay of zero makes work due at once, so `finishDueWork()` can connect the mailbox below
    // without moving the clock. The second setting is the one password that logging in refuses.
    MailStore store(database, clock.clock(), MailSettings { std::chrono::milliseconds(0), "wrong-password" });
    const std::int64_t user = addUser(database, "demo@ondrel.test");

    // No demo mailbox at all: nothing to deliver to, also not to an ordinary mailbox.
    NewMailbox own { "own@example.org", "", "custom", "own@example.org", "pw", "imap.example.org", 993, "ssl",
        "smtp.example.org", 587, "starttls" };
    store.createMailbox(user, own);
    store.finishDueWork();
    const std::int64_t welcomed = count(database, "SELECT COUNT(*) FROM mail_messages");
    // These three are the welcome mail of the ordinary mailbox. Their presence proves it is
    // connected, so the refusal on the next line is not caused by a mailbox still waiting for its
    // login.
    QCOMPARE(welcomed, std::int64_t(3));
    QVERIFY(!store.deliverDemoMail(42));

    seedDemoMail(database, user, DemoMailSize::Small, clock.now());
    const std::int64_t before = count(database, "SELECT COUNT(*) FROM mail_messages");
    // Moves past the instant of the seeding, so the query on `sent_at` below picks out delivered
    // messages and not seeded ones.
    clock.advance(std::chrono::seconds(30));
    // Each seed stands for one delivery. Twenty different seeds must give twenty messages and, as
    // checked further down, more than five different subjects.
    for (std::uint64_t seed = 1; seed <= 20; ++seed)
        QVERIFY(store.deliverDemoMail(seed));
    QCOMPARE(count(database, "SELECT COUNT(*) FROM mail_messages"), before + 20);
    // All new: unread, in the demo mailbox's inbox, sent now.
    QCOMPARE(count(database,
                 "SELECT COUNT(*) FROM mail_messages m JOIN mail_folders f ON f.id = m.folder_id "
                 "JOIN mail_accounts a ON a.id = m.account_id WHERE m.sent_at = "
                     + std::to_string(clock.now())
                     + " AND m.is_read = 0 AND f.role = 'inbox' AND a.receives_demo_mail = 1"),
        std::int64_t(20));
    QVERIFY(count(database,
                "SELECT COUNT(DISTINCT subject) FROM mail_messages WHERE sent_at = "
                    + std::to_string(clock.now()))
        > 5);

    // A demo mailbox whose login fails receives nothing.
    database.run([](Connection &c) {
        // Changes the status directly in the table, since no login attempt is needed to test how
        // delivery reacts to it.
        c.executeScript("UPDATE mail_accounts SET status = 'auth_error' WHERE receives_demo_mail = 1");
    });
    QVERIFY(!store.deliverDemoMail(7));
}

// Runs the tests with a core application, without a window system. `QImage` can decode from memory
// without one.
QTEST_GUILESS_MAIN(TestServiceDemoMail)
#include "test_service_demo_mail.moc"
