// The settings page against the real stores of an application root: theme
// and language apply at once and survive a restart, sign-out, the
// secure-storage notice and the version line, on screen and in the state.

#include "core/text/app_text.h"
#include "features/settings/settings_screen.h"
#include "main/ondrel_mail_app.h"
#include "support/fake_secure_store.h"
#include "support/fake_url_launcher.h"
#include "support/quick_find.h"
#include "support/user_input.h"
#include "support/wait.h"

#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Route = OndrelMailApp::Route;

namespace {

// The storage keys are Latin-1 constants, while the fake store's map is keyed by QString. Using
// the constants keeps the prepared session under the names that TokenStorage looks up.
QString tokenKey()
{
    return QString::fromLatin1(TokenStorage::tokenKey);
}

QString emailKey()
{
    return QString::fromLatin1(TokenStorage::emailKey);
}

} // namespace

// A test calls show() once for the app on screen and makeApp() again for a restart: both roots
// read the one prefs.ini in the temporary folder, so what the second one sees must have been
// written by the first.
class TestSettingsScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<OndrelMailApp> _app;
    std::unique_ptr<QQuickView> _view;

    QString prefsPath() const { return _dir->filePath(u"prefs.ini"_s); }

    // A root on the test's preference file; the session, if any, in a fake
    // secure store prepared by the caller.
    std::unique_ptr<OndrelMailApp> makeApp(std::function<void(FakeSecureStore &)> prepare = {})
    {
        AppDependencies dependencies;
        // An explicit INI path keeps the machine's own settings out of the test, and each root
        // opens its own QSettings on it.
        dependencies.preferences = std::make_unique<QSettings>(prefsPath(), QSettings::IniFormat);
        auto store = std::make_unique<FakeSecureStore>();
        // Runs before the store is handed over, because the app reads the session while it starts.
        // Without a callback the store is empty and nobody is signed in.
        if (prepare)
            prepare(*store);
        dependencies.secureStore = std::move(store);
        // The folder name is repeated in the fallback test, which writes a session here before the
        // app starts; the two must stay equal.
        dependencies.fallbackDirectory = _dir->filePath(u"ondrel-mail"_s);
        dependencies.baseUrl = u"http://127.0.0.1:9"_s;
        dependencies.systemColorScheme = std::make_unique<SystemColorScheme>();
        // "en-US" is what the system language resolves from, which is why tests without a stored
        // choice expect "en".
        dependencies.systemLanguages = QStringList { u"en-US"_s };
        dependencies.urlLauncher = std::make_unique<FakeUrlLauncher>();
        auto app = std::make_unique<OndrelMailApp>(std::move(dependencies));
        // QVERIFY expands to a bare return, which does not compile in a function that returns a
        // value, so it sits in a lambda. On a timeout the test is marked failed, but the app is
        // still returned.
        [&] { QVERIFY(QTest::qWaitFor([&] { return app->route() != Route::Loading; }, 5000)); }();
        return app;
    }

    // Puts one root on screen; a restarted root from makeApp() never becomes the instance, so the
    // page keeps working with _app.
    void show(std::function<void(FakeSecureStore &)> prepare = {})
    {
        _app = makeApp(std::move(prepare));
        OndrelMailApp::setInstance(_app.get());
        _view = std::make_unique<QQuickView>();
        OndrelMailApp::prepareEngine(_view->engine());
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        _view->resize(800, 800);
        // Opened as the window opens it: with the root's context.
        _view->setInitialProperties({ { u"context"_s, QVariant::fromValue(_app->context()) } });
        // Loading creates the root object at once, so its initial properties have to be set before
        // this call.
        _view->setSource(QUrl(u"qrc:/qt/qml/Ondrel/Settings/SettingsScreen.qml"_s));
        QCOMPARE(_view->status(), QQuickView::Ready);
        _view->show();
        _view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(_view.get()));
    }

    // The page exposes its C++ state as a QML property. Tests use it to reach input that the
    // screen cannot produce, such as an unknown segment.
    SettingsScreenState *screen() const
    {
        return qvariant_cast<SettingsScreenState *>(_view->rootObject()->property("screen"));
    }

    QQuickItem *item(const QString &name) const { return findShownItem(_view->contentItem(), name); }
    QString text(const QString &name) const { return item(name)->property("text").toString(); }
    // A missing item and a hidden one both count as not shown, so this suits elements that may not
    // exist at all. text() has no such check and needs an item that is present.
    bool shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }

    // The stores change at once, but bindings and layout show up with later frames, so tests call
    // this between a choice and a check of what is drawn.
    void settle() { UserInput::waitForFrames(_view.get()); }

    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        UserInput::click(_view.get(), target);
    }

