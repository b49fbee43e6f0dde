// The ondrel_service program as scripts use it: the command line, the
// "Listening on" line, the console output, HTTPS, and a clean stop on signals.

#include "service_fixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

using ondrel::service::testing::HttpAnswer;
using ondrel::service::testing::Json;
using ondrel::service::testing::ServiceFixture;

namespace {

// Upper limit in milliseconds for one wait: a process start, a line of output, a process end or a
// polled condition. The waits return as soon as the event happens, so a large value costs time
// only when a test fails.
constexpr int kTimeoutMs = 15000;

// Copies the environment of the test runner but drops the ONDREL_DEMO_ variables, so settings from
// a developer's shell cannot leak into the started program. The other variables pass through
// unchanged.
QProcessEnvironment cleanEnvironment(const QString &temporaryFolder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The loop walks over a copy of the names because remove() changes the environment while it
    // runs.
    const auto keys = environment.keys();
    for (const QString &key : keys) {
        if (key.startsWith(QLatin1String("ONDREL_DEMO_")))
            environment.remove(key);
    }
    // Puts the child's temporary files into a folder the test owns, which lets
    // servesAndStopsCleanly look at what is there during the run and after exit.
    environment.insert(QStringLiteral("TMPDIR"), temporaryFolder);
    return environment;
}

// Waits for one complete line of standard output and returns it without its line end. Gives
// nullopt when the time is up or when the process ends before a newline comes. The default
// deadline is built anew at each call, so each line gets its own 15 seconds.
std::optional<QString> readLine(QProcess &process, QDeadlineTimer deadline = QDeadlineTimer(kTimeoutMs))
{
    while (!process.canReadLine()) {
        // The remaining time can reach 0 just after the expiry check; the wait is kept at 1 ms or
        // more in that case.
        if (deadline.hasExpired()
            || !process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return std::nullopt;
    }
    // canReadLine() was true, so the last character is the newline and chopping one character
    // loses no text.
    return QString::fromUtf8(process.readLine()).chopped(1);
}

// A running service process; stopped with SIGTERM when the test ends early.
struct RunningService
{
    // Owned here, so the process lives as long as this object; startService fills the other fields
    // from its output.
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QStringList linesBeforeListening;
    QString scheme;
    // Stays 0 until the "Listening on" line has been parsed.
    int port = 0;

    // A failed QVERIFY or QCOMPARE returns from the test at once, and this is what then ends the
    // service. SIGTERM gives it the chance to clean up, while QProcess itself would kill a process
    // still running. The tests declare their QTemporaryDir before the service, so the process
    // stops before its folder is deleted. After a successful stopWith there is nothing left to do.
    ~RunningService()
    {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            process->waitForFinished(kTimeoutMs);
        }
    }

    // Sends `signal` and waits; true when the program ended by itself with code 0.
    bool stopWith(int signal)
    {
        ::kill(pid_t(process->processId()), signal);
        // A program killed by the signal instead of handling it reports CrashExit, so the exit
        // status is checked before the code, which has a meaning only after a normal exit.
        return process->waitForFinished(kTimeoutMs) && process->exitStatus() == QProcess::NormalExit
            && process->exitCode() == 0;
    }
};

// Starts the program and reads its output line by line until the address is announced, so the
// caller can connect right away. Returns null when the program does not start, ends early or stays
// silent for too long; the half-started process is then stopped by the destructor. Output after
// the "Listening on" line stays unread in the process for later readLine calls.
std::unique_ptr<RunningService> startService(const QStringList &arguments, const QString &temporaryFolder)
{
    auto service = std::make_unique<RunningService>();
    service->process->setProcessEnvironment(cleanEnvironment(temporaryFolder));
    service->process->start(QStringLiteral(ONDREL_SERVICE_BINARY), arguments);
    if (!service->process->waitForStarted(kTimeoutMs))
        return nullptr;
    static const QRegularExpression listening(
        QStringLiteral("^Listening on (https?)://127\\.0\\.0\\.1:(\\d+)$"));
    // The time limit applies to each line and not to the whole start, so slow seeding is fine as
    // long as lines keep coming.
    while (const auto line = readLine(*service->process)) {
        const auto match = listening.match(*line);
        if (match.hasMatch()) {
            service->scheme = match.captured(1);
            service->port = match.captured(2).toInt();
            return service;
        }
        service->linesBeforeListening << *line;
    }
    qWarning("no \"Listening on\" line; stderr: %s", service->process->readAllStandardError().constData());
    return nullptr;
}

// Sends one request with a bearer token over a client of its own, so no connection is shared
// between calls. Without a body, as for the GET requests here, no content type is sent either.
HttpAnswer authorized(int port, const std::string &method, const std::string &path, const std::string &token,
    const std::string &body = {})
{
    httplib::Client client("127.0.0.1", port);
    httplib::Request request;
    request.method = method;
    request.path = path;
    request.headers.emplace("Authorization", "Bearer " + token);
    if (!body.empty()) {
        request.body = body;
        request.headers.emplace("Content-Type", "application/json");
    }
    return ServiceFixture::convert(client.send(request));
}

// Asks again every 50 ms until `done` holds or the time is up.
bool eventually(const std::function<bool()> &done, int timeoutMs = kTimeoutMs)
{
    // The condition is tested before the deadline, so it runs at least once, and once more after
    // the last sleep before the function gives up.
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// The counterpart of authorized() for the login routes, which are called before there is a token.
HttpAnswer post(int port, const std::string &path, const Json &body)
{
    httplib::Client client("127.0.0.1", port);
    return ServiceFixture::convert(client.Post(path.c_str(), body.dump(), "application/json"));
}

// A self-signed certificate for 127.0.0.1 and its key, written as PEM files.
bool writeSelfSignedCertificate(const QString &certificatePath, const QString &keyPath)
{
    // The deleters free both OpenSSL objects on every return path, including the early failures.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    if (!key || !certificate)
        return false;
    // X.509 counts versions from zero, so 2 stands for version 3.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // Valid from one minute ago, so a slight clock difference does not make the certificate "not
    // yet valid", until one hour from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME *name = X509_get_subject_name(certificate.get());
    // The name equals the host the HTTPS test connects to. The first -1 lets OpenSSL measure the
    // string, the second appends the entry at the end.
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same and the certificate is signed with its own key, so the
    // client can load this very file as its certificate authority.
    X509_set_issuer_name(certificate.get(), name);
    // Signing comes last because the signature covers the fields set above; a later change would
    // make it invalid. The result is the signature size, with 0 for failure.
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0)
        return false;

    bool ok = true;
    if (FILE *file = std::fopen(certificatePath.toLocal8Bit().constData(), "w")) {
        ok = PEM_write_X509(file, certificate.get()) == 1 && ok;
        std::fclose(file);
    } else {
        return false;
    }
    if (FILE *file = std::fopen(keyPath.toLocal8Bit().constData(), "w")) {
        // No cipher and no passphrase: the key is written unencrypted, so the service can load it
        // without asking for anything.
        ok = PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1 && ok;
        std::fclose(file);
    } else {
        return false;
    }
    return ok;
}

} // namespace

