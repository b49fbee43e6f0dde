// The service's building blocks without the network: one-time password
// arithmetic, encodings, password hashes, schema migrations, the command line
// and the demo seed.

#include "api_error.h"
#include "auth_service.h"
#include "crypto.h"
#include "database.h"
#include "demo_seed.h"
#include "migrations.h"
#include "options.h"
#include "service_fixture.h"
#include "totp.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <map>
#include <regex>

using namespace ondrel::service;
using ondrel::service::testing::FakeClock;
using ondrel::service::testing::fastSettings;

namespace {

// Copies the bytes by iterator range, so the length comes from the QByteArray and a zero byte
// inside it would be kept. Callers that pass a literal go through QByteArray first, which ends at
// the terminating zero.
crypto::Bytes bytesOf(const QByteArray &text)
{
    return crypto::Bytes(text.begin(), text.end());
}

// Turns one table cell into an argument list by cutting at blanks. There is no quoting, so a row
// cannot express a value that contains a blank; an empty value has to be written as "--flag=".
std::vector<std::string> splitArguments(const QString &line)
{
    std::vector<std::string> out;
    // Skipping empty parts makes an empty cell yield no arguments at all, instead of one empty
    // argument that the parser would have to judge.
    const auto parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        out.push_back(part.toStdString());
    return out;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot named like a test plus "_data" fills that test's table, and the test then runs once per
// row, so each pair must keep matching names.
class TestServiceCore : public QObject
{
    Q_OBJECT

private slots:
    void totpMatchesRfc6238Vectors_data();
    void totpMatchesRfc6238Vectors();
    void totpAcceptsOneStepOfDriftOnce_data();
    void totpAcceptsOneStepOfDriftOnce();
    void base32FollowsRfc4648_data();
    void base32FollowsRfc4648();
    void base32RejectsMalformedText_data();
    void base32RejectsMalformedText();
    void passwordHashes();
    void migrationsAreNumberedAndAtomic();
    void databaseRefusesNewerSchema();
    void databaseFileIsPrivate();
    void emptyBlobsStayEmpty();
    void commandLine_data();
    void commandLine();
    void demoSeedCreatesOnceAndReplacesGivenValues();
};

void TestServiceCore::totpMatchesRfc6238Vectors_data()
{
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QByteArray>("eightDigits");
    // The SHA-1 rows of RFC 6238 appendix B, secret "12345678901234567890".
    QTest::newRow("59") << qint64(59) << QByteArray("94287082");
    // This time and the next lie two seconds apart on either side of a step boundary: with
    // 30-second steps, 37037037 * 30 = 1111111110. The codes must therefore differ. This one also
    // starts with 0, which is lost if the code is not padded to its full width.
    QTest::newRow("1111111109") << qint64(1111111109) << QByteArray("07081804");
    QTest::newRow("1111111111") << qint64(1111111111) << QByteArray("14050471");
    // The last six digits are 005924, so the six-digit comparison covers two leading zeros as
    // well.
    QTest::newRow("1234567890") << qint64(1234567890) << QByteArray("89005924");
    QTest::newRow("2000000000") << qint64(2000000000) << QByteArray("69279037");
    // 20000000000 does not fit in 32 bits, so this row fails if the time is narrowed anywhere
    // before it is divided into steps.
    QTest::newRow("20000000000") << qint64(20000000000) << QByteArray("65353130");
}

// Checks each time twice against one expected text: with eight digits as tabled, then with the
// default digit count against its tail, for example 94287082 and 287082.
void TestServiceCore::totpMatchesRfc6238Vectors()
{
    QFETCH(qint64, time);
    QFETCH(QByteArray, eightDigits);
    const crypto::Bytes secret = bytesOf("12345678901234567890");
    QCOMPARE(QByteArray::fromStdString(totp::codeAt(secret, time, 8)), eightDigits);
    // Six digits are the same number modulo 10^6.
    QCOMPARE(QByteArray::fromStdString(totp::codeAt(secret, time)), eightDigits.right(6));
}

void TestServiceCore::totpAcceptsOneStepOfDriftOnce_data()
{
    QTest::addColumn<int>("codeStepOffset");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("current step") << 0 << true;
    QTest::newRow("one step behind") << -1 << true;
    QTest::newRow("one step ahead") << 1 << true;
    QTest::newRow("two steps behind") << -2 << false;
    QTest::newRow("two steps ahead") << 2 << false;
}

// Builds a code for a step at a chosen distance from the current one and asks whether it is
// accepted at the fixed time. The window reaches one step either way, and a step that was already
// used is refused even inside it.
void TestServiceCore::totpAcceptsOneStepOfDriftOnce()
{
    QFETCH(int, codeStepOffset);
    QFETCH(bool, accepted);
    const crypto::Bytes secret = bytesOf("12345678901234567890");
    // With 30-second steps this is two seconds into step 56666667. A fixed time and secret also
    // keep the outcome the same on each run, since six-digit codes of different steps can coincide
    // by chance.
    const std::int64_t now = 1'700'000'012;
    const std::int64_t step = totp::stepAt(now) + codeStepOffset;
    const std::string code = totp::codeForStep(secret, step);

    // The last argument is the step used before; nullopt stands for an account that has not used a
    // code yet.
    const auto match = totp::matchingStep(secret, code, now, std::nullopt);
    QCOMPARE(match.has_value(), accepted);
    if (accepted) {
        // The result is the step the code belongs to, not the current one. A code from one step
        // ahead must report that later step, or remembering the result would not stop the same
        // code from being accepted again.
        QCOMPARE(*match, step);
        // Once that step has been used, the same code is a replay.
        QVERIFY(!totp::matchingStep(secret, code, now, step).has_value());
    }
}

// The expected texts carry no "=" padding, because the encoder leaves it out. For "f", the bits
// 01100110 are filled up with zeros to 01100 and 11000, which are 12 and 24, the letters M and Y.
void TestServiceCore::base32FollowsRfc4648_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("f") << QByteArray("f") << QByteArray("MY");
    QTest::newRow("fo") << QByteArray("fo") << QByteArray("MZXQ");
    QTest::newRow("foo") << QByteArray("foo") << QByteArray("MZXW6");
    QTest::newRow("foob") << QByteArray("foob") << QByteArray("MZXW6YQ");
    QTest::newRow("fooba") << QByteArray("fooba") << QByteArray("MZXW6YTB");
    QTest::newRow("foobar") << QByteArray("foobar") << QByteArray("MZXW6YTBOI");
}

void TestServiceCore::base32FollowsRfc4648()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, encoded);
    QCOMPARE(QByteArray::fromStdString(crypto::base32Encode(bytesOf(plain))), encoded);
    const auto decoded = crypto::base32Decode(encoded.toStdString());
    // Malformed text gives an empty optional, while empty input must give a value holding no
    // bytes. The check also has to come before the dereference below.
    QVERIFY(decoded.has_value());
    QCOMPARE(*decoded, bytesOf(plain));
    // Authenticator apps show secrets in lower case, grouped, sometimes padded.
    const auto relaxed = crypto::base32Decode(encoded.toLower().toStdString() + "===");
    // Three signs are appended whatever the length, though only "MZXW6" would need exactly three
    // to fill a group of eight. The decoder must therefore accept padding of the wrong length.
    QVERIFY(relaxed.has_value());
    QCOMPARE(*relaxed, bytesOf(plain));
}

