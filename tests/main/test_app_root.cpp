/*
 * Runs the whole client against a real service process and follows which page it shows as sessions
 * are read, opened, refused and closed. One service, started in initTestCase(), serves the whole
 * class, while init() gives each test an empty folder and makeApp() builds an app on top of both.
 * Tests act through the app's stores or through a QML window, then check the route, the fake
 * secure store and the files on disk. Those that load Main.qml must set the app instance before
 * the QML and clear it before the app goes.
 */
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "core/network/api_exceptions.h"
#include "core/platform/window_chrome.h"
#include "core/stores/local_mail_store.h"
#include "main/ondrel_mail_app.h"
#include "support/fake_secure_store.h"
#include "support/log_capture.h"
#include "support/quick_find.h"
#include "support/service_process.h"
#include "support/totp.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Route = OndrelMailApp::Route;

namespace {

const QString password = u"correct horse battery"_s;
const QString totpPassword = u"second factor staple"_s;
// Handed to the service at start and to totpCode() in the tests, so both sides compute the same
// authenticator codes.
const QByteArray totpSecret = "JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI";
const QString userEmail = u"demo@ondrel.test"_s;
const QString totpEmail = u"demo-2fa@ondrel.test"_s;

QString tokenKey()
{
    return QString::fromLatin1(TokenStorage::tokenKey);
}

// Types text into the window's focused item, one key press per character.
void typeText(QWindow *window, const QString &text)
{
    // The character travels as the event's text, so no key code has to be worked out for it. The
    // target field must already have the focus, which is why callers wait for hasActiveFocus()
    // first.
    for (const QChar character : text)
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, character, Qt::NoModifier);
}

} // namespace

class TestAppRoot : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceProcess> _service;
    // Replaced by init() before each test; holds the preferences file and the mail folder of the
    // app under test.
    std::unique_ptr<QTemporaryDir> _dir;
    // Set by makeApp() and valid while that app lives. It lets a test look at the stored values
    // behind the app's back.
    FakeSecureStore *_store = nullptr; // owned by the app under test

    // Builds an app on the current test's folder. An empty baseUrl means the running service;
    // prepare can fill or slow down the secure store.
    std::unique_ptr<OndrelMailApp> makeApp(
        std::function<void(FakeSecureStore &)> prepare = {}, QString baseUrl = {})
    {
        AppDependencies dependencies;
        dependencies.preferences
            = std::make_unique<QSettings>(_dir->filePath(u"prefs.ini"_s), QSettings::IniFormat);
        auto store = std::make_unique<FakeSecureStore>();
        // Runs before the app exists, so stored tokens and read delays are in place for its first
        // read.
        if (prepare)
            prepare(*store);
        // The plain pointer has to be taken before the move below empties the unique_ptr.
        _store = store.get();
        dependencies.secureStore = std::move(store);
        dependencies.fallbackDirectory = _dir->filePath(u"ondrel-mail"_s);
        dependencies.baseUrl = baseUrl.isEmpty() ? _service->baseUrl : baseUrl;
        dependencies.timeouts = { 2000ms, 5000ms };
        return std::make_unique<OndrelMailApp>(std::move(dependencies));
    }

    // Keeps the event loop running while it waits, up to 10 seconds, and returns false if the
    // route is not reached. It polls, so a route that comes and goes quickly can be missed;
    // storedSessionNeverShowsSignIn() listens to the signal for that reason.
    static bool waitForRoute(OndrelMailApp &app, Route route)
    {
        return QTest::qWaitFor([&] { return app.route() == route; }, 10000);
    }

