// The sign-in endpoints over real HTTP against an in-process service: bodies,
// status codes and error texts, authenticator codes, e-mailed codes, rate
// limits, the signed-in probe, and what ends up in the database file.

#include "api_error.h"
#include "auth_routes.h"
#include "crypto.h"
#include "service_fixture.h"
#include "totp.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <regex>
#include <thread>
#include <vector>

using namespace ondrel::service;
using namespace ondrel::service::testing;

namespace {

// Runs the sign-in service in the test process and drives it over loopback HTTP, checking status,
// error text and body of the answers. A test starts its own service with two known accounts, one
// of them with an authenticator secret, so that tests share no database, clock or rate-limit
// counts. E-mailed codes are read back from the fixture's mailbox, authenticator codes are
// computed here from the shared secret and the fixture's clock, and expiry is reached by moving
// that clock instead of waiting. Some tests also look past HTTP, at the accounts, the row counts
// and the raw database files.
const std::string kUser = "demo@ondrel.test";
const std::string kPassword = "correct horse";
const std::string kTotpUser = "demo-2fa@ondrel.test";
const std::string kTotpPassword = "battery staple";
// The secret as raw bytes. The account gets it base32-encoded, while the tests compute codes from
// the bytes directly, so both sides must start from this one text.
const std::string kTotpSecretText = "12345678901234567890";

crypto::Bytes totpSecret()
{
    return crypto::Bytes(kTotpSecretText.begin(), kTotpSecretText.end());
}

// Accounts are made through the auth service directly, so setting up sends no mail and makes no
// HTTP sign-in attempt. Tests rely on exactly two accounts existing here: a third one would break
// the user counts in injectionLikeAddressesAreData. The fixture cannot be copied, hence the
// pointer; when it goes out of scope the server is stopped and its thread joined.
std::unique_ptr<ServiceFixture> startService()
{
    auto service = std::make_unique<ServiceFixture>();
    service->auth.createAccount(kUser, kPassword, std::nullopt);
    service->auth.createAccount(kTotpUser, kTotpPassword, crypto::base32Encode(totpSecret()));
    return service;
}

// Computes the code the account's authenticator would show stepOffset steps from the service's
// current time: 0 is this step, -1 the one before. The fake clock starts 2 seconds into a
// 30-second step (1700000012 = 56666667 * 30 + 2), so small advances stay within the same step.
std::string totpFor(const ServiceFixture &service, int stepOffset)
{
    return totp::codeForStep(totpSecret(), totp::stepAt(service.clock.now()) + stepOffset);
}

// An empty totpCode leaves the key out altogether rather than sending an empty string, which is
// how the tests express a missing authenticator code.
Json passwordBody(const std::string &email, const std::string &password, const std::string &totpCode = {})
{
    // A braced list of pairs that start with a string becomes a JSON object, not an array of
    // arrays.
    Json body { { "email", email }, { "password", password }, { "locale", "ru" } };
    if (!totpCode.empty())
        body["totp_code"] = totpCode;
    return body;
}

// Body for verify-code, with the same rule for totp_code as passwordBody. Json keeps insertion
// order, so locale goes out last, after the optional key.
Json codeBody(const std::string &email, const std::string &code, const std::string &totpCode = {})
{
    Json body { { "email", email }, { "code", code } };
    if (!totpCode.empty())
        body["totp_code"] = totpCode;
    body["locale"] = "en";
    return body;
}

// Joins the contents of the files directly inside the directory, without descending into
// subdirectories. Taking the whole directory and not just the database file also covers side files
// that SQLite may keep beside it while the service runs. A file that cannot be opened is skipped,
// so callers should check that the result is not empty.
QByteArray readAllFiles(const QString &directory)
{
    QByteArray all;
    const auto names = QDir(directory).entryList(QDir::Files);
    for (const QString &name : names) {
        QFile file(QDir(directory).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

// Runs a query that yields one integer in its first column, such as SELECT COUNT(*). The statement
// has to be stepped to its row before the column can be read.
std::int64_t countRows(Database &database, const char *sql)
{
    return database.run([sql](Connection &c) {
        auto statement = c.prepare(sql);
        statement.step();
        return statement.integer(0);
    });
}

// The text overloads bring both sides of a comparison to QString, so that QCOMPARE gets equal
// types and prints readable values on failure. This one passes a QString through, letting
// COMPARE_ANSWER take a fetched column as well as a literal.
QString text(const QString &value)
{
    return value;
}

// Needed for string literals: without this overload a literal would convert equally well to
// QString, std::string and Json, and the call would be ambiguous.
QString text(const char *value)
{
    return QString::fromUtf8(value);
}

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

// Compares JSON by its serialized form, so key order matters and an extra field makes the
// comparison fail.
QString text(const Json &value)
{
    return QString::fromStdString(value.dump());
}

// Compares status, error text and content type of one answer; the answer
// expression is evaluated once.
#define COMPARE_ANSWER(answerExpression, expectedStatus, expectedError)                                      \
    do {                                                                                                     \
        const HttpAnswer answer_ = (answerExpression);                                                       \
        QCOMPARE(answer_.status, (expectedStatus));                                                          \
        QCOMPARE(text(answer_.error()), text(expectedError));                                                \
        QCOMPARE(QString::fromStdString(answer_.contentType), QStringLiteral("application/json"));           \
    } while (false)

} // namespace

// Qt Test calls the private slots as tests, and a slot named like another plus _data supplies the
// rows for it; the whole test slot runs again for every row. QCOMPARE and QVERIFY return from the
// slot on failure, so they belong in the slot itself and not in helpers that return a value or in
// other threads. There is no init or cleanup slot: state lives in the service that a slot creates.
class TestServiceAuth : public QObject
{
    Q_OBJECT

private slots:
    void passwordSignIn_data();
    void passwordSignIn();
    void authenticatorCodeWorksOnce();
    void signInByEmailedCodeCreatesTheAccount();
    void emailedCodeExpires_data();
    void emailedCodeExpires();
    void emailedCodeIsSingleUse();
    void emailedCodeIsSingleUseUnderRace();
    void emailedCodeWaitsForAuthenticator();
    void codeRequestsAreRateLimited();
    void failedVerificationsAreRateLimited();
    void signedInProbe_data();
    void signedInProbe();
    void malformedBodies_data();
    void malformedBodies();
    void unknownRoutes_data();
    void unknownRoutes();
    void databaseHoldsNoRawToken();
    void injectionLikeAddressesAreData_data();
    void injectionLikeAddressesAreData();
};

// Rows cover three questions: how the address and password are matched, which authenticator steps
// are accepted, and which error wins when several things are wrong. The address is matched loosely
// (case and outer blanks), the password exactly.
void TestServiceAuth::passwordSignIn_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("totp"); // "" none, "+N"/"-N" the code N steps away, else literal
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    const QString user = QString::fromStdString(kUser);
    const QString totpUser = QString::fromStdString(kTotpUser);
    const QString password = QString::fromStdString(kPassword);
    const QString totpPassword = QString::fromStdString(kTotpPassword);
    const QString badCredentials = QStringLiteral("invalid email or password");
    const QString badTotp = QStringLiteral("invalid authenticator code");

    // An empty error column goes with status 200, where the test does not look at it.
    QTest::newRow("right password") << user << password << QString() << 200 << QString();
    QTest::newRow("address in other case, with blanks")
        << QStringLiteral("  Demo@Ondrel.TEST ") << password << QString() << 200 << QString();
    QTest::newRow("wrong password") << user << QStringLiteral("wrong") << QString() << 401 << badCredentials;
    QTest::newRow("password in other case")
        << user << QStringLiteral("Correct horse") << QString() << 401 << badCredentials;
    QTest::newRow("password with a trailing blank")
        << user << password + QLatin1Char(' ') << QString() << 401 << badCredentials;
    // Same status and text as a wrong password, so the answer does not tell whether the address
    // has an account.
    QTest::newRow("unknown address") << QStringLiteral("nobody@ondrel.test") << password << QString() << 401
                                     << badCredentials;
    // With the right password and no code the answer has its own text, which lets a client ask for
    // the code instead of reporting bad credentials.
    QTest::newRow("authenticator code missing")
        << totpUser << totpPassword << QString() << 401 << QStringLiteral("authenticator code required");
    QTest::newRow("authenticator code of this step")
        << totpUser << totpPassword << QStringLiteral("+0") << 200 << QString();
    // One step either way is accepted to allow for clock drift; the rows with -2 and +7 lie
    // outside that window. The row for -1 succeeds because its service is fresh and has not yet
    // accepted a newer code.
    QTest::newRow("authenticator code one step behind")
        << totpUser << totpPassword << QStringLiteral("-1") << 200 << QString();
    QTest::newRow("authenticator code one step ahead")
        << totpUser << totpPassword << QStringLiteral("+1") << 200 << QString();
    QTest::newRow("authenticator code two steps behind")
        << totpUser << totpPassword << QStringLiteral("-2") << 401 << badTotp;
    QTest::newRow("authenticator code of another time")
        << totpUser << totpPassword << QStringLiteral("+7") << 401 << badTotp;
    QTest::newRow("authenticator code not digits")
        << totpUser << totpPassword << QStringLiteral("12345a") << 401 << badTotp;
    // The password is judged before the authenticator code: a correct code does not change the
    // answer to a wrong password.
    QTest::newRow("wrong password, right authenticator code")
        << totpUser << QStringLiteral("wrong") << QStringLiteral("+0") << 401 << badCredentials;
}

void TestServiceAuth::passwordSignIn()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, totp);
    QFETCH(int, status);
    QFETCH(QString, error);