void TestServiceCore::base32RejectsMalformedText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("digit 1 is not in the alphabet") << QByteArray("MZ1W6");
    QTest::newRow("digit 0 is not in the alphabet") << QByteArray("MZXW0");
    QTest::newRow("punctuation") << QByteArray("MZXW6!");
    // "MY" is complete by itself; once padding has begun, further letters make the text invalid
    // instead of being ignored or joined on.
    QTest::newRow("data after padding") << QByteArray("MY==MZ");
    // Nine characters leave one over after a full group of eight. Its five bits cannot hold a
    // byte, so the text must have been cut short; "MZXW6YTBOI" with its last letter missing is
    // such a case.
    QTest::newRow("one dangling character") << QByteArray("MZXW6YTBO");
}

void TestServiceCore::base32RejectsMalformedText()
{
    QFETCH(QByteArray, text);
    QVERIFY(!crypto::base32Decode(text.toStdString()).has_value());
}

// Covers the stored form of a password: algorithm, iteration count, salt and hash in one text
// separated by "$", so that verification needs nothing but that text and the password.
void TestServiceCore::passwordHashes()
{
    const std::string first = crypto::hashPassword("correct horse", 1000);
    const std::string second = crypto::hashPassword("correct horse", 1000);
    QVERIFY(first != second); // random salt
    QVERIFY(first.find("correct horse") == std::string::npos);
    // The group lengths fix the sizes: 22 base64 characters and "==" are a 16-byte salt, 43 and
    // "=" are a 32-byte hash. The count passed to hashPassword must appear as the second field.
    QVERIFY(std::regex_match(
        first, std::regex(R"(pbkdf2-sha256\$1000\$[A-Za-z0-9+/]{22}==\$[A-Za-z0-9+/]{43}=)")));

    QVERIFY(crypto::verifyPassword("correct horse", first));
    QVERIFY(crypto::verifyPassword("correct horse", second));
    // The trailing blank is part of the password, so it must not be trimmed before comparing.
    QVERIFY(!crypto::verifyPassword("correct horse ", first));
    QVERIFY(!crypto::verifyPassword("", first));

    // Damaged or foreign hash texts never match.
    for (const std::string &bad : { std::string(), std::string("plain"), first.substr(0, first.size() - 4),
             "md5$1000" + first.substr(first.find('$', 14)), std::string("pbkdf2-sha256$0$$") }) {
        // Each text must give false, not an exception. Cutting four characters leaves valid base64
        // for 30 bytes instead of 32. The md5 text keeps salt and hash, because the search from
        // index 14 starts past the first "$" at 13 and finds the one after the count. The last has
        // zero iterations and an empty hash, which must not count as equal to an empty result.
        QVERIFY2(!crypto::verifyPassword("correct horse", bad), bad.c_str());
    }
}