// Each test starts the real binary in its own temporary folder and talks to it through its output,
// signals and HTTP. Qt Test runs the private slots; one ending in _data supplies the rows for the
// slot of the same name, which then runs once for each row.
class TestServiceProgram : public QObject
{
    Q_OBJECT

private slots:
    void servesAndStopsCleanly_data();
    void servesAndStopsCleanly();
    void commandLineErrors_data();
    void commandLineErrors();
    void servesHttps();
    void demoAccountsAndLoginCodesOnTheConsole();
    void backgroundMailWork_data();
    void backgroundMailWork();
};

void TestServiceProgram::servesAndStopsCleanly_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestServiceProgram::servesAndStopsCleanly()
{
    QFETCH(int, signal);
    QTemporaryDir temporary;
    // Port 0 lets the system choose a free port, so parallel runs do not collide; the actual
    // number comes from the "Listening on" line.
    auto service = startService({ QStringLiteral("--port"), QStringLiteral("0") }, temporary.path());
    QVERIFY(service);
    QCOMPARE(service->scheme, QStringLiteral("http"));
    QVERIFY(service->linesBeforeListening.isEmpty());
    // The temporary database lives in the temporary folder while the service runs.
    QCOMPARE(QDir(temporary.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

    httplib::Client client("127.0.0.1", service->port);
    // A request without a token shows that the service answers. The body is compared as raw text,
    // so even a change in spacing would fail.
    const HttpAnswer answer = ServiceFixture::convert(client.Get("/v1/auth/session"));
    QCOMPARE(answer.status, 401);
    QCOMPARE(QString::fromStdString(answer.rawBody), QStringLiteral(R"({"error":"unauthorized"})"));
    QCOMPARE(QString::fromStdString(answer.contentType), QStringLiteral("application/json"));

    // The folder can be checked only once the process has ended, hence this order.
    QVERIFY(service->stopWith(signal));
    QVERIFY2(QDir(temporary.path()).isEmpty(), "the temporary database is removed at exit");
}

void TestServiceProgram::commandLineErrors_data()
{
    // Values in a row are matched to the columns by position, and QFETCH finds them by these
    // names.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // expected in stderr, or in stdout for exit code 0

    QTest::newRow("unknown flag") << QStringList { QStringLiteral("--bogus") } << 2
                                  << QStringLiteral("unknown option --bogus");
    QTest::newRow("bad port") << QStringList { QStringLiteral("--port"), QStringLiteral("x") } << 2
                              << QStringLiteral("--port needs a number");
    QTest::newRow("help") << QStringList { QStringLiteral("--help") } << 0
                          << QStringLiteral("Usage: ondrel_service");
    // Exit code 2 marks a mistake in the arguments; code 1 marks valid arguments with which the
    // service cannot start.
    QTest::newRow("missing TLS files")
        << QStringList { QStringLiteral("--tls-cert"), QStringLiteral("/nonexistent/c.pem"),
               QStringLiteral("--tls-key"), QStringLiteral("/nonexistent/k.pem") }
        << 1 << QStringLiteral("cannot load the TLS certificate or key");
    QTest::newRow("database in a missing folder")
        << QStringList { QStringLiteral("--db"), QStringLiteral("/nonexistent/folder/service.sqlite3") } << 1
        << QStringLiteral("cannot open /nonexistent/folder/service.sqlite3");
}

void TestServiceProgram::commandLineErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir temporary;
    QProcess process;
    process.setProcessEnvironment(cleanEnvironment(temporary.path()));
    process.start(QStringLiteral(ONDREL_SERVICE_BINARY), arguments);
    // Each of these runs must end by itself. A program that began to serve instead would fail here
    // after the timeout.
    QVERIFY(process.waitForFinished(kTimeoutMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    const QString output
        = QString::fromUtf8(exitCode == 0 ? process.readAllStandardOutput() : process.readAllStandardError());
    QVERIFY2(output.contains(message), qPrintable(output));
}

void TestServiceProgram::servesHttps()
{
    QTemporaryDir temporary;
    const QString certificate = temporary.filePath(QStringLiteral("cert.pem"));
    const QString key = temporary.filePath(QStringLiteral("key.pem"));
    QVERIFY(writeSelfSignedCertificate(certificate, key));

    auto service = startService(
        { QStringLiteral("--tls-cert"), certificate, QStringLiteral("--tls-key"), key }, temporary.path());
    QVERIFY(service);
    QCOMPARE(service->scheme, QStringLiteral("https"));

    // The client checks the certificate against the file given below, so an answer also proves
    // that the service presents the certificate it was started with.
    httplib::SSLClient client("127.0.0.1", service->port);
    client.set_ca_cert_path(certificate.toLocal8Bit().constData());
    const HttpAnswer answer = ServiceFixture::convert(client.Get("/v1/auth/session"));
    QCOMPARE(answer.status, 401);
    QCOMPARE(QString::fromStdString(answer.error()), QStringLiteral("unauthorized"));

    // Plain HTTP to the HTTPS port gets no answer.
    httplib::Client plain("127.0.0.1", service->port);
    // Limits the wait to two seconds in case the server holds the connection open. convert()
    // reports a request without an answer as status 0.
    plain.set_read_timeout(2, 0);
    QCOMPARE(ServiceFixture::convert(plain.Get("/v1/auth/session")).status, 0);

    QVERIFY(service->stopWith(SIGTERM));
}

void TestServiceProgram::demoAccountsAndLoginCodesOnTheConsole()
{
    QTemporaryDir temporary;
    // A named database file outlives the first process, which the second start below depends on.
    const QString database = temporary.filePath(QStringLiteral("demo.sqlite3"));
    const QStringList arguments { QStringLiteral("--seed"), QStringLiteral("demo"), QStringLiteral("--db"),
        database };
    static const QRegularExpression passwordLine(QStringLiteral("^Demo account: (\\S+) / password: (\\S+)$"));
    // The character class is the Base32 alphabet, the usual form of authenticator secrets.
    static const QRegularExpression secretLine(
        QStringLiteral("^Authenticator secret for demo-2fa@ondrel\\.test: ([A-Z2-7]+)$"));

    // Declared outside the two blocks to carry the values of the first start over to the second.
    QString password;
    QString secret;
    {
        auto service = startService(arguments, temporary.path());
        QVERIFY(service);
        const QStringList &lines = service->linesBeforeListening;
        QCOMPARE(lines.size(), 6);
        auto match = passwordLine.match(lines[0]);
        QVERIFY2(match.hasMatch(), qPrintable(lines[0]));
        QCOMPARE(match.captured(1), QStringLiteral("demo@ondrel.test"));
        password = match.captured(2);
        QVERIFY(passwordLine.match(lines[1]).hasMatch());
        match = secretLine.match(lines[2]);
        QVERIFY2(match.hasMatch(), qPrintable(lines[2]));
        secret = match.captured(1);
        QVERIFY(lines[3].startsWith(
            QStringLiteral("Authenticator URI for demo-2fa@ondrel.test: otpauth://totp/")));
        static const QRegularExpression mailLine(QStringLiteral(
            "^Demo mail for (\\S+): (\\d+) messages in (\\d) mailbox(es)? \\(\\d+\\.\\d s\\)$"));
        match = mailLine.match(lines[4]);
        QVERIFY2(match.hasMatch(), qPrintable(lines[4]));
        QCOMPARE(match.captured(1), QStringLiteral("demo@ondrel.test"));
        QCOMPARE(match.captured(2), QStringLiteral("2400"));
        QCOMPARE(match.captured(3), QStringLiteral("3"));
        match = mailLine.match(lines[5]);
        QVERIFY2(match.hasMatch(), qPrintable(lines[5]));
        QCOMPARE(match.captured(1), QStringLiteral("demo-2fa@ondrel.test"));

        const Json login { { "email", "demo@ondrel.test" }, { "password", password.toStdString() },
            { "locale", "ru" } };
        QCOMPARE(post(service->port, "/v1/auth/login-password", login).status, 200);

        // The console is the mailbox: the code arrives as one line.
        QCOMPARE(post(service->port, "/v1/auth/request-code",
                     Json { { "email", "Demo@Ondrel.test" }, { "locale", "en" } })
                     .status,
            200);
        const auto codeLine = readLine(*service->process);
        QVERIFY(codeLine.has_value());
        static const QRegularExpression codePattern(
            QStringLiteral("^Login code for demo@ondrel\\.test: (\\d{6})$"));
        const auto code = codePattern.match(*codeLine);
        QVERIFY2(code.hasMatch(), qPrintable(*codeLine));
        const Json verify { { "email", "demo@ondrel.test" }, { "code", code.captured(1).toStdString() },
            { "locale", "en" } };
        QCOMPARE(post(service->port, "/v1/auth/verify-code", verify).status, 200);

        // The first process has to be gone before the second one opens the same database.
        QVERIFY(service->stopWith(SIGTERM));
    }
    {
        // A second start on the same database creates nothing again and
        // prints no password; the secret is the same and printed again.
        auto service = startService(arguments, temporary.path());
        QVERIFY(service);
        // Joined into one text, so the checks below do not depend on the order or number of lines.
        const QString all = service->linesBeforeListening.join(QLatin1Char('\n'));
        QVERIFY2(!all.contains(QStringLiteral("password: ")), qPrintable(all));
        QVERIFY2(!all.contains(password), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("Authenticator secret for demo-2fa@ondrel.test: ") + secret),
            qPrintable(all));
        QVERIFY2(
            all.contains(QStringLiteral("Demo mail for demo@ondrel.test: kept from the first seeding (2400 "
                                        "messages)")),
            qPrintable(all));
        // The password from the first start still works, so the second seeding did not replace it.
        const Json login { { "email", "demo@ondrel.test" }, { "password", password.toStdString() },
            { "locale", "ru" } };
        QCOMPARE(post(service->port, "/v1/auth/login-password", login).status, 200);
        QVERIFY(service->stopWith(SIGTERM));
    }
}

void TestServiceProgram::backgroundMailWork_data()
{
    QTest::addColumn<bool>("newMail");
    QTest::newRow("new mail arrives") << true;
    QTest::newRow("--no-new-mail") << false;
}

// The background thread of the real program: a message goes from "sending"
// to "sent", a new mailbox from "connecting" to "ok", and demo mail arrives
// unless turned off.
void TestServiceProgram::backgroundMailWork()
{
    QFETCH(bool, newMail);
    QTemporaryDir temporary;
    // A fixed password saves reading it from the console. The short delays let the state changes
    // and new mail happen well within the polling limit.
    QStringList arguments { QStringLiteral("--seed"), QStringLiteral("demo"),
        QStringLiteral("--demo-password"), QStringLiteral("demo password"),
        QStringLiteral("--transition-delay-ms"), QStringLiteral("100"), QStringLiteral("--new-mail-every"),
        QStringLiteral("1") };
    // Added while --new-mail-every is still present, so this row also shows that the switch wins
    // over the interval.
    if (!newMail)
        arguments << QStringLiteral("--no-new-mail");
    auto service = startService(arguments, temporary.path());
    QVERIFY(service);
    const int port = service->port;
    const HttpAnswer login = post(port, "/v1/auth/login-password",
        Json { { "email", "demo@ondrel.test" }, { "password", "demo password" } });
    QCOMPARE(login.status, 200);
    const std::string token = login.body["token"].get<std::string>();
    const std::string base = "/v1/dashboard/mail";

    // Asks for a single inbox entry and returns its id, or an empty string when the request fails
    // or the inbox is empty. Comparing two results tells whether something new is on top.
    const auto newestInboxId = [&] {
        const HttpAnswer inbox = authorized(port, "GET", base + "/inbox?limit=1", token);
        return inbox.status == 200 && !inbox.body["data"].empty()
            ? inbox.body["data"][0]["id"].get<std::string>()
            : std::string();
    };
    const std::string newestAtStart = newestInboxId();
    QVERIFY(!newestAtStart.empty());

    const HttpAnswer sent = authorized(port, "POST", base + "/send", token,
        Json { { "account_id", "acc_1" }, { "to", Json::array({ "friend@example.com" }) },
            { "subject", "Hi" }, { "body_text", "Hello" }, { "idempotency_key", "program-test" } }
            .dump());
    // 202 means accepted, not yet sent; the state changes later in the background, so the test
    // polls the sent list.
    QCOMPARE(sent.status, 202);
    QVERIFY(eventually([&] {
        const HttpAnswer outgoing = authorized(port, "GET", base + "/sent", token);
        return outgoing.body["data"][0]["state"] == "sent";
    }));

    const HttpAnswer created = authorized(port, "POST", base + "/accounts", token,
        Json { { "email_address", "fresh@example.org" }, { "display_name", "" }, { "provider", "custom" },
            { "username", "" }, { "password", "app password" }, { "imap_host", "imap.example.org" },
            { "imap_port", 993 }, { "imap_security", "ssl" }, { "smtp_host", "smtp.example.org" },
            { "smtp_port", 465 }, { "smtp_security", "ssl" } }
            .dump());
    QCOMPARE(created.status, 201);
    // The list also holds the demo mailboxes, so the new one is found by address. While it is
    // absent or has another status the result is false and polling goes on.
    QVERIFY(eventually([&] {
        const HttpAnswer accounts = authorized(port, "GET", base + "/accounts", token);
        for (const Json &account : accounts.body["data"]) {
            if (account["email_address"] == "fresh@example.org")
                return account["status"] == "ok";
        }
        return false;
    }));

    if (newMail) {
        // The welcome mail of the new mailbox is on top now; demo mail comes after it.
        const std::string welcomeTop = newestInboxId();
        QVERIFY(eventually([&] { return newestInboxId() != welcomeTop; }));
    } else {
        // Taken after the new mailbox reached "ok", so its welcome mail is not mistaken for an
        // arrival.
        const std::string top = newestInboxId();
        QThread::msleep(2500); // more than two arrival intervals
        QCOMPARE(QString::fromStdString(newestInboxId()), QString::fromStdString(top));
    }
    QVERIFY(service->stopWith(SIGTERM));
}

// Runs with a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(TestServiceProgram)
#include "test_service_program.moc"