    auto service = startService();
    std::string totpCode = totp.toStdString();
    // A leading sign marks a step offset, which toInt reads with its sign: "-1" gives -1 and so
    // the code of the previous step. Other text, such as "12345a" or nothing, is passed on as it
    // is. The code can be computed only now, since it depends on this service's clock.
    if (totp.startsWith(QLatin1Char('+')) || totp.startsWith(QLatin1Char('-')))
        totpCode = totpFor(*service, totp.toInt());

    const HttpAnswer answer = service->post(
        "/v1/auth/login-password", passwordBody(email.toStdString(), password.toStdString(), totpCode));
    // Rows that expect a refusal end here; the checks below need a token and a session in the
    // answer.
    if (status != 200) {
        COMPARE_ANSWER(answer, status, error);
        return;
    }
    QCOMPARE(answer.status, 200);
    QCOMPARE(QString::fromStdString(answer.contentType), QStringLiteral("application/json"));
    const std::string token = answer.body.value("token", "");
    // 64 lower-case hex digits, that is 32 bytes. signedInProbe relies on the lower case, since it
    // expects the token in upper case to be refused.
    QVERIFY(std::regex_match(token, std::regex("[0-9a-f]{64}")));
    const Json &session = answer.body["session"];
    QCOMPARE(text(session.value("email", "")), text(AuthService::normalizeEmail(email.toStdString())));
    // The expiry can be compared to the second because the fake clock stands still between the
    // request and this line: 1700000012 + 2592000 = 1702592012.
    QCOMPARE(text(session.value("expires_at", "")), text(isoUtc(service->clock.now() + 30 * 24 * 3600)));