// Opens the same file several times with different migration lists. Each list starts with the same
// first step, so an opening runs only the steps above the version stored in the file.
void TestServiceCore::migrationsAreNumberedAndAtomic()
{
    QTemporaryDir directory;
    const std::string path = directory.filePath(QStringLiteral("m.sqlite3")).toStdString();
    const std::vector<Migration> first = { { 1, "CREATE TABLE a (x INTEGER)" } };
    {
        // The block ends the first connection before the file is opened again with another list.
        Database database(path, first);
        QCOMPARE(database.schemaVersion(), 1);
        // This row is read back after the later migration, to show that upgrading keeps existing
        // data.
        database.run([](Connection &c) { c.execute("INSERT INTO a (x) VALUES (?)", 7); });
    }
    // A failing step is rolled back as a whole and the version stays.
    const std::vector<Migration> broken = { { 1, "CREATE TABLE a (x INTEGER)" },
        { 2, "CREATE TABLE b (y INTEGER); INSERT INTO nowhere VALUES (1)" } };
    // In step 2 the CREATE TABLE succeeds and the INSERT then fails. Both must be undone, although
    // the first statement was fine by itself.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, Database(path, broken));
    QCOMPARE(Database(path, first).schemaVersion(), 1);
    {
        // The repaired step 2 creates table b without IF NOT EXISTS, so it succeeds only if the
        // failed attempt left no table b behind.
        const std::vector<Migration> second
            = { { 1, "CREATE TABLE a (x INTEGER)" }, { 2, "CREATE TABLE b (y INTEGER)" } };
        Database database(path, second);
        QCOMPARE(database.schemaVersion(), 2);
        const auto kept = database.run([](Connection &c) {
            auto s = c.prepare("SELECT x FROM a");
            // -1 stands for no row, which keeps a lost row distinct from the expected 7.
            return s.step() ? s.integer(0) : -1;
        });
        QCOMPARE(kept, std::int64_t(7));
    }
    // Both scripts are valid SQL; the list is refused only because number 2 is missing.
    const std::vector<Migration> gap = { { 1, "SELECT 1" }, { 3, "SELECT 1" } };
    QVERIFY_THROWS_EXCEPTION(DatabaseError, Database(":memory:", gap));

    Database service(":memory:", serviceMigrations());
    // Numbers run from 1 without gaps, so the version after a full migration equals the length of
    // the list.
    QCOMPARE(service.schemaVersion(), static_cast<int>(serviceMigrations().size()));
}

