/*
 * Drives a login screen's state object against a scripted HTTP service on the local machine, then
 * repeats sign-in through the real QML window against a separate service process. A state test
 * queues answers, fills in inputs, awaits a submit and checks both the visible state and the exact
 * request the service recorded. The client, auth store and context are rebuilt for each test
 * function and data row, so queued answers and recorded requests do not carry over. Answers must
 * be queued before the submit that is to receive them.
 */
#include "core/network/api_client.h"
#include "features/auth/login_screen_state.h"
#include "main/ondrel_mail_app.h"
#include "support/fake_http_server.h"
#include "support/fake_secure_store.h"
#include "support/quick_find.h"
#include "support/service_process.h"
#include "support/totp.h"
#include "support/wait.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <mutex>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// One programmed answer of the fake service.
struct Answer
{
    // The defaults describe a successful sign-in, so push({}) queues a 200 with the token t-1.
    Answer(int status = 200, std::string body = R"({"token": "t-1"})", std::string retryAfter = {})
        : status(status)
        , body(std::move(body))
        , retryAfter(std::move(retryAfter))
    {
    }
    int status;
    std::string body;
    std::string retryAfter;
};

// Answers requests from a queue and keeps a record of them. The handler runs on the server's side
// while the test thread pushes and reads, so both lists are used under the mutex.
class ScriptedService
{
public:
    ScriptedService()
    {
        const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
            std::lock_guard lock(mutex);
            // Path and body are joined by one blank, which lets a test compare a whole request as
            // a single string or cut the path off at the first blank.
            requests.push_back(request.path + " " + request.body);
            // With an empty queue this default stays in place, so an unplanned request gets a
            // successful sign-in and shows up through the request count, not through an error.
            Answer answer;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            response.status = answer.status;
            // An empty value means the header is left out altogether, which is how the missing
            // wait time is tested.
            if (!answer.retryAfter.empty())
                response.set_header("retry-after", answer.retryAfter);
            response.set_content(answer.body, "application/json");
        };
        // The handler covers whatever is posted below /v1/auth/, so code requests, code checks and
        // password sign-ins share one queue in arrival order. It is registered before the server
        // starts.
        server.server->Post(R"(/v1/auth/.*)", handler);
        server.start();
    }
    void push(Answer answer)
    {
        std::lock_guard lock(mutex);
        answers.push_back(std::move(answer));
    }
    // Returns a copy made under the lock, so the caller can go through it while the handler adds
    // more.
    std::vector<std::string> seen()
    {
        std::lock_guard lock(mutex);
        return requests;
    }

    FakeHttpServer server;
    std::mutex mutex;
    std::deque<Answer> answers;
    std::vector<std::string> requests;
};

// The text goes into the JSON unescaped and must therefore hold no quotes or backslashes. For
// example, error(500, "boom") gives the body {"error": "boom"}.
Answer error(int status, const std::string &text, std::string retryAfter = {})
{
    return { status, R"({"error": ")" + text + R"("})", std::move(retryAfter) };
}

} // namespace

// The fields form a chain: the storage refers to the secure store, the auth store to the storage,
// and the context holds plain pointers to the client and the auth store. An object further down
// the chain must not be used once one it refers to is gone.
class TestLoginScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScriptedService> _service;
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<FakeSecureStore> _store;
    std::unique_ptr<TokenStorage> _storage;
    std::unique_ptr<AuthStore> _auth;
    std::unique_ptr<ApiClient> _api;
    std::unique_ptr<AppContext> _context;

    // Built as the window builds it: a context handed in.
    std::unique_ptr<LoginScreenState> makeState(std::chrono::milliseconds tick = 1000ms)
    {
        auto state = std::make_unique<LoginScreenState>();
        // The tick is the length of one countdown step. Tests pass 20 ms to run through 30 steps
        // quickly, or one hour to hold the countdown at 30 while they look at it.
        state->setTick(tick);
        state->setContext(_context.get());
        return state;
    }