    // The token opens the signed-in probe for the same account.
    const HttpAnswer probe = service->get("/v1/auth/session", "Bearer " + token);
    QCOMPARE(probe.status, 200);
    QCOMPARE(text(probe.body), text(Json({ { "email", session["email"] } })));
}

// Both codes are taken before the first sign-in, so the clock plays no part in the refusals: they
// follow from the code already accepted.
void TestServiceAuth::authenticatorCodeWorksOnce()
{
    auto service = startService();
    const std::string current = totpFor(*service, 0);
    const std::string previous = totpFor(*service, -1);
    QCOMPARE(service->post("/v1/auth/login-password", passwordBody(kTotpUser, kTotpPassword, current)).status,
        200);

    // The same code again, or an older one, is a replay.
    COMPARE_ANSWER(service->post("/v1/auth/login-password", passwordBody(kTotpUser, kTotpPassword, current)),
        401, "invalid authenticator code");
    // The previous step lies within the accepted window and passes on a fresh service, as the "-1"
    // row of passwordSignIn shows. Here it is refused because a later step has been used.
    COMPARE_ANSWER(service->post("/v1/auth/login-password", passwordBody(kTotpUser, kTotpPassword, previous)),
        401, "invalid authenticator code");

    // The next step brings a new code.
    service->clock.advance(std::chrono::seconds(totp::kStepSeconds));
    // Advancing by a whole step makes totpFor(0) yield the code of the following step, which is
    // newer than the last accepted one.
    QCOMPARE(
        service->post("/v1/auth/login-password", passwordBody(kTotpUser, kTotpPassword, totpFor(*service, 0)))
            .status,
        200);
}