// A file written by a newer service may have a layout this one does not know, so opening it must
// fail instead of carrying on with the known steps.
void TestServiceCore::databaseRefusesNewerSchema()
{
    QTemporaryDir directory;
    const std::string path = directory.filePath(QStringLiteral("n.sqlite3")).toStdString();
    {
        Database database(path, serviceMigrations());
        // The schema version is kept in SQLite's user_version. Setting it to 99 imitates a newer
        // file as long as the list has fewer than 99 steps.
        database.run([](Connection &c) { c.executeScript("PRAGMA user_version = 99"); });
    }
    QVERIFY_THROWS_EXCEPTION(DatabaseError, Database(path, serviceMigrations()));
}

void TestServiceCore::databaseFileIsPrivate()
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("p.sqlite3"));
    Database database(path.toStdString(), serviceMigrations());
    // The keyword is needed because stat is also the name of a function, and the empty braces zero
    // the structure.
    struct stat info
    {
    };
    QCOMPARE(::stat(path.toLocal8Bit().constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group and others.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
}

// An empty vector may have a null data pointer, and SQLite stores NULL when a blob is bound with
// one. The test makes sure that an empty blob does not turn into NULL that way.
void TestServiceCore::emptyBlobsStayEmpty()
{
    Database database(":memory:", { { 1, "CREATE TABLE b (x BLOB)" } });
    database.run([](Connection &c) {
        c.execute("INSERT INTO b (x) VALUES (?)", crypto::Bytes {});
        c.execute("INSERT INTO b (x) VALUES (?)", crypto::Bytes { 0, 1 });
    });
    const auto rows = database.run([](Connection &c) {
        std::vector<std::string> out;
        // For a NULL value length(x) is NULL, and so is the whole joined text, so "blob:0" can
        // only come from a real empty blob. In the second row the leading zero byte must count
        // towards the length of 2.
        auto s = c.prepare("SELECT typeof(x) || ':' || length(x) FROM b ORDER BY rowid");
        while (s.step())
            out.push_back(s.text(0));
        return out;
    });
    QCOMPARE(rows, (std::vector<std::string> { "blob:0", "blob:2" }));
}

// One table for accepted and refused command lines. The first word of "check" chooses which group
// of options the test prints and compares, so a new row must follow one of the three layouts
// exactly.
void TestServiceCore::commandLine_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("environment"); // NAME=value pairs separated by blanks
    QTest::addColumn<QString>("error"); // empty: parses
    QTest::addColumn<QString>("check"); // what to compare when it parses

    // The lifetime of 2592000 seconds is 30 days of 86400.
    QTest::newRow("defaults") << QString() << QString() << QString()
                              << QStringLiteral("host=127.0.0.1 port=0 db= seed=0 ttl=2592000 tls=0");
    // Mixes "--flag value" with "--flag=value" to show that both forms are accepted in one command
    // line.
    QTest::newRow("all server flags")
        << QStringLiteral(
               "--host ::1 --port=8080 --db /tmp/x.db --token-ttl 60 --tls-cert c.pem --tls-key k.pem")
        << QString() << QString() << QStringLiteral("host=::1 port=8080 db=/tmp/x.db seed=0 ttl=60 tls=1");
    QTest::newRow("unknown flag") << QStringLiteral("--verbose") << QString()
                                  << QStringLiteral("unknown option --verbose") << QString();
    QTest::newRow("stray word") << QStringLiteral("demo") << QString()
                                << QStringLiteral("unknown option demo") << QString();
    QTest::newRow("missing value") << QStringLiteral("--port") << QString()
                                   << QStringLiteral("--port needs a value") << QString();
    QTest::newRow("port out of range")
        << QStringLiteral("--port 65536") << QString()
        << QStringLiteral("--port needs a number from 0 to 65535") << QString();
    // The whole value must be a number; a parser that stops at the first other character would
    // read this as port 80.
    QTest::newRow("port not a number")
        << QStringLiteral("--port 80a") << QString()
        << QStringLiteral("--port needs a number from 0 to 65535") << QString();
    QTest::newRow("zero ttl") << QStringLiteral("--token-ttl 0") << QString()
                              << QStringLiteral("--token-ttl needs a number of seconds from 1 to 315360000")
                              << QString();
    QTest::newRow("certificate without key")
        << QStringLiteral("--tls-cert c.pem") << QString()
        << QStringLiteral("--tls-cert and --tls-key go together") << QString();
    QTest::newRow("unknown seed") << QStringLiteral("--seed full") << QString()
                                  << QStringLiteral("--seed knows \"demo\" and \"large\"") << QString();
    QTest::newRow("demo flag without seed")
        << QStringLiteral("--demo-password x") << QString()
        << QStringLiteral("--demo-password needs --seed demo or --seed large") << QString();
    QTest::newRow("mail defaults") << QString() << QString() << QString()
                                   << QStringLiteral("large=0 newMail=1 every=45 delay=3000");
    // Turning new mail off does not clash with setting its interval: both are accepted and the
    // interval is still stored.
    QTest::newRow("mail flags") << QStringLiteral(
        "--seed large --no-new-mail --new-mail-every=5 --transition-delay-ms 0")
                                << QString() << QString()
                                << QStringLiteral("large=1 newMail=0 every=5 delay=0");
    // 600000 is the largest delay allowed, and the row with 600001 below tests the first value
    // beyond it.
    QTest::newRow("demo seed is not large")
        << QStringLiteral("--seed demo --transition-delay-ms=600000") << QString() << QString()
        << QStringLiteral("large=0 newMail=1 every=45 delay=600000");
    QTest::newRow("no-new-mail with a value") << QStringLiteral("--no-new-mail=1") << QString()
                                              << QStringLiteral("--no-new-mail takes no value") << QString();
    QTest::newRow("delay too long") << QStringLiteral("--transition-delay-ms 600001") << QString()
                                    << QStringLiteral("--transition-delay-ms needs a number from 0 to 600000")
                                    << QString();
    // "-1" is taken as the value of the flag although it starts with a dash, so the message is
    // about the range and not about a missing value.
    QTest::newRow("delay negative") << QStringLiteral("--transition-delay-ms -1") << QString()
                                    << QStringLiteral("--transition-delay-ms needs a number from 0 to 600000")
                                    << QString();
    QTest::newRow("new mail interval zero")
        << QStringLiteral("--new-mail-every 0") << QString()
        << QStringLiteral("--new-mail-every needs a number of seconds from 1 to 86400") << QString();
    QTest::newRow("new mail interval missing")
        << QStringLiteral("--new-mail-every") << QString() << QStringLiteral("--new-mail-every needs a value")
        << QString();
    // A dash marks an option left unset. The parser does not invent passwords or a secret; that is
    // left to the seeding.
    QTest::newRow("demo defaults") << QStringLiteral("--seed demo") << QString() << QString()
                                   << QStringLiteral(
                                          "demo=demo@ondrel.test pw=- totp=demo-2fa@ondrel.test tpw=- "
                                          "secret=-");
    // The address is brought to lower case and the secret to upper case, so later comparisons and
    // output see a single spelling.
    QTest::newRow("demo from environment, address normalised")
        << QStringLiteral("--seed demo")
        << QStringLiteral("ONDREL_DEMO_EMAIL=Me@Example.ORG ONDREL_DEMO_PASSWORD=envpw "
                          "ONDREL_DEMO_TOTP_SECRET=mzxw6ytboi")
        << QString()
        << QStringLiteral("demo=me@example.org pw=envpw totp=demo-2fa@ondrel.test tpw=- secret=MZXW6YTBOI");
    QTest::newRow("flag wins over environment")
        << QStringLiteral("--seed demo --demo-password flagpw --demo-totp-password=t")
        << QStringLiteral("ONDREL_DEMO_PASSWORD=envpw") << QString()
        << QStringLiteral("demo=demo@ondrel.test pw=flagpw totp=demo-2fa@ondrel.test tpw=t secret=-");
    // Only one address is given, yet it clashes: in lower case it equals the default of the first
    // account. The comparison must therefore come after the defaults and the normalising.
    QTest::newRow("same address twice")
        << QStringLiteral("--seed demo --demo-totp-email DEMO@ondrel.test") << QString()
        << QStringLiteral("the two demo accounts need different addresses") << QString();
    QTest::newRow("secret not base32")
        << QStringLiteral("--seed demo --demo-totp-secret abc1") << QString()
        << QStringLiteral("the demo authenticator secret must be base32 text") << QString();
    // An empty value after "=" counts as given, so it gets its own message and not the one for a
    // missing value.
    QTest::newRow("empty demo password") << QStringLiteral("--seed demo --demo-password=") << QString()
                                         << QStringLiteral("a demo password must not be empty") << QString();
}

