/*
 * Checks the app's colours at three levels: single roles of a bare Theme, the blend between the
 * light and dark colour sets, and the theme that a whole OndrelMailApp picks. The app tests put
 * the stored mode and the system's preference into AppDependencies before building the app,
 * because the theme has to be right as soon as the constructor returns. Later changes come through
 * the settings or the SystemColorScheme; the dark flag then turns at once, while the colours are
 * given time to catch up.
 */
#include "main/ondrel_mail_app.h"
#include "core/ui/theme.h"
#include "support/fake_secure_store.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Mode = SettingsStore::ThemeMode;

class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    void brandRolesReplaceTheGeneratedOnes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("expected");
        QTest::newRow("light primary") << false << u"primary"_s << u"#d95125"_s;
        QTest::newRow("dark primary") << true << u"primary"_s << u"#ff713d"_s;
        QTest::newRow("light surface") << false << u"surface"_s << u"#faf8f6"_s;
        QTest::newRow("dark surface") << true << u"surface"_s << u"#0b0c0d"_s;
        QTest::newRow("dark on surface") << true << u"onSurface"_s << u"#f2f0ee"_s;
        QTest::newRow("light lowest container is white") << false << u"surfaceContainerLowest"_s << u"#ffffff"_s;
        QTest::newRow("dark outline variant") << true << u"outlineVariant"_s << u"#2b2c2e"_s;
        // Roles the brand leaves alone come from the generated scheme.
        QTest::newRow("light error (generated)") << false << u"error"_s << u"#ba1a1a"_s;
        QTest::newRow("dark secondary (generated)") << true << u"secondary"_s << u"#e7bdb0"_s;
    }
    void brandRolesReplaceTheGeneratedOnes()
    {
        QFETCH(bool, dark);
        QFETCH(QString, role);
        QFETCH(QString, expected);
        Theme theme(nullptr);
        theme.setDark(dark, false);
        // The role is looked up by name as a Qt property, so a misspelt role gives an invalid
        // colour, whose name() is #000000 and matches no row.
        const QColor color = theme.property(role.toLatin1().constData()).value<QColor>();
        QCOMPARE(color.name(), expected);
        // name() leaves the alpha out, so opacity needs its own check.
        QCOMPARE(color.alpha(), 255);
    }

    void switchingCrossFades()
    {
        Theme theme(nullptr);
        QVERIFY(theme.dark()); // starts dark
        QSignalSpy changed(&theme, &Theme::changed);
        theme.setDark(false);
        QVERIFY(!theme.dark());
        // Mid-fade colours lie between the two themes; at the end they are the light ones.
        QTRY_VERIFY(changed.count() >= 2);
        QTRY_COMPARE(theme.surface().name(), u"#faf8f6"_s);
        QVERIFY(changed.count() > 2);
        // Counted after the fade has arrived and compared with no event loop in between, so only a
        // signal sent by the second setDark(false) itself could raise it.
        const int before = changed.count();
        theme.setDark(false); // no change, no signal
        QCOMPARE(changed.count(), before);
    }

    void blendIsLinearPerChannel()
    {
        const ThemeColors light = ondrelTheme(false);
        const ThemeColors dark = ondrelTheme(true);
        QCOMPARE(blendThemes(light, dark, 0).surface.name(), light.surface.name());
        QCOMPARE(blendThemes(light, dark, 1).surface.name(), dark.surface.name());
        const QColor half = blendThemes(light, dark, 0.5).surface;
        // Red runs from 0xFA = 250 to 0x0B = 11; the midpoint 130.5 has to round up, and (250 + 11
        // + 1) / 2 gives 131.
        QCOMPARE(half.red(), (0xFA + 0x0B + 1) / 2);
    }

    void modeAndSystemDecideTheTheme_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("systemDark");
        QTest::addColumn<bool>("expectedDark");
        // In the first three rows the system preference is the opposite of the expected theme, so
        // a theme that merely copied the system would fail them.
        QTest::newRow("light") << u"light"_s << true << false;
        QTest::newRow("dark") << u"dark"_s << false << true;
        QTest::newRow("nothing stored") << QString() << false << true;
        QTest::newRow("system light") << u"system"_s << false << false;
        QTest::newRow("system dark") << u"system"_s << true << true;
    }
    void modeAndSystemDecideTheTheme()
    {
        QFETCH(QString, stored);
        QFETCH(bool, systemDark);
        QFETCH(bool, expectedDark);
        // Declared first so that it is destroyed last: the settings file lives in this directory
        // and the app goes before it.
        QTemporaryDir dir;
        AppDependencies dependencies;
        dependencies.preferences = std::make_unique<QSettings>(dir.filePath(u"p.ini"_s), QSettings::IniFormat);
        // The row with nothing stored leaves the key out altogether instead of writing an empty
        // value.
        if (!stored.isEmpty())
            dependencies.preferences->setValue(u"theme_mode"_s, stored);
        dependencies.secureStore = std::make_unique<FakeSecureStore>();
        dependencies.fallbackDirectory = dir.filePath(u"f"_s);
        auto system = std::make_unique<SystemColorScheme>();
        system->setPrefersDark(systemDark);
        dependencies.systemColorScheme = std::move(system);
        OndrelMailApp app(std::move(dependencies));
        QCOMPARE(app.theme()->dark(), expectedDark);
        // The first theme after loading applies at once, without a fade.
        QCOMPARE(app.theme()->surface(), ondrelTheme(expectedDark).surface);
        // The controls' palette follows.
        QCOMPARE(QGuiApplication::palette().color(QPalette::Highlight), ondrelTheme(expectedDark).primary);
    }

    void systemModeFollowsTheSystemWhileRunning()
    {
        QTemporaryDir dir;
        AppDependencies dependencies;
        dependencies.preferences = std::make_unique<QSettings>(dir.filePath(u"p.ini"_s), QSettings::IniFormat);
        dependencies.preferences->setValue(u"theme_mode"_s, u"system"_s);
        dependencies.secureStore = std::make_unique<FakeSecureStore>();
        dependencies.fallbackDirectory = dir.filePath(u"f"_s);
        dependencies.systemColorScheme = std::make_unique<SystemColorScheme>();
        OndrelMailApp app(std::move(dependencies));
        QVERIFY(!app.theme()->dark());
        app.systemColorScheme().setPrefersDark(true);
        QVERIFY(app.theme()->dark());
        QTRY_COMPARE(app.theme()->surface(), ondrelTheme(true).surface);

        // A fixed mode ignores the system.
        app.settings()->chooseThemeMode(Mode::Light);
        QVERIFY(!app.theme()->dark());
        // The system already prefers dark at this point, so it goes to light and back to make the
        // second call a real change.
        app.systemColorScheme().setPrefersDark(false);
        app.systemColorScheme().setPrefersDark(true);
        QVERIFY(!app.theme()->dark());
    }
};

QTEST_MAIN(TestTheme)
#include "test_theme.moc"