// Follows one address from the code request to a working token. The address is written in three
// different ways, and all of them must lead to the same account.
void TestServiceAuth::signInByEmailedCodeCreatesTheAccount()
{
    auto service = startService();
    const std::string address = "new.user@example.com";
    const HttpAnswer requested = service->post(
        "/v1/auth/request-code", Json { { "email", "  New.User@Example.COM " }, { "locale", "de" } });
    QCOMPARE(requested.status, 200);
    QCOMPARE(text(requested.body), text(Json({ { "expires_in", 600 } })));
    // The mailbox is keyed by the address the service hands it, so finding the code under the
    // lower-case, trimmed form shows that it was normalized before sending.
    const auto code = service->mailbox.lastCodeFor(address);
    QVERIFY(code.has_value());
    QVERIFY(std::regex_match(*code, std::regex("[0-9]{6}")));
    // Asking for a code must not create an account; that happens when the code is verified.
    QVERIFY(!service->auth.findAccount(address).has_value());

    const HttpAnswer verified
        = service->post("/v1/auth/verify-code", codeBody("NEW.USER@example.com", *code));
    QCOMPARE(verified.status, 200);
    QCOMPARE(text(verified.body["session"]["email"]), text(Json(address)));
    const auto account = service->auth.findAccount(address);
    QVERIFY(account.has_value());
    // The account made this way has neither a password nor an authenticator, so the e-mailed code
    // is its one way in.
    QVERIFY(!account->hasPassword);
    QVERIFY(!account->totpSecret.has_value());

    const HttpAnswer probe
        = service->get("/v1/auth/session", "Bearer " + verified.body["token"].get<std::string>());
    QCOMPARE(probe.status, 200);
    QCOMPARE(text(probe.body), text(Json({ { "email", address } })));

    // An account made by code has no password to sign in with.
    COMPARE_ANSWER(
        service->post("/v1/auth/login-password", passwordBody(address, "")), 400, "password is required");
    // An account without a password answers exactly like a wrong password. The empty password just
    // before it is refused earlier, as a missing field with status 400.
    COMPARE_ANSWER(service->post("/v1/auth/login-password", passwordBody(address, "anything")), 401,
        "invalid email or password");
}

// The ten minutes are exclusive at the end: the code is good at 599 seconds and refused at exactly
// 600.
void TestServiceAuth::emailedCodeExpires_data()
{
    QTest::addColumn<int>("waitSeconds");
    QTest::addColumn<int>("status");
    QTest::newRow("a second before ten minutes") << 599 << 200;
    QTest::newRow("at ten minutes") << 600 << 400;
    QTest::newRow("after eleven minutes") << 660 << 400;
}

void TestServiceAuth::emailedCodeExpires()
{
    QFETCH(int, waitSeconds);
    QFETCH(int, status);
    auto service = startService();
    QCOMPARE(
        service->post("/v1/auth/request-code", Json { { "email", kUser }, { "locale", "en" } }).status, 200);
    service->clock.advance(std::chrono::seconds(waitSeconds));
    const HttpAnswer answer
        = service->post("/v1/auth/verify-code", codeBody(kUser, *service->mailbox.lastCodeFor(kUser)));
    // QCOMPARE and COMPARE_ANSWER each expand to a single do-while statement, which is what allows
    // them in an unbraced if and else.
    if (status == 200)
        QCOMPARE(answer.status, 200);
    else
        COMPARE_ANSWER(answer, status, "invalid or expired login code");
}

void TestServiceAuth::emailedCodeIsSingleUse()
{
    auto service = startService();
    QCOMPARE(
        service->post("/v1/auth/request-code", Json { { "email", kUser }, { "locale", "en" } }).status, 200);
    const std::string code = *service->mailbox.lastCodeFor(kUser);
    // Picks a code that is sure to differ: 000000, or 000001 in case the mailed code happens to be
    // 000000.
    const std::string wrong = code == "000000" ? "000001" : "000000";
    COMPARE_ANSWER(
        service->post("/v1/auth/verify-code", codeBody(kUser, wrong)), 400, "invalid or expired login code");
    // The wrong try before this must not use up the mailed code; the successful one does, and the
    // repeat gets the same text as a wrong or expired code.
    QCOMPARE(service->post("/v1/auth/verify-code", codeBody(kUser, code)).status, 200);
    COMPARE_ANSWER(
        service->post("/v1/auth/verify-code", codeBody(kUser, code)), 400, "invalid or expired login code");
}

// Sends the same code from several threads at once, to show that checking the code and marking it
// used cannot be interleaved by two requests. Eight threads leave seven failures, below the ten
// that failedVerificationsAreRateLimited needs for a 429, so the losers must get 400.
void TestServiceAuth::emailedCodeIsSingleUseUnderRace()
{
    auto service = startService();
    QCOMPARE(
        service->post("/v1/auth/request-code", Json { { "email", kUser }, { "locale", "en" } }).status, 200);
    const std::string code = *service->mailbox.lastCodeFor(kUser);

    // Sized before the threads start and not resized afterwards, so every thread can write its own
    // element without a lock. Each post opens its own client, so the threads share no connection.
    std::vector<int> statuses(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < statuses.size(); ++i)
        threads.emplace_back(
            [&, i] { statuses[i] = service->post("/v1/auth/verify-code", codeBody(kUser, code)).status; });
    // Join before any comparison: a failing QCOMPARE returns from the slot, and destroying a
    // thread that is still joinable ends the process.
    for (auto &thread : threads)
        thread.join();
    QCOMPARE(std::count(statuses.begin(), statuses.end(), 200), 1);
    QCOMPARE(std::count(statuses.begin(), statuses.end(), 400), 7);
    // Counts in the database as well, so that a losing request which stored a session but answered
    // 400 would be noticed. No other sign-in happens in this service, hence exactly one.
    QCOMPARE(countRows(service->database, "SELECT COUNT(*) FROM sessions"), std::int64_t(1));
}