// Parses each row with an invented environment and compares first the error, then a text built
// from the options. A failed row thus shows the expected and actual settings side by side.
void TestServiceCore::commandLine()
{
    QFETCH(QString, arguments);
    QFETCH(QString, environment);
    QFETCH(QString, error);
    QFETCH(QString, check);

    std::map<std::string, std::string> variables;
    for (const QString &pair : environment.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Cuts at the first "=", so a value may contain further ones.
        const auto equals = pair.indexOf(QLatin1Char('='));
        variables[pair.left(equals).toStdString()] = pair.mid(equals + 1).toStdString();
    }
    // The parser reads variables only through this function, so the rows do not depend on the
    // environment the test runs in. It refers to the local map and must not outlive it.
    const EnvironmentReader reader = [&variables](const char *name) -> std::optional<std::string> {
        const auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional(it->second);
    };

    const ParsedCommandLine parsed = parseCommandLine(splitArguments(arguments), reader);
    QCOMPARE(QString::fromStdString(parsed.error), error);
    // Options and error exclude each other: exactly one of them is set.
    QCOMPARE(parsed.options.has_value(), error.isEmpty());
    if (!parsed.options)
        return;
    const ServiceOptions &o = *parsed.options;
    const auto orDash = [](const std::optional<std::string> &v) { return v ? *v : std::string("-"); };
    std::string actual;
    // The layout follows the prefix of the expected text, and any other prefix falls through to
    // the demo accounts. The flags are printed as 0 or 1, because std::to_string takes a bool as a
    // number.
    if (check.startsWith(QLatin1String("large=")))
        actual = "large=" + std::to_string(o.largeDemoMail) + " newMail=" + std::to_string(o.newMail)
            + " every=" + std::to_string(o.newMailEvery.count())
            + " delay=" + std::to_string(o.transitionDelay.count());
    else if (check.startsWith(QLatin1String("host=")))
        actual = "host=" + o.host + " port=" + std::to_string(o.port) + " db=" + o.databasePath.value_or("")
            + " seed=" + std::to_string(o.seedDemo) + " ttl=" + std::to_string(o.tokenLifetime.count())
            + " tls=" + std::to_string(o.tlsCertificate.has_value());
    else
        actual = "demo=" + o.demo.email + " pw=" + orDash(o.demo.password) + " totp=" + o.demo.totpEmail
            + " tpw=" + orDash(o.demo.totpPassword) + " secret=" + orDash(o.demo.totpSecret);
    QCOMPARE(QString::fromStdString(actual), check);
}