private slots:
    // Qt Test calls this after each test function and each data row. The context goes before the
    // client because it holds a plain pointer to it.
    void cleanup()
    {
        // The client first, so the fake service is not kept waiting on open connections.
        _context.reset();
        _api.reset();
        _service.reset();
    }

    // Runs before each test function and each data row, so the request count starts at zero.
    void init()
    {
        _service = std::make_unique<ScriptedService>();
        _dir = std::make_unique<QTemporaryDir>();
        _store = std::make_unique<FakeSecureStore>();
        _storage = std::make_unique<TokenStorage>(*_store, _dir->filePath(u"ondrel-mail"_s));
        _auth = std::make_unique<AuthStore>(*_storage);
        // Loading is a task, so it is awaited here; otherwise a test could submit while the stored
        // sign-in is still being read.
        waitTask(_auth->load());
        // The client asks the auth store for the token at call time, so it follows later sign-ins
        // instead of keeping the value from setup.
        _api = std::make_unique<ApiClient>([this] { return _auth->token(); }, [] {},
            QString::fromStdString(_service->server.baseUrl()), ApiTimeouts { 2s, 2s });
        _context = std::make_unique<AppContext>();
        _context->setApi(_api.get());
        _context->setAuth(_auth.get());
    }

    // Each row has one bad input. With both flags false the row stands at the first step of the
    // code way, where just the address is needed.
    void validationStopsBeforeAnyRequest_data()
    {
        QTest::addColumn<bool>("passwordMode");
        QTest::addColumn<bool>("codeSent");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("secret"); // password or code
        QTest::addColumn<QString>("expected");
        QTest::newRow("no dot after the @")
            << false << false << u"anna@example"_s << QString() << u"Enter a valid email address."_s;
        QTest::newRow("blank inside")
            << true << false << u"an na@example.org"_s << u"pw"_s << u"Enter a valid email address."_s;
        // U+00A0 is not an ASCII blank, so a check for the plain space character alone would let
        // this address through.
        QTest::newRow("no-break space inside")
            << true << false << u"an\u00A0na@example.org"_s << u"pw"_s << u"Enter a valid email address."_s;
        // The part before the line feed is a valid address, so this row fails if validation looks
        // at the first line alone.
        QTest::newRow("line feed before the end")
            << true << false << u"anna@example.org\nx"_s << u"pw"_s << u"Enter a valid email address."_s;
        QTest::newRow("empty password")
            << true << false << u"anna@example.org"_s << QString() << u"Enter your password."_s;
        QTest::newRow("five digits") << false << true << u"anna@example.org"_s << u"12345"_s
                                     << u"Enter the six-digit code from the email."_s;
        // Blanks inside a code are not removed, although those around it are, as
        // codeFlowWithCountdown shows with " 004711 ".
        QTest::newRow("blank between digits") << false << true << u"anna@example.org"_s << u"123 456"_s
                                              << u"Enter the six-digit code from the email."_s;
        // These six characters are digits in Unicode, and QChar::isDigit accepts them. The code
        // check has to compare with 0 to 9.
        QTest::newRow("non-ASCII digits") << false << true << u"anna@example.org"_s << u"١٢٣٤٥٦"_s
                                          << u"Enter the six-digit code from the email."_s;
    }
    void validationStopsBeforeAnyRequest()
    {
        QFETCH(bool, passwordMode);
        QFETCH(bool, codeSent);
        QFETCH(QString, email);
        QFETCH(QString, secret);
        QFETCH(QString, expected);
        auto state = makeState();
        // The code step is reached by a real code request, which needs a valid address and a
        // queued answer first.
        if (codeSent) {
            state->setEmailInput(u"anna@example.org"_s);
            _service->push({ 200, R"({"expires_in": 600})" });
            waitTask(state->_submit());
            QVERIFY(state->codeSent());
        }
        // Counted after the setup request, so the number is 1 for the rows with a code step and 0
        // for the others. The final comparison then covers the tested submit alone.
        const auto before = _service->seen().size();
        state->chooseMode(passwordMode);
        state->setEmailInput(email);
        if (passwordMode)
            state->setPasswordInput(secret);
        else
            state->setCodeInput(secret);
        waitTask(state->_submit());
        QCOMPARE(state->errorText(), expected);
        QVERIFY(!state->busy());
        QCOMPARE(_service->seen().size(), before);
    }

    // Status and service text together pick the message: the 401 rows lead to an authenticator
    // prompt, an authenticator error or a password error, depending on the text.
    void errorTable_data()
    {
        QTest::addColumn<bool>("codeRequest");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("serviceText");
        QTest::addColumn<QString>("retryAfter");
        QTest::addColumn<QString>("expected"); // empty: no message
        QTest::addColumn<bool>("totpVisible");
        QTest::newRow("authenticator required")
            << false << 401 << u"authenticator code required"_s << QString() << QString() << true;
        QTest::newRow("authenticator wrong") << false << 401 << u"invalid authenticator code"_s << QString()
                                             << u"Invalid authenticator code."_s << true;
        // This row is sent from password mode, yet expects the message about the code, so the
        // answer decides here and not the chosen mode.
        QTest::newRow("code invalid") << false << 400 << u"invalid or expired login code"_s << QString()
                                      << u"The code is invalid or expired. Request a new one."_s << false;
        // Seconds are rounded up to whole minutes: 61 / 60 is just over 1 and becomes 2. Rounding
        // down would invite a retry one second too early.
        QTest::newRow("rate limited, 61 s") << false << 429 << u"too many attempts"_s << u"61"_s
                                            << u"Too many attempts. Try again in 2 min."_s << false;
        // Without a retry-after header the message falls back to 15 minutes.
        QTest::newRow("rate limited, no time") << true << 429 << u"too many attempts"_s << QString()
                                               << u"Too many attempts. Try again in 15 min."_s << false;
        QTest::newRow("wrong password") << false << 401 << u"invalid email or password"_s << QString()
                                        << u"Incorrect email or password."_s << false;
        // The same 500 gives different messages for signing in and for requesting a code, as this
        // row and the next show.
        QTest::newRow("server error at sign-in")
            << false << 500 << u"boom"_s << QString() << u"Could not sign in. Try again."_s << false;
        QTest::newRow("server error at code request")
            << true << 500 << u"boom"_s << QString() << u"Could not send the code. Try again later."_s
            << false;
        // The phrase is matched with its case. The capital A alone turns the authenticator prompt
        // into the ordinary password error.
        QTest::newRow("capitalised phrase is just a 401")
            << false << 401 << u"Authenticator code required"_s << QString()
            << u"Incorrect email or password."_s << false;
    }
    void errorTable()
    {
        QFETCH(bool, codeRequest);
        QFETCH(int, status);
        QFETCH(QString, serviceText);
        QFETCH(QString, retryAfter);
        QFETCH(QString, expected);
        QFETCH(bool, totpVisible);
        auto state = makeState();
        // The blanks around the address must pass validation, since the expected messages come
        // from the service's answer. The last check shows that trimming does not change the field
        // itself.
        state->setEmailInput(u"  anna@example.org  "_s);
        if (!codeRequest) {
            state->chooseMode(true);
            state->setPasswordInput(u" secret "_s);
        }
        _service->push(error(status, serviceText.toStdString(), retryAfter.toStdString()));
        waitTask(state->_submit());
        QCOMPARE(state->errorText(), expected);
        QCOMPARE(state->totpVisible(), totpVisible);
        QVERIFY(!state->busy());
        QVERIFY(!_auth->signedIn());
        QCOMPARE(state->emailInput(), u"  anna@example.org  "_s); // entered values stay
    }

    void unreachableService()
    {
        // Starting and stopping a server yields an address on which nothing listens any more, so
        // the connection fails without depending on a fixed port.
        FakeHttpServer closed;
        closed.start();
        const auto url = QString::fromStdString(closed.baseUrl());
        closed.stop();
        ApiClient api([] { return std::nullopt; }, [] {}, url, { 1s, 1s });
        AppContext context;
        context.setApi(&api);
        context.setAuth(_auth.get());
        // Declared after the client and the context, so it is destroyed before the objects it
        // points to.
        LoginScreenState state;
        state.setContext(&context);
        state.setEmailInput(u"anna@example.org"_s);
        waitTask(state._submit());
        QCOMPARE(state.errorText(), u"Could not reach Ondrel. Check your internet connection."_s);
    }

    void authenticatorCodeIsSentNextTime()
    {
        auto state = makeState();
        state->chooseMode(true);
        state->setEmailInput(u"anna@example.org"_s);
        state->setPasswordInput(u"  blanks are part of it "_s);
        _service->push(error(401, "authenticator code required"));
        waitTask(state->_submit());
        QVERIFY(state->totpVisible());
        // A first request for the authenticator code just reveals the field; it is not shown as an
        // error, unlike a wrong code.
        QVERIFY(state->errorText().isEmpty());
        state->setTotpInput(u" 123456 "_s);
        _service->push({});
        waitTask(state->_submit());
        QVERIFY(_auth->signedIn());
        const auto seen = _service->seen();
        // The whole body is compared, key order included. The password keeps its blanks, the
        // authenticator code loses them, and the locale is ru because this test sets no language
        // on the context.
        QCOMPARE(QString::fromStdString(seen.back()),
            uR"(/v1/auth/login-password {"email":"anna@example.org","password":"  blanks are part of it ","locale":"ru","totp_code":"123456"})"_s);
    }

    void codeFlowWithCountdown()
    {
        _context->setLanguage(u"et"_s);
        auto state = makeState(20ms);
        state->setEmailInput(u"anna@example.org "_s);
        QCOMPARE(state->mainButtonText(), appText(u"et", u"getCode"));
        _service->push({ 200, R"({"expires_in": 600})" });
        waitTask(state->_submit());
        QVERIFY(state->codeSent());
        QVERIFY(state->emailReadOnly());
        QVERIFY(state->showCodeField());
        // The count is still 30 because the event loop does not run between the finished submit
        // and the wait further down. That also lets the slot be connected before the first step.
        QCOMPARE(state->resendCountdown(), 30);
        QVERIFY(!state->resendEnabled());
        QCOMPARE(state->resendText(), appText(u"et", u"resendIn", { { u"seconds"_s, u"30"_s } }));
        QCOMPARE(state->mainButtonText(), appText(u"et", u"enter"));
        QCOMPARE(state->subtitle(), appText(u"et", u"codeSent", { { u"email"_s, u"anna@example.org"_s } }));
        QCOMPARE(QString::fromStdString(_service->seen().back()),
            uR"(/v1/auth/request-code {"email":"anna@example.org","locale":"et"})"_s);

        QList<int> seen;
        // The signal also fires for changes other than the countdown, so a value is noted just
        // when it differs from the last one.
        connect(state.get(), &LoginScreenState::changed, this, [&] {
            if (seen.isEmpty() || seen.last() != state->resendCountdown())
                seen.append(state->resendCountdown());
        });
        // Thirty steps of 20 ms take about 0.6 s, which leaves ample room within the 5 s limit.
        QTRY_VERIFY_WITH_TIMEOUT(!state->countdownRunning(), 5000);
        QCOMPARE(seen.first(), 29);
        QCOMPARE(seen.last(), 0);
        // The values 29 down to 0 make 30 entries, so a skipped or repeated step would change the
        // size.
        QCOMPARE(seen.size(), 30);
        QVERIFY(state->resendEnabled());
        QCOMPARE(state->resendText(), appText(u"et", u"resend"));

        // Enter (a submit without resend) now signs in with the code; it never asks for a new one.
        state->setCodeInput(u" 004711 "_s);
        // The code has leading zeros to show that it travels as text; as a number, 004711 would
        // arrive as 4711.
        _service->push({});
        waitTask(state->_submit(false));
        QCOMPARE(QString::fromStdString(_service->seen().back()),
            uR"(/v1/auth/verify-code {"email":"anna@example.org","code":"004711","locale":"et"})"_s);
        QVERIFY(_auth->signedIn());
        QCOMPARE(_auth->email(), std::optional<QString>(u"anna@example.org"_s));
    }

    void resendAsksForANewCode()
    {
        auto state = makeState(1h);
        state->setEmailInput(u"anna@example.org"_s);
        // An answer without expires_in is enough to reach the code step and start the countdown.
        _service->push({ 200, "{}" });
        waitTask(state->_submit());
        state->setCodeInput(u"111111"_s);
        _service->push({ 200, "{}" });
        // The argument asks for a new code even though one is typed in and the countdown still
        // runs. Holding back the user is left to resendEnabled.
        waitTask(state->_submit(true));
        QCOMPARE(
            QString::fromStdString(_service->seen().back()).section(u' ', 0, 0), u"/v1/auth/request-code"_s);
        // Both requests go to the same path, so the emptied field is what tells the second one
        // apart from the first.
        QVERIFY(state->codeInput().isEmpty());
        QCOMPARE(state->resendCountdown(), 30);
        QVERIFY(state->countdownRunning());
    }

    // Follows the code step through a switch to password mode and back. The authenticator input
    // belongs to one attempt and is dropped, while the typed code and the countdown survive.
    void modeSwitchKeepsTheCodeStep()
    {
        auto state = makeState(1h);
        state->setEmailInput(u"anna@example.org"_s);
        _service->push({ 200, "{}" });
        waitTask(state->_submit());
        state->setCodeInput(u"12"_s);
        _service->push(error(401, "authenticator code required"));
        state->setCodeInput(u"123456"_s);
        // The authenticator prompt can follow a code sign-in too, not just a password.
        waitTask(state->_submit());
        QVERIFY(state->totpVisible());
        state->setTotpInput(u"999"_s);

        state->chooseMode(true);
        QVERIFY(!state->totpVisible());
        QVERIFY(state->totpInput().isEmpty());
        QVERIFY(!state->showCodeField());
        state->chooseMode(false);
        QVERIFY(state->showCodeField());
        QCOMPARE(state->codeInput(), u"123456"_s);
        QCOMPARE(state->resendCountdown(), 30);
        QVERIFY(state->countdownRunning());

        // Going back to the address drops the code, since it belonged to the old address, but does
        // not shorten the wait for the next one.
        state->changeEmail();
        QVERIFY(!state->codeSent());
        QVERIFY(state->codeInput().isEmpty());
        QCOMPARE(state->resendCountdown(), 30); // the countdown is not reset
    }

    void busyAllowsOneRequestAtATime()
    {
        auto state = makeState();
        state->chooseMode(true);
        state->setEmailInput(u"anna@example.org"_s);
        state->setPasswordInput(u"pw"_s);
        _service->push({});
        auto first = state->_submit();
        // Checked before anything is awaited: busy has to be set within the call to _submit
        // itself, or a second call right after it would slip through.
        QVERIFY(state->busy());
        auto second = state->_submit(); // ignored
        waitTask(std::move(first));
        // The ignored submit still returns a task that finishes, so callers can await it like any
        // other.
        waitTask(std::move(second));
        QCOMPARE(_service->seen().size(), std::size_t(1));
    }

    // The task is held apart from the state and outlives it. After its wait it must find out that
    // the state is gone before using any of its members.
    void screenGoneBeforeTheAnswer()
    {
        auto state = makeState();
        state->setEmailInput(u"anna@example.org"_s);
        _service->push({ 200, "{}" });
        auto pending = state->_submit();
        state.reset(); // the root switched away
        waitTask(std::move(pending)); // finishes without touching the gone screen
        // Destroying the screen neither stops the request from reaching the service nor causes
        // another one.
        QCOMPARE(_service->seen().size(), std::size_t(1));
    }

    // Through the real screen, against the local service, with the keyboard.
    void signInThroughTheScreen_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("password") << u"password"_s;
        QTest::newRow("e-mail code") << u"code"_s;
        QTest::newRow("password and authenticator code") << u"totp"_s;
    }
    void signInThroughTheScreen()
    {
        QFETCH(QString, way);
        const QString password = u"demo password 1"_s;
        // Handed to the service and later to totpCode, so both sides compute the same
        // authenticator code.
        const QByteArray secret = "JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI";
        ServiceProcess service({ u"--seed"_s, u"demo"_s, u"--demo-password"_s, password,
            u"--demo-totp-password"_s, password, u"--demo-totp-secret"_s, QString::fromLatin1(secret) });
        QVERIFY2(service.start(), qPrintable(service.output.join(u'\n')));
        // The authenticator way needs its own account, because the plain demo account signs in
        // without a second step.
        const QString email = way == u"totp" ? u"demo-2fa@ondrel.test"_s : u"demo@ondrel.test"_s;

        AppDependencies dependencies;
        // Preferences and fallback storage live in the temporary directory, which keeps the run
        // away from the user's own settings.
        dependencies.preferences
            = std::make_unique<QSettings>(_dir->filePath(u"prefs.ini"_s), QSettings::IniFormat);
        dependencies.secureStore = std::make_unique<FakeSecureStore>();
        dependencies.fallbackDirectory = _dir->filePath(u"ui-ondrel-mail"_s);
        dependencies.baseUrl = service.baseUrl;
        dependencies.systemColorScheme = std::make_unique<SystemColorScheme>();
        // Declared before the view, so the view and its QML objects are destroyed while the app
        // still exists.
        OndrelMailApp app(std::move(dependencies));
        // The instance is set and the engine prepared before the source is loaded, because the QML
        // is created during setSource.
        OndrelMailApp::setInstance(&app);
        QQuickView view;
        OndrelMailApp::prepareEngine(view.engine());
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1000, 800);
        view.setSource(QUrl(u"qrc:/qt/qml/Ondrel/App/main/Main.qml"_s));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        view.requestActivate();
        // Keyboard focus belongs to the active window, and the typing helper below waits for a
        // field to have it.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QTRY_VERIFY(findItem(view.rootObject(), u"loginScreen"_s));
        QQuickItem *root = view.rootObject();
        // Clicks the middle of the field, waits until it has the focus and then types. Without
        // that wait the first characters could land in the field used before.
        const auto type = [&](const QString &field, const QString &text) {
            QQuickItem *item = findItem(root, field);
            QVERIFY2(item && item->isVisible(), qPrintable(field));
            QTest::mouseClick(&view, Qt::LeftButton, {},
                item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
            QTRY_VERIFY2(item->hasActiveFocus(), qPrintable(field));
            // Each character is delivered as the text of an unknown key, so no key code has to be
            // found for it. Return is sent by keyClick instead, since it acts through its key
            // code.
            for (const QChar c : text)
                QTest::sendKeyEvent(QTest::Click, &view, Qt::Key_unknown, c, Qt::NoModifier);
        };
        const auto press = [&](const QString &button) {
            QQuickItem *item = findItem(root, button);
            QVERIFY2(item, qPrintable(button));
            QTest::mouseClick(&view, Qt::LeftButton, {},
                item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        };

        if (way == u"code") {
            type(u"emailField"_s, email);
            QTest::keyClick(&view, Qt::Key_Return); // asks for a code
            QTRY_VERIFY_WITH_TIMEOUT(findItem(root, u"codeField"_s)->isVisible(), 10000);
            // The service process writes the code to its output, which takes the place of reading
            // the e-mail.
            const QString code = service.lastValueAfter(u"Login code for "_s + email + u": "_s);
            QCOMPARE(code.size(), 6);
            type(u"codeField"_s, code);
            QTest::keyClick(&view, Qt::Key_Return);
        } else {
            // The screen opens in code mode, so the password way has to be chosen before its field
            // can be used.
            press(u"passwordModeButton"_s);
            type(u"emailField"_s, email);
            type(u"passwordField"_s, password);
            QTest::keyClick(&view, Qt::Key_Return);
            // The first Return sends the password alone. The service then asks for the
            // authenticator code, and the field appears without an error box.
            if (way == u"totp") {
                QTRY_VERIFY_WITH_TIMEOUT(findItem(root, u"totpField"_s)->isVisible(), 10000);
                QVERIFY(!findItem(root, u"errorBox"_s)->isVisible());
                // The code depends on the current time, so it is computed right before typing
                // rather than at the start of the test.
                type(u"totpField"_s, totpCode(secret));
                press(u"mainButton"_s);
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(findItem(root, u"workspacePage"_s), 10000);
        QCOMPARE(app.auth()->email(), std::optional<QString>(email));
        // The app is a local object, so the global pointer is cleared before it goes out of scope.
        OndrelMailApp::setInstance(nullptr);
    }
};

// Supplies main with the application object and event loop that the window and the awaited tasks
// need. The class with Q_OBJECT is defined in this source file, so its moc output is included
// after it.
QTEST_MAIN(TestLoginScreen)
#include "test_login_screen.moc"