void TestServiceAuth::emailedCodeWaitsForAuthenticator()
{
    auto service = startService();
    QCOMPARE(
        service->post("/v1/auth/request-code", Json { { "email", kTotpUser }, { "locale", "en" } }).status,
        200);
    const std::string code = *service->mailbox.lastCodeFor(kTotpUser);

    // Without or with a wrong authenticator code the e-mailed code stays good.
    COMPARE_ANSWER(
        service->post("/v1/auth/verify-code", codeBody(kTotpUser, code)), 401, "authenticator code required");
    // Five steps ahead is well outside the accepted window of one step, so this code is wrong in
    // form of time but still six real digits.
    COMPARE_ANSWER(service->post("/v1/auth/verify-code", codeBody(kTotpUser, code, totpFor(*service, 5))),
        401, "invalid authenticator code");
    const HttpAnswer answer
        = service->post("/v1/auth/verify-code", codeBody(kTotpUser, code, totpFor(*service, 0)));
    QCOMPARE(answer.status, 200);
    QCOMPARE(text(answer.body["session"]["email"]), text(Json(kTotpUser)));
    // A wrong e-mailed code is reported before the authenticator is looked at.
    COMPARE_ANSWER(service->post("/v1/auth/verify-code", codeBody(kTotpUser, code, totpFor(*service, 1))),
        400, "invalid or expired login code");
}

// The limit is five requests per address in a sliding window of 900 seconds. They are made at 0,
// 10, 20, 30 and 40 seconds, so that they leave the window one at a time.
void TestServiceAuth::codeRequestsAreRateLimited()
{
    auto service = startService();
    const Json request { { "email", kUser }, { "locale", "en" } };
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(service->post("/v1/auth/request-code", request).status, 200);
        service->clock.advance(std::chrono::seconds(10));
    }
    // The sixth within 15 minutes, 50 seconds after the first: the first leaves
    // the window in 850 seconds.
    HttpAnswer refused = service->post(
        "/v1/auth/request-code", Json { { "email", " DEMO@ondrel.test" }, { "locale", "en" } });
    // The address is written differently from the first five requests, so the refusal also shows
    // that counting uses the normalized form.
    COMPARE_ANSWER(refused, 429, "too many attempts");
    QCOMPARE(refused.retryAfter, std::optional<std::string>("850"));
    // Still five: the refused request sent no mail.
    QCOMPARE(service->mailbox.count(), 5);

    // Other addresses are not affected.
    QCOMPARE(
        service->post("/v1/auth/request-code", Json { { "email", kTotpUser }, { "locale", "en" } }).status,
        200);

    service->clock.advance(std::chrono::seconds(849));
    refused = service->post("/v1/auth/request-code", request);
    COMPARE_ANSWER(refused, 429, "too many attempts");
    // The clock is at 50 + 849 = 899 seconds, one second before the request made at 0 leaves the
    // window.
    QCOMPARE(refused.retryAfter, std::optional<std::string>("1"));
    service->clock.advance(std::chrono::seconds(1));
    // At 900 seconds four requests remain in the window, so there is room for one. This also shows
    // that refused requests are not counted: with those at 50 and 899 there would be six.
    QCOMPARE(service->post("/v1/auth/request-code", request).status, 200);
}