// Seeds the same database three times: with everything generated, again with the same settings,
// then with a password and a secret given. Values from the first round are kept in locals to check
// what later rounds preserve or replace.
void TestServiceCore::demoSeedCreatesOnceAndReplacesGivenValues()
{
    QTemporaryDir directory;
    Database database(directory.filePath(QStringLiteral("s.sqlite3")).toStdString(), serviceMigrations());
    FakeClock clock;
    AuthService auth(database, fastSettings(), clock.clock(), {});
    std::vector<std::string> lines;
    // The text is copied into an owned string, because a string_view does not keep its characters
    // alive after the call.
    const LineSink capture = [&lines](std::string_view line) { lines.emplace_back(line); };

    DemoSettings demo; // no passwords, no secret: everything generated
    seedDemoAccounts(auth, demo, capture);
    // Four groups of four characters joined by dashes, 19 in all. The digits 0 and 1 must not
    // occur.
    const std::regex passwordLine(R"(Demo account: (\S+) / password: ([a-z2-9]{4}(-[a-z2-9]{4}){3}))");
    const std::regex secretLine(R"(Authenticator secret for demo-2fa@ondrel\.test: ([A-Z2-7]{32}))");
    const std::regex uriLine(
        R"(Authenticator URI for demo-2fa@ondrel\.test: otpauth://totp/Ondrel:demo-2fa%40ondrel\.test\?secret=([A-Z2-7]{32})&issuer=Ondrel&algorithm=SHA1&digits=6&period=30)");
    QCOMPARE(lines.size(), std::size_t(4));
    std::smatch m;
    QVERIFY(std::regex_match(lines[0], m, passwordLine));
    QCOMPARE(m[1].str(), std::string("demo@ondrel.test"));
    // Copied out at once, because the next match overwrites m, and m itself only points into the
    // matched line.
    const std::string password = m[2].str();
    QVERIFY(std::regex_match(lines[1], m, passwordLine));
    QCOMPARE(m[1].str(), std::string("demo-2fa@ondrel.test"));
    const std::string totpPassword = m[2].str();
    QVERIFY(std::regex_match(lines[2], m, secretLine));
    const std::string secret = m[1].str();
    QVERIFY(std::regex_match(lines[3], m, uriLine));
    // The secret is printed by itself and inside the URI; an app set up from either must produce
    // the same codes.
    QCOMPARE(m[1].str(), secret);

    // The printed values sign in.
    QCOMPARE(auth.loginPassword("demo@ondrel.test", password, "").email, std::string("demo@ondrel.test"));
    const auto secretBytes = crypto::base32Decode(secret);
    // 32 base32 characters carry 160 bits, which is 20 bytes.
    QVERIFY(secretBytes && secretBytes->size() == 20);
    QCOMPARE(auth.loginPassword("demo-2fa@ondrel.test", totpPassword, totp::codeAt(*secretBytes, clock.now()))
                 .email,
        std::string("demo-2fa@ondrel.test"));

    // Seeding again creates nothing and prints no password; the secret stays.
    const auto firstId = auth.findAccount("demo@ondrel.test")->id;
    lines.clear();
    seedDemoAccounts(auth, demo, capture);
    QCOMPARE(lines.size(), std::size_t(4));
    // The service stores only a hash, so a password generated earlier cannot be shown again, and
    // the line must not offer one.
    QVERIFY(!std::regex_search(lines[0], std::regex("password: ")));
    QVERIFY(!std::regex_search(lines[1], std::regex("password: ")));
    QVERIFY(std::regex_match(lines[2], m, secretLine));
    QCOMPARE(m[1].str(), secret);
    QCOMPARE(auth.findAccount("demo@ondrel.test")->id, firstId);
    const auto count = database.run([](Connection &c) {
        auto s = c.prepare("SELECT COUNT(*) FROM users");
        s.step();
        return s.integer(0);
    });
    QCOMPARE(count, std::int64_t(2));
    clock.advance(std::chrono::seconds(60));
    // The first password still works, so the second seeding did not quietly replace it with a new
    // one that nobody was shown.
    QCOMPARE(auth.loginPassword("demo@ondrel.test", password, "").email, std::string("demo@ondrel.test"));

    // Given values replace the stored ones.
    demo.password = "given password";
    demo.totpSecret = "MZXW6YTBOI";
    lines.clear();
    seedDemoAccounts(auth, demo, capture);
    // A password chosen by the caller is not repeated in the output; the line only says where it
    // came from.
    QCOMPARE(QString::fromStdString(lines[0]),
        QStringLiteral("Demo account: demo@ondrel.test (password as given by --demo-password)"));
    QVERIFY(std::regex_search(lines[2], std::regex(": MZXW6YTBOI$")));
    // The generated password must stop working once a given one has replaced it.
    QVERIFY_THROWS_EXCEPTION(ApiError, auth.loginPassword("demo@ondrel.test", password, ""));
    QCOMPARE(
        auth.loginPassword("demo@ondrel.test", "given password", "").email, std::string("demo@ondrel.test"));
    // With the earlier advance, 120 seconds or four steps have passed since the first code was
    // used, so a remembered step cannot make the next code look like a replay.
    clock.advance(std::chrono::seconds(60));
    // No password was given for this account, so the one generated in the first round must still
    // work together with the new secret.
    QCOMPARE(auth.loginPassword("demo-2fa@ondrel.test", totpPassword,
                     totp::codeAt(*crypto::base32Decode("MZXW6YTBOI"), clock.now()))
                 .email,
        std::string("demo-2fa@ondrel.test"));
}

// Supplies main with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestServiceCore)
#include "test_service_core.moc"