private slots:
    void initTestCase()
    {
        // Seeds two accounts, one with a password alone and one that also needs an authenticator
        // code, so both sign-in paths can run against the same service.
        _service = std::make_unique<ServiceProcess>(
            QStringList { u"--seed"_s, u"demo"_s, u"--demo-email"_s, userEmail, u"--demo-password"_s,
                password, u"--demo-totp-email"_s, totpEmail, u"--demo-totp-password"_s, totpPassword,
                u"--demo-totp-secret"_s, QString::fromLatin1(totpSecret) });
        // The service's own output becomes the failure message, since nothing else would tell why
        // it did not start.
        QVERIFY2(_service->start(), qPrintable(_service->output.join(u'\n')));
    }

    // Assigning a new folder deletes the previous one, so preferences, tokens and mail files do
    // not leak from test to test.
    void init() { _dir = std::make_unique<QTemporaryDir>(); }

    void progressPageUntilTheSessionIsRead()
    {
        // The delay holds the app in Loading long enough for the checks right after construction.
        // Settings are ready at once, the session is not.
        auto app = makeApp([](FakeSecureStore &store) { store.readDelay = 100ms; });
        QCOMPARE(app->route(), Route::Loading);
        QVERIFY(app->settings()->loaded());
        QVERIFY(!app->auth()->loaded());
        QVERIFY(waitForRoute(*app, Route::SignIn));
        QCOMPARE(app->settings()->themeMode(), SettingsStore::ThemeMode::Dark);
        QVERIFY(!app->localeStore()->locale());
    }

    // A quick read never flashes the busy indicator; a slow one shows it.
    void progressIndicatorOnlyAfterAMoment()
    {
        // The read takes 3000 ms and the wait for the indicator below ends after 2500 ms, so an
        // indicator that turns active does so while the route is still Loading.
        auto app = makeApp([](FakeSecureStore &store) { store.readDelay = 3000ms; });
        OndrelMailApp::setInstance(app.get());
        QQuickView view;
        OndrelMailApp::prepareEngine(view.engine());
        view.resize(800, 600);
        view.setSource(QUrl(u"qrc:/qt/qml/Ondrel/App/main/Main.qml"_s));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        // A QPointer, because the page that owns the indicator may be destroyed when the route
        // changes; the wait below then sees null instead of a dangling pointer.
        QPointer<QQuickItem> indicator = findItem(view.rootObject(), u"progressIndicator"_s);
        QVERIFY(indicator);
        QVERIFY(!indicator->property("active").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(indicator && indicator->property("active").toBool(), 2500);
        QCOMPARE(app->route(), Route::Loading);
        QVERIFY(waitForRoute(*app, Route::SignIn));
        OndrelMailApp::setInstance(nullptr);
    }

    void storedSessionNeverShowsSignIn()
    {
        QList<Route> seen;
        auto app = makeApp([](FakeSecureStore &store) {
            store.values.insert(tokenKey(), u"stored-token"_s);
            store.readDelay = 20ms;
        });
        // Connected after the app is built; the 20 ms read delay leaves time for that before the
        // route changes.
        connect(app.get(), &OndrelMailApp::routeChanged, this, [&] { seen.append(app->route()); });
        QVERIFY(waitForRoute(*app, Route::Workspace));
        // Exactly one change means that the app went from Loading straight to the workspace, with
        // no sign-in page in between.
        QCOMPARE(seen, QList<Route> { Route::Workspace });
    }

    void passwordSignInAndLogout()
    {
        auto app = makeApp();
        QVERIFY(waitForRoute(*app, Route::SignIn));
        // Starts before the sign-in, so that the check after logout covers whatever was logged
        // while the token was in use.
        LogCapture log;
        waitTask(app->auth()->loginPassword(app->api(), userEmail, password, QString()));
        QCOMPARE(app->route(), Route::Workspace);
        QCOMPARE(app->auth()->email(), std::optional<QString>(userEmail));
        // Copied now because logout empties the store, and the log is searched for this value
        // afterwards.
        const QString token = _store->values.value(tokenKey());
        QCOMPARE(app->auth()->token(), std::optional<QString>(token));
        // The user's mail store is open from the moment the workspace is.
        const QString storeFolder = LocalMailStore::userFolder(_dir->filePath(u"ondrel-mail"_s), userEmail);
        QVERIFY(QFile::exists(QDir(storeFolder).filePath(u"mail.sqlite"_s)));

        // The session reaches the service on every request.
        const Json who = waitTask(app->api().authGet(u"/v1/auth/session"_s));
        QCOMPARE(QString::fromStdString(who.at("email").get<std::string>()), userEmail);

        waitTask(app->auth()->logout());
        QCOMPARE(app->route(), Route::SignIn);
        QVERIFY(_store->values.isEmpty());
        QVERIFY(!log.all().contains(token));
        // Signing out deletes what the client kept of the user's mail.
        QVERIFY(!QDir(storeFolder).exists());
    }

    void wrongPasswordKeepsTheUserSignedOut()
    {
        auto app = makeApp();
        QVERIFY(waitForRoute(*app, Route::SignIn));
        try {
            waitTask(app->auth()->loginPassword(app->api(), userEmail, u"wrong"_s, QString()));
            // Reached when no exception came, that is, when the service accepted a wrong password.
            // QFAIL records the failure and returns from the test.
            QFAIL("sign-in should fail");
        } catch (const ApiException &failure) {
            QCOMPARE(failure.statusCode(), 401);
            QVERIFY(!failure.error().isEmpty());
        }
        QCOMPARE(app->route(), Route::SignIn);
        // A refused sign-in must leave no token behind, or the next start would open the
        // workspace.
        QVERIFY(_store->values.isEmpty());
    }

    // Walks through the three answers in order: no code gives "required", a wrong code gives
    // "invalid", and the right code opens the workspace.
    void authenticatorCodeWhenTheServiceAsks()
    {
        auto app = makeApp();
        QVERIFY(waitForRoute(*app, Route::SignIn));
        AuthStore &auth = *app->auth();
        try {
            waitTask(auth.loginPassword(app->api(), totpEmail, totpPassword, QString()));
            QFAIL("an authenticator code is required");
        } catch (const ApiException &failure) {
            QVERIFY2(failure.isTotpRequired(), qPrintable(failure.error()));
        }
        try {
            // Picks a code that is sure to be wrong at this moment: 000000, unless that happens to
            // be the current one, in which case 111111.
            waitTask(auth.loginPassword(app->api(), totpEmail, totpPassword,
                u"000000"_s == totpCode(totpSecret) ? u"111111"_s : u"000000"_s));
            QFAIL("a wrong authenticator code is refused");
        } catch (const ApiException &failure) {
            QVERIFY2(failure.isInvalidTotp(), qPrintable(failure.error()));
        }
        waitTask(auth.loginPassword(app->api(), totpEmail, totpPassword, totpCode(totpSecret)));
        QCOMPARE(app->route(), Route::Workspace);
    }

    void emailCodeSignIn()
    {
        auto app = makeApp();
        QVERIFY(waitForRoute(*app, Route::SignIn));
        waitTask(app->api().requestLoginCode(userEmail, u"en"_s));
        // The service prints the code instead of mailing it, so the test reads it from the process
        // output after the text that names the address.
        const QString code = _service->lastValueAfter(u"Login code for "_s + userEmail + u": "_s);
        QCOMPARE(code.size(), 6);
        try {
            const QString wrong = code == u"000000" ? u"111111"_s : u"000000"_s;
            waitTask(app->auth()->verifyCode(app->api(), userEmail, wrong, u"en"_s, QString()));
            QFAIL("a wrong code is refused");
        } catch (const ApiException &failure) {
            QVERIFY2(failure.isInvalidOrExpiredCode(), qPrintable(failure.error()));
        }
        // The right code is still accepted after one wrong attempt.
        waitTask(app->auth()->verifyCode(app->api(), userEmail, code, u"en"_s, QString()));
        QCOMPARE(app->route(), Route::Workspace);
    }

    void rejectedTokenSignsOut()
    {
        // The app opens the workspace on the strength of a stored token alone; that the service
        // does not know it shows with the first request.
        auto app
            = makeApp([](FakeSecureStore &store) { store.values.insert(tokenKey(), u"revoked-token"_s); });
        QVERIFY(waitForRoute(*app, Route::Workspace));
        try {
            waitTask(app->api().authGet(u"/v1/auth/session"_s));
            QFAIL("the service must refuse the token");
        } catch (const ApiException &failure) {
            QCOMPARE(failure.statusCode(), 401);
        }
        // The 401 must sign the user out without the test asking for it, and must also remove the
        // stored token.
        QVERIFY(waitForRoute(*app, Route::SignIn));
        QVERIFY(_store->values.isEmpty());
    }

    void windowFollowsTheRoute()
    {
        auto app = makeApp();
        OndrelMailApp::setInstance(app.get());
        QQuickView view;
        OndrelMailApp::prepareEngine(view.engine());
        // Gives the root item the view's 800 by 600 pixels, so that the pages are laid out and the
        // clicks below hit their items.
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(800, 600);
        view.setSource(QUrl(u"qrc:/qt/qml/Ondrel/App/main/Main.qml"_s));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        view.requestActivate();
        // Items get active focus, and with it key presses, once their window is active.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        auto *router = findItem(view.rootObject(), u"rootRouter"_s);
        QVERIFY(router);
        // Looks the page up on each call, because the router replaces its item when the route
        // changes. An empty name stands for no page.
        const auto page = [&] {
            auto *item = router->property("item").value<QQuickItem *>();
            return item ? item->objectName() : QString();
        };
        QTRY_COMPARE(page(), u"loginScreen"_s);

        auto *passwordMode = findItem(view.rootObject(), u"passwordModeButton"_s);
        QVERIFY(passwordMode);
        const auto click = [&](QQuickItem *item) {
            // Clicks the item's centre, converted from its own coordinates to those of the window.
            QTest::mouseClick(&view, Qt::LeftButton, {},
                item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        };
        click(passwordMode);
        auto *emailField = findItem(view.rootObject(), u"emailField"_s);
        auto *passwordField = findItem(view.rootObject(), u"passwordField"_s);
        QVERIFY(emailField && passwordField);
        QTRY_VERIFY(passwordField->isVisible());
        click(emailField);
        QTRY_VERIFY(emailField->hasActiveFocus());
        typeText(&view, userEmail);
        // Moves on with Tab rather than a click, so the focus order from email to password is
        // tested too.
        QTest::keyClick(&view, Qt::Key_Tab);
        QTRY_VERIFY(passwordField->hasActiveFocus());
        typeText(&view, password);
        // Checks the typed text before submitting, so lost key presses are not mistaken for a
        // failed sign-in.
        QCOMPARE(emailField->property("text").toString(), userEmail);
        QCOMPARE(passwordField->property("text").toString(), password);
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(page(), u"mailShell"_s, 10000);

        // Signing out (the settings screen's button) leads back to the login screen.
        app->auth()->signOut();
        QTRY_COMPARE(page(), u"loginScreen"_s);
        OndrelMailApp::setInstance(nullptr);
    }

    // The native title bar hears of every change of brightness once, and of
    // nothing else (a language switch rebuilds every text of the window).
    void titleBarFollowsTheTheme()
    {
        ondrel::InProcessMessenger messenger;
        ondrel::MethodChannel host(&messenger, u"ondrel/window"_s);
        QList<QCborMap> calls;
        host.setMethodCallHandler(
            [&](const ondrel::MethodCall &call, const ondrel::MethodResponder &responder) {
                // On a mismatch QCOMPARE returns from this handler, not from the test; the call is
                // then neither recorded nor answered.
                QCOMPARE(call.method, u"setChrome"_s);
                calls.append(call.argument.toMap());
                responder.success();
            });
        // Must come before the window is loaded, since the first call is expected as soon as the
        // QML is up.
        WindowChromeSync::setHostMessenger(&messenger);
        const auto chrome = [](bool dark, QRgb page, QRgb text) {
            QCborMap map;
            map.insert(u"dark"_s, dark);
            // An opaque colour such as 0xFF0B0C0D is 4278914061, too large for a signed 32-bit
            // integer, hence the 64-bit value.
            map.insert(u"color"_s, qint64(page));
            map.insert(u"text"_s, qint64(text));
            return map;
        };

        auto app = makeApp();
        OndrelMailApp::setInstance(app.get());
        QVERIFY(waitForRoute(*app, Route::SignIn));
        {
            QQuickView view;
            OndrelMailApp::prepareEngine(view.engine());
            view.setSource(QUrl(u"qrc:/qt/qml/Ondrel/App/main/Main.qml"_s));
            QCOMPARE(view.status(), QQuickView::Ready);

            // The client starts dark.
            QTRY_COMPARE(calls.size(), 1);
            QCOMPARE(calls.last(), chrome(true, 0xFF0B0C0D, 0xFFF2F0EE));

            app->settings()->chooseThemeMode(SettingsStore::ThemeMode::Light);
            QTRY_COMPARE(calls.size(), 2);
            QCOMPARE(calls.last(), chrome(false, 0xFFFAF8F6, 0xFF24211F));

            app->localeStore()->chooseLocale(u"ar"_s);
            QTRY_COMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
            // Choosing the theme already in force, just after the language switch, must not
            // produce a third call.
            app->settings()->chooseThemeMode(SettingsStore::ThemeMode::Light);
            // A QTRY check would pass at once on an unchanged count, so the test waits 100 ms to
            // give an unwanted call time to arrive.
            QTest::qWait(100);
            QCOMPARE(calls.size(), 2);

            app->settings()->chooseThemeMode(SettingsStore::ThemeMode::Dark);
            QTRY_COMPARE(calls.size(), 3);
            QCOMPARE(calls.last(), chrome(true, 0xFF0B0C0D, 0xFFF2F0EE));
            QTest::qWait(100);
            QCOMPARE(calls.size(), 3);
            // The layout direction belongs to the whole application, so it is set back to
            // left-to-right for whatever runs next.
            app->localeStore()->chooseLocale(u"en"_s);
            QTRY_COMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        }
        // The messenger is a local of this test, so the pointer to it must be dropped before the
        // test returns. The view is already gone by then, closed by the inner block.
        WindowChromeSync::setHostMessenger(nullptr);
        OndrelMailApp::setInstance(nullptr);
    }
};

// Creates the GUI application object that the QQuickView tests and the event loop need.
QTEST_MAIN(TestAppRoot)
#include "test_app_root.moc"