// Failures of the password and the e-mailed code routes share one count per address. The loop
// makes four wrong passwords, three wrong e-mailed codes and three wrong authenticator codes, one
// per second from 0 to 9.
void TestServiceAuth::failedVerificationsAreRateLimited()
{
    auto service = startService();
    QCOMPARE(
        service->post("/v1/auth/request-code", Json { { "email", kTotpUser }, { "locale", "en" } }).status,
        200);
    const std::string code = *service->mailbox.lastCodeFor(kTotpUser);
    const std::string wrongCode = code == "000000" ? "000001" : "000000";

    // Ten failures of every kind: wrong password, wrong e-mailed code, wrong
    // authenticator code. A missing authenticator code is not a failure.
    for (int i = 0; i < 10; ++i) {
        // Repeated in every round on purpose: if a missing code counted as a failure, the limit of
        // ten would be reached after five rounds and the later ones would answer 429.
        COMPARE_ANSWER(service->post("/v1/auth/login-password", passwordBody(kTotpUser, kTotpPassword)), 401,
            "authenticator code required");
        if (i < 4)
            COMPARE_ANSWER(service->post("/v1/auth/login-password", passwordBody(kTotpUser, "wrong")), 401,
                "invalid email or password");
        else if (i < 7)
            COMPARE_ANSWER(service->post("/v1/auth/verify-code", codeBody(kTotpUser, wrongCode)), 400,
                "invalid or expired login code");
        else
            COMPARE_ANSWER(service->post("/v1/auth/login-password",
                               passwordBody(kTotpUser, kTotpPassword, totpFor(*service, 5))),
                401, "invalid authenticator code");
        // Spreading the failures over distinct seconds makes just the first one leave the window
        // at 900 seconds.
        service->clock.advance(std::chrono::seconds(1));
    }

    // The eleventh attempt is refused even with everything right, on both routes.
    HttpAnswer refused = service->post(
        "/v1/auth/login-password", passwordBody(kTotpUser, kTotpPassword, totpFor(*service, 0)));
    COMPARE_ANSWER(refused, 429, "too many attempts");
    // The clock is at 10 seconds and the failure made at 0 leaves the window at 900, which gives
    // 890.
    QCOMPARE(refused.retryAfter, std::optional<std::string>("890"));
    refused
        = service->post("/v1/auth/verify-code", codeBody("Demo-2FA@ondrel.test", code, totpFor(*service, 0)));
    // Even the right e-mailed code is refused while the limit holds, and the different case of the
    // address does not get around the count.
    COMPARE_ANSWER(refused, 429, "too many attempts");

    // Another address is not affected.
    QCOMPARE(service->post("/v1/auth/login-password", passwordBody(kUser, kPassword)).status, 200);

    // Once the first failure leaves the window, one attempt is possible again.
    service->clock.advance(std::chrono::seconds(890));
    // (The e-mailed code has expired by now; the password still works.)
    QCOMPARE(
        service->post("/v1/auth/login-password", passwordBody(kTotpUser, kTotpPassword, totpFor(*service, 0)))
            .status,
        200);
}

// Rows vary the header and the age of the token. The scheme may be in any case as far as tested
// here, but the token must match exactly.
void TestServiceAuth::signedInProbe_data()
{
    QTest::addColumn<QString>("authorization"); // "{token}" stands for a valid token; "-" sends no header
    QTest::addColumn<int>("waitSeconds");
    QTest::addColumn<int>("status");

    const int lifetime = 30 * 24 * 3600;
    QTest::newRow("valid") << QStringLiteral("Bearer {token}") << 0 << 200;
    QTest::newRow("scheme in lower case") << QStringLiteral("bearer {token}") << 0 << 200;
    // The lifetime is exclusive at the end: the token works at 2591999 seconds and is refused at
    // 2592000.
    QTest::newRow("just before expiry") << QStringLiteral("Bearer {token}") << lifetime - 1 << 200;
    QTest::newRow("expired") << QStringLiteral("Bearer {token}") << lifetime << 401;
    QTest::newRow("no header") << QStringLiteral("-") << 0 << 401;
    QTest::newRow("empty bearer") << QStringLiteral("Bearer ") << 0 << 401;
    // Well-formed, 64 hex digits, but never issued; this reaches the lookup instead of failing on
    // its shape.
    QTest::newRow("unknown token") << QStringLiteral("Bearer ") + QString(64, QLatin1Char('a')) << 0 << 401;
    QTest::newRow("token with one more character") << QStringLiteral("Bearer {token}0") << 0 << 401;
    QTest::newRow("token in upper case") << QStringLiteral("Bearer {TOKEN}") << 0 << 401;
    QTest::newRow("other scheme") << QStringLiteral("Basic {token}") << 0 << 401;
    QTest::newRow("token without scheme") << QStringLiteral("{token}") << 0 << 401;
}