private slots:
    void init() { _dir = std::make_unique<QTemporaryDir>(); }

    // The page goes first and the folder last, with the instance pointer cleared before its app is
    // destroyed.
    void cleanup()
    {
        _view.reset();
        OndrelMailApp::setInstance(nullptr);
        _app.reset();
        _dir.reset();
    }

    // The list comparison covers order as well as content, which is what gives the fixed positions
    // 1 and 10 a meaning. The same order decides how many key presses reach a language in the box.
    void languageNamesInTheirOwnScript()
    {
        QStringList codes;
        for (const InterfaceLanguage &language : interfaceLanguages())
            codes.append(language.code);
        QCOMPARE(codes, LocaleStore::supportedLanguages());
        QCOMPARE(interfaceLanguages().at(1).name, u"Русский"_s);
        QCOMPARE(interfaceLanguages().at(10).name, u"العربية"_s);
    }

    // There is no dark row because dark is the starting state, and choosing it again changes
    // nothing; another test covers that.
    void themeSegmentsApplyAtOnceAndPersist_data()
    {
        QTest::addColumn<QString>("segment");
        QTest::addColumn<SettingsStore::ThemeMode>("mode");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << u"themeLight"_s << SettingsStore::ThemeMode::Light << u"light"_s << false;
        // This row expects a light theme while the stored word is "system", so it tells the chosen
        // mode apart from the theme it leads to.
        QTest::newRow("system (light system)")
            << u"themeSystem"_s << SettingsStore::ThemeMode::System << u"system"_s << false;
    }

    void themeSegmentsApplyAtOnceAndPersist()
    {
        QFETCH(QString, segment);
        QFETCH(SettingsStore::ThemeMode, mode);
        QFETCH(QString, stored);
        QFETCH(bool, dark);
        show();
        // Nothing stored: dark, and only its segment is selected.
        QVERIFY(_app->darkTheme());
        QVERIFY(item(u"themeDark"_s)->property("selected").toBool());
        QVERIFY(!item(segment)->property("selected").toBool());

        click(segment);
        // Store and theme are checked before settle() on purpose: the choice applies inside the
        // click, and only the drawn segments need frames.
        QCOMPARE(_app->settings()->themeMode(), mode);
        QCOMPARE(_app->darkTheme(), dark);
        settle();
        QVERIFY(item(segment)->property("selected").toBool());
        QVERIFY(!item(u"themeDark"_s)->property("selected").toBool());

        // A restart on the same preferences keeps the choice.
        auto restarted = makeApp();
        // The first app is still running here, so the choice must reach the file at the click and
        // not at shutdown.
        QCOMPARE(restarted->settings()->themeMode(), mode);
        QCOMPARE(restarted->darkTheme(), dark);
        // Read straight from the file to pin the stored word; renaming it would lose the choice of
        // existing users.
        QCOMPARE(QSettings(prefsPath(), QSettings::IniFormat).value(u"theme_mode"_s).toString(), stored);
    }

    // The new-mail switch: on at first, named for screen readers, turned
    // by a click and by the keyboard, and kept for the next start.
    void newMailSwitchAppliesAndPersists()
    {
        show();
        QQuickItem *toggle = item(u"newMailSwitch"_s);
        QVERIFY(toggle);
        QVERIFY(toggle->property("checked").toBool());
        QCOMPARE(toggle->property("text").toString(), appText(u"en", u"newMailNotifications"));
        // One click has to reach three places: the store, the page's state and the switch itself.
        click(u"newMailSwitch"_s);
        QVERIFY(!_app->settings()->newMailNotifications());
        QVERIFY(!screen()->newMailNotifications());
        QVERIFY(!toggle->property("checked").toBool());
        // The temporary app lives until the end of this statement, just long enough to read the
        // setting that it loaded.
        QCOMPARE(makeApp()->settings()->newMailNotifications(), false);

        // The click left the keyboard on it: Space turns it back on.
        QVERIFY(toggle->hasActiveFocus());
        // The key goes to the window and reaches the switch only through its focus, hence the
        // check just before.
        QTest::keyClick(_view.get(), Qt::Key_Space);
        QVERIFY(_app->settings()->newMailNotifications());
        QCOMPARE(makeApp()->settings()->newMailNotifications(), true);
    }

    void choosingTheSelectedSegmentChangesNothing()
    {
        show();
        // Both spies start after show(), so signals from startup are not counted.
        QSignalSpy storeChanged(_app->settings(), &SettingsStore::changed);
        QSignalSpy themeChanged(_app.get(), &OndrelMailApp::themeChanged);
        click(u"themeDark"_s);
        // Goes past the screen to the state, where the rule must hold too: the current segment and
        // the out-of-range 7 are both ignored.
        screen()->chooseTheme(SettingsScreenState::DarkSegment);
        screen()->chooseTheme(7); // no such segment
        QCOMPARE(storeChanged.size(), 0);
        QCOMPARE(themeChanged.size(), 0);
        // The dark default must not be written as if the user had chosen it; the key stays absent.
        QVERIFY(!QSettings(prefsPath(), QSettings::IniFormat).contains(u"theme_mode"_s));
    }

    void languageChoiceAppliesAndPersists()
    {
        show();
        auto *box = item(u"languageBox"_s);
        // The page calls the missing choice "system", while the store reports it as nullopt; the
        // tests below check both views.
        QCOMPARE(screen()->selectedLanguage(), u"system"_s);
        QCOMPARE(box->property("displayText").toString(), u"System language"_s);
        // The box lists the system entry first, so its positions are one higher than in
        // interfaceLanguages(): English is 1, Russian 2.
        QCOMPARE(box->property("count").toInt(), 12);
        QCOMPARE(text(u"settingsTitle"_s), u"Settings"_s);

        // Two steps down the list: English, then Russian.
        // A click opens the list and leaves the box focused; Escape closes it.
        click(u"languageBox"_s);
        QTRY_VERIFY(box->hasActiveFocus());
        QTest::keyClick(_view.get(), Qt::Key_Escape);
        // The list has to be closed before the arrow keys are sent: in an open one they move the
        // highlight and do not choose.
        QTRY_VERIFY(!box->property("down").toBool());
        // Opening and closing the list must not store anything.
        QCOMPARE(_app->localeStore()->locale(), std::nullopt);
        // In the closed box each Down chooses the next entry at once, from 0 to 1 and then to 2,
        // so English is applied on the way to Russian.
        QTest::keyClick(_view.get(), Qt::Key_Down);
        QTest::keyClick(_view.get(), Qt::Key_Down);
        QCOMPARE(_app->localeStore()->locale(), std::optional<QString>(u"ru"_s));
        QCOMPARE(_app->texts()->language(), u"ru"_s);
        settle();
        // The expected title comes from the text table, so the test checks that the language
        // switched and does not break when a translation is reworded.
        QCOMPARE(text(u"settingsTitle"_s), appText(u"ru", u"settings"));
        QCOMPARE(box->property("displayText").toString(), u"Русский"_s);
        QCOMPARE(box->property("currentIndex").toInt(), 2);
        QCOMPARE(text(u"versionLine"_s),
            u"Ondrel · "_s
                + appText(u"ru", u"version", { { u"version"_s, u"1.1.1"_s }, { u"build"_s, u"15"_s } }));

        // Kept across a restart.
        {
            auto restarted = makeApp();
            QCOMPARE(restarted->localeStore()->locale(), std::optional<QString>(u"ru"_s));
            QCOMPARE(restarted->texts()->language(), u"ru"_s);
        }

        // Back to the system language: the stored choice is removed.
        QTest::keyClick(_view.get(), Qt::Key_Home);
        // Home jumps to entry 0. With no choice stored, the language comes from "en-US" again and
        // resolves to "en".
        QCOMPARE(_app->localeStore()->locale(), std::nullopt);
        QCOMPARE(_app->texts()->language(), u"en"_s);
        settle();
        QCOMPARE(box->property("displayText").toString(), u"System language"_s);
        // The key is removed and not set to "system", so the next start follows whatever language
        // the system then has.
        QVERIFY(!QSettings(prefsPath(), QSettings::IniFormat).contains(u"app_locale"_s));
        auto restarted = makeApp();
        QCOMPARE(restarted->localeStore()->locale(), std::nullopt);
    }

    void rightToLeftLanguage()
    {
        show();
        screen()->chooseLanguage(u"ar"_s);
        QVERIFY(_app->texts()->rightToLeft());
        settle();
        QCOMPARE(item(u"languageBox"_s)->property("displayText").toString(), u"العربية"_s);
        // An unknown code changes nothing.
        screen()->chooseLanguage(u"xx"_s);
        // An unknown code leaves the Arabic choice in place; it does not fall back to the system
        // language.
        QCOMPARE(_app->localeStore()->locale(), std::optional<QString>(u"ar"_s));
    }

    void signOutShowsADash()
    {
        // Token and address are in the store before startup, so the app opens on the workspace
        // without a sign-in.
        show([](FakeSecureStore &store) {
            store.values.insert(tokenKey(), u"stored-token"_s);
            store.values.insert(emailKey(), u"ann@corp.example"_s);
        });
        QCOMPARE(_app->route(), Route::Workspace);
        QCOMPARE(text(u"signedInEmail"_s), u"ann@corp.example"_s);
        QCOMPARE(text(u"versionLine"_s), u"Ondrel · Version 1.1.1 · build 15"_s);

        click(u"logoutButton"_s);
        // Signing out finishes later than the click, so the route is polled for up to five seconds
        // before the page is read.
        QVERIFY(QTest::qWaitFor([&] { return _app->route() == Route::SignIn; }, 5000));
        settle();
        QCOMPARE(text(u"signedInEmail"_s), u"—"_s);
        QCOMPARE(screen()->email(), u"—"_s);
    }

    void fallbackNoticeOnlyWithTheFallbackFile_data()
    {
        // The two rows differ in where the session is found; in both the user is signed in, so the
        // notice cannot depend on that.
        QTest::addColumn<bool>("secureStoreWorks");
        QTest::newRow("session in the secure store") << true;
        QTest::newRow("session in the fallback file") << false;
    }

    void fallbackNoticeOnlyWithTheFallbackFile()
    {
        QFETCH(bool, secureStoreWorks);
        if (!secureStoreWorks) {
            // An earlier run left the session in the fallback file.
            FakeSecureStore failing;
            // A failing write is what makes TokenStorage turn to its file, so the session is put
            // there by the real code and not by hand.
            failing.failWrite = true;
            TokenStorage storage(failing, _dir->filePath(u"ondrel-mail"_s));
            waitTask(storage.writeToken(u"file-token"_s));
            waitTask(storage.writeEmail(u"ann@corp.example"_s));
            // Makes sure that the session really went to the file; otherwise the later checks
            // would rest on a wrong setup.
            QVERIFY(storage.usingFallback());
        }
        show([&](FakeSecureStore &store) {
            if (secureStoreWorks) {
                store.values.insert(tokenKey(), u"stored-token"_s);
                store.values.insert(emailKey(), u"ann@corp.example"_s);
            } else {
                // With reads failing as well, reaching the workspace proves that the session came
                // from the fallback file. The row's flag can be captured by reference because
                // show() calls this before it returns.
                store.failRead = true;
                store.failWrite = true;
            }
        });
        QCOMPARE(_app->route(), Route::Workspace);
        settle();
        QCOMPARE(shown(u"fallbackNotice"_s), !secureStoreWorks);
        QCOMPARE(screen()->usingFallback(), !secureStoreWorks);
    }

    void backClosesThePage()
    {
        show();
        // The page merely emits closed() and stays loaded, so one view can test the button first
        // and Escape after it.
        QSignalSpy closed(_view->rootObject(), SIGNAL(closed()));
        click(u"backButton"_s);
        QCOMPARE(closed.size(), 1);
        QTest::keyClick(_view.get(), Qt::Key_Escape);
        QCOMPARE(closed.size(), 2);
    }
};

// Provides main() and the GUI application that the views need; the .moc include after it belongs
// to the Q_OBJECT class above.
QTEST_MAIN(TestSettingsScreen)
#include "test_settings_screen.moc"