void TestServiceAuth::signedInProbe()
{
    QFETCH(QString, authorization);
    QFETCH(int, waitSeconds);
    QFETCH(int, status);

    auto service = startService();
    const HttpAnswer login = service->post("/v1/auth/login-password", passwordBody(kUser, kPassword));
    QCOMPARE(login.status, 200);
    const QString token = QString::fromStdString(login.body["token"].get<std::string>());
    service->clock.advance(std::chrono::seconds(waitSeconds));

    std::optional<std::string> header;
    // "-" leaves the header unset, which is a different case from "Bearer " with nothing after it.
    if (authorization != QLatin1String("-")) {
        QString value = authorization;
        // Replacement is case-sensitive, so the two placeholders do not disturb each other, and
        // the hex token holds no braces that the second replacement could match.
        value.replace(QLatin1String("{token}"), token).replace(QLatin1String("{TOKEN}"), token.toUpper());
        header = value.toStdString();
    }
    const HttpAnswer answer = service->get("/v1/auth/session", header);
    if (status == 200) {
        QCOMPARE(answer.status, 200);
        QCOMPARE(text(answer.body), text(Json({ { "email", kUser } })));
    } else {
        // Every refused row expects the same text, so the answer does not tell an expired token
        // from an unknown one or a missing header.
        COMPARE_ANSWER(answer, status, "unauthorized");
    }
}

// The rows go from the outside in: JSON syntax, the top-level type, missing fields, fields of the
// wrong type, and last the form of the address. Null and empty values of email count as missing,
// while a value of another type has its own message.
void TestServiceAuth::malformedBodies_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");

    const QString login = QStringLiteral("/v1/auth/login-password");
    const QString request = QStringLiteral("/v1/auth/request-code");
    const QString verify = QStringLiteral("/v1/auth/verify-code");
    QTest::newRow("empty body") << login << QByteArray() << QStringLiteral("invalid JSON body");
    QTest::newRow("not JSON") << verify << QByteArray("email=a@b.c") << QStringLiteral("invalid JSON body");
    // The closing brace is missing; the last parenthesis and quote belong to the raw string, not
    // to the body.
    QTest::newRow("truncated JSON") << login << QByteArray(R"({"email": "a@b.c")")
                                    << QStringLiteral("invalid JSON body");
    QTest::newRow("array") << request << QByteArray(R"(["a@b.c"])")
                           << QStringLiteral("request body must be a JSON object");
    QTest::newRow("string") << request << QByteArray(R"("a@b.c")")
                            << QStringLiteral("request body must be a JSON object");
    QTest::newRow("no email") << login << QByteArray(R"({"password": "x", "locale": "ru"})")
                              << QStringLiteral("email is required");
    QTest::newRow("null email") << request << QByteArray(R"({"email": null, "locale": "en"})")
                                << QStringLiteral("email is required");
    QTest::newRow("empty email") << request << QByteArray(R"({"email": "", "locale": "en"})")
                                 << QStringLiteral("email is required");
    QTest::newRow("number email") << verify << QByteArray(R"({"email": 5, "code": "123456"})")
                                  << QStringLiteral("email must be a string");
    QTest::newRow("no password") << login << QByteArray(R"({"email": "a@b.c", "locale": "ru"})")
                                 << QStringLiteral("password is required");
    QTest::newRow("object password") << login << QByteArray(R"({"email": "a@b.c", "password": {}})")
                                     << QStringLiteral("password must be a string");
    QTest::newRow("no code") << verify << QByteArray(R"({"email": "a@b.c", "locale": "en"})")
                             << QStringLiteral("code is required");
    QTest::newRow("number code") << verify << QByteArray(R"({"email": "a@b.c", "code": 123456})")
                                 << QStringLiteral("code must be a string");
    QTest::newRow("number authenticator code")
        << login << QByteArray(R"({"email": "a@b.c", "password": "x", "totp_code": 123456})")
        << QStringLiteral("totp_code must be a string");
    QTest::newRow("list locale") << request << QByteArray(R"({"email": "a@b.c", "locale": ["en"]})")
                                 << QStringLiteral("locale must be a string");
    QTest::newRow("address without @") << request << QByteArray(R"({"email": "someone", "locale": "en"})")
                                       << QStringLiteral("invalid email address");
    QTest::newRow("address with a blank inside")
        << request << QByteArray(R"({"email": "a b@c.d", "locale": "en"})")
        << QStringLiteral("invalid email address");
    // In a raw string the \n stays as two characters, so it is the JSON parser that turns it into
    // a real line break inside the address.
    QTest::newRow("address with a line break")
        << request << QByteArray(R"({"email": "a@b.c\nLogin code", "locale": "en"})")
        << QStringLiteral("invalid email address");
}

void TestServiceAuth::malformedBodies()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    auto service = startService();
    // Uses postRaw because post takes a Json value and could not send a body with broken syntax.
    COMPARE_ANSWER(service->postRaw(path.toStdString(), body.toStdString()), 400, error);
    // A rejected request must not have sent a code, which matters for the request-code rows.
    // Setting up the accounts sends no mail, so the count starts at zero.
    QCOMPARE(service->mailbox.count(), 0);
}

// A known path with the wrong method is answered like an unknown path, with 404 and not 405, and
// paths must match in full: a suffix after a known route does not reach it.
void TestServiceAuth::unknownRoutes_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("unknown path") << QByteArray("GET") << QByteArray("/v1/nothing");
    QTest::newRow("root") << QByteArray("GET") << QByteArray("/");
    QTest::newRow("sign-in route with GET") << QByteArray("GET") << QByteArray("/v1/auth/login-password");
    QTest::newRow("probe with POST") << QByteArray("POST") << QByteArray("/v1/auth/session");
    QTest::newRow("route with a suffix") << QByteArray("POST") << QByteArray("/v1/auth/request-code/x");
    QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray("/v1/auth/session");
}

void TestServiceAuth::unknownRoutes()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    auto service = startService();
    httplib::Client client("127.0.0.1", service->port);
    httplib::Request request;
    request.method = method.toStdString();
    request.path = path.toStdString();
    // convert gives status 0 when no answer arrives, so a dropped connection shows up as a
    // mismatch with 404.
    const HttpAnswer answer = ServiceFixture::convert(client.send(request));
    COMPARE_ANSWER(answer, 404, "not found");
}

// Signs in once and then searches the files on disk while the service is still running.
void TestServiceAuth::databaseHoldsNoRawToken()
{
    auto service = startService();
    const HttpAnswer login = service->post("/v1/auth/login-password", passwordBody(kUser, kPassword));
    QCOMPARE(login.status, 200);
    const std::string token = login.body["token"].get<std::string>();

    const QByteArray files = readAllFiles(service->directory.path());
    // Without this check the searches below would pass on an empty result, for instance if the
    // files could not be read.
    QVERIFY(!files.isEmpty());
    QVERIFY(!files.contains(QByteArray::fromStdString(token)));
    // The token is 64 hex digits of text; this looks for the same value stored as 32 raw bytes.
    QVERIFY(!files.contains(QByteArray::fromHex(QByteArray::fromStdString(token))));
    QVERIFY(!files.contains(QByteArray::fromStdString(kPassword)));
    // What is stored instead is the token's digest.
    const crypto::Bytes digest = crypto::sha256(token);
    // The digest is taken over the token's 64 characters, not over the 32 bytes they encode, and
    // is looked for in binary form. This also proves that the search sees the session data at all.
    QVERIFY(files.contains(QByteArray(reinterpret_cast<const char *>(digest.data()), int(digest.size()))));
}

void TestServiceAuth::injectionLikeAddressesAreData_data()
{
    QTest::addColumn<QString>("email");
    QTest::newRow("quote and comment") << QStringLiteral("demo@ondrel.test' --");
    QTest::newRow("always true") << QStringLiteral("x' OR '1'='1");
    // Written without blanks, using SQL comments in their place, because an address with a blank
    // inside is refused before it could be stored.
    QTest::newRow("stacked statement") << QStringLiteral("o'hara\");DROP/**/TABLE/**/users;--@example.com");
}

void TestServiceAuth::injectionLikeAddressesAreData()
{
    QFETCH(QString, email);
    auto service = startService();
    const std::string address = email.toStdString();

    // The sign-in route answers these texts like any unknown address, with 401, rather than
    // complaining about their form.
    COMPARE_ANSWER(service->post("/v1/auth/login-password", passwordBody(address, "' OR '1'='1")), 401,
        "invalid email or password");

    // When the text passes as an address, it is stored and matched literally.
    const HttpAnswer requested
        = service->post("/v1/auth/request-code", Json { { "email", address }, { "locale", "en" } });
    // Either outcome is accepted, as the point is not which texts count as addresses but that they
    // leave the tables intact. The user count tells the two apart: the two accounts from
    // startService, plus one if the code was verified.
    if (requested.status == 200) {
        const auto code = service->mailbox.lastCodeFor(AuthService::normalizeEmail(address));
        QVERIFY(code.has_value());
        QCOMPARE(service->post("/v1/auth/verify-code", codeBody(address, *code)).status, 200);
        QVERIFY(service->auth.findAccount(address).has_value());
        QCOMPARE(countRows(service->database, "SELECT COUNT(*) FROM users"), std::int64_t(3));
    } else {
        COMPARE_ANSWER(requested, 400, "invalid email address");
        QCOMPARE(countRows(service->database, "SELECT COUNT(*) FROM users"), std::int64_t(2));
    }
    // A normal sign-in at the end shows that the users table still exists and its contents still
    // work.
    QCOMPARE(service->post("/v1/auth/login-password", passwordBody(kUser, kPassword)).status, 200);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestServiceAuth)
#include "test_service_auth.moc"
