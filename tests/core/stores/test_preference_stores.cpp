/*
 * Checks how the settings and the language choice are read from a preferences file and written
 * back. Each test takes a new, empty INI file, puts a raw value in it where the case calls for
 * one, and loads a store from it. The tests that change a value then read it back, most of them
 * through a second store that stands for the next start. Loading is an explicit step: a store
 * built on the preferences reports itself as loaded only after load() has finished.
 */
#include "support/wait.h"
#include "core/stores/locale_store.h"
#include "core/stores/settings_store.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace Qt::StringLiterals;
using ThemeMode = SettingsStore::ThemeMode;

class TestPreferenceStores : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    // Declared after the folder so that it is destroyed first: QSettings may still write its file
    // when it goes, and the folder has to exist then.
    std::unique_ptr<QSettings> _preferences;

    // The reference is good until the next call, which replaces both the folder and the settings
    // object. Stores built on it must not be used beyond that.
    QSettings &freshPreferences()
    {
        _dir = std::make_unique<QTemporaryDir>();
        _preferences = std::make_unique<QSettings>(_dir->filePath(u"prefs.ini"_s), QSettings::IniFormat);
        return *_preferences;
    }

private slots:
    // An invalid QVariant stands for a key that is not in the file at all, which is a different
    // case from an empty text.
    void themeModeIsReadFromPreferences_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<ThemeMode>("expected");
        QTest::newRow("absent") << QVariant() << ThemeMode::Dark;
        QTest::newRow("light") << QVariant(u"light"_s) << ThemeMode::Light;
        QTest::newRow("dark") << QVariant(u"dark"_s) << ThemeMode::Dark;
        QTest::newRow("system") << QVariant(u"system"_s) << ThemeMode::System;
        QTest::newRow("other letter case is not a mode") << QVariant(u"Light"_s) << ThemeMode::Dark;
        QTest::newRow("unknown word") << QVariant(u"sepia"_s) << ThemeMode::Dark;
        // The key is present but holds no word, and it ends in the same default as an absent one.
        QTest::newRow("empty") << QVariant(u""_s) << ThemeMode::Dark;
    }
    void themeModeIsReadFromPreferences()
    {
        QFETCH(QVariant, stored);
        QFETCH(ThemeMode, expected);
        QSettings &preferences = freshPreferences();
        // Writing an invalid value would still create the key, so the absent case has to skip the
        // write.
        if (stored.isValid())
            preferences.setValue(u"theme_mode"_s, stored);
        SettingsStore store(preferences);
        QSignalSpy notified(&store, &SettingsStore::changed);
        QVERIFY(!store.loaded());
        waitTask(store.load());
        QVERIFY(store.loaded());
        QCOMPARE(store.themeMode(), expected);
        // Loading tells its listeners once, even when the result is the default they may already
        // show.
        QCOMPARE(notified.count(), 1);
    }

    // How far back mail is kept offline: one of the choices, else the default.
    void offlineDaysAreReadAndKept_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("absent") << QVariant() << 90;
        // Given as text because an INI file holds text, so the number has to be converted on
        // reading.
        QTest::newRow("a year") << QVariant(u"365"_s) << 365;
        // Zero is a real choice and must not be mistaken for "nothing stored".
        QTest::newRow("all mail") << QVariant(0) << 0;
        QTest::newRow("not a choice") << QVariant(7) << 90;
        QTest::newRow("negative") << QVariant(-30) << 90;
        // A plain conversion of this word to a number gives 0, which would mean all mail.
        // Expecting 90 makes sure that a failed conversion is told apart from a stored 0.
        QTest::newRow("not a number") << QVariant(u"forever"_s) << 90;
    }
    void offlineDaysAreReadAndKept()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        QSettings &preferences = freshPreferences();
        if (stored.isValid())
            preferences.setValue(u"offline_days"_s, stored);
        SettingsStore store(preferences);
        waitTask(store.load());
        QCOMPARE(store.offlineDays(), expected);

        // Created after load(), so the signal sent by loading is not among those counted.
        QSignalSpy notified(&store, &SettingsStore::changed);
        store.setOfflineDays(12); // not a choice: nothing changes
        QCOMPARE(notified.count(), 0);
        // Has to differ from the loaded value, or the setter would have nothing to change. The
        // rows above all give 30 here; the other branch keeps the test right if a row expecting 30
        // is added.
        const int other = expected == 30 ? 365 : 30;
        store.setOfflineDays(other);
        QCOMPARE(notified.count(), 1);
        SettingsStore again(preferences);
        waitTask(again.load());
        QCOMPARE(again.offlineDays(), other);
    }

    // New-mail notifications: on unless an "off" was stored; a change is kept.
    void newMailNotificationsAreReadAndKept_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("absent") << QVariant() << true;
        QTest::newRow("off") << QVariant(false) << false;
        QTest::newRow("on") << QVariant(true) << true;
        // A text that is no flag leaves notifications on, as an absent key does.
        QTest::newRow("not a flag") << QVariant(u"maybe"_s) << true;
    }
    void newMailNotificationsAreReadAndKept()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, expected);
        QSettings &preferences = freshPreferences();
        if (stored.isValid())
            preferences.setValue(u"new_mail_notifications"_s, stored);
        SettingsStore store(preferences);
        waitTask(store.load());
        QCOMPARE(store.newMailNotifications(), expected);

        QSignalSpy notified(&store, &SettingsStore::changed);
        store.setNewMailNotifications(expected); // no change: nothing said
        QCOMPARE(notified.count(), 0);
        store.setNewMailNotifications(!expected);
        QCOMPARE(notified.count(), 1);
        // A second object on the same file. Within one process QSettings objects for one file see
        // each other's changes at once, so no sync is needed before reading.
        QSettings reread(preferences.fileName(), QSettings::IniFormat);
        SettingsStore again(reread);
        waitTask(again.load());
        QCOMPARE(again.newMailNotifications(), !expected);
    }

    // A service address left in the preferences must not outlast a load: the key is deleted, while
    // the theme stored beside it is still read.
    void loadRemovesTheLegacyServiceAddress()
    {
        QSettings &preferences = freshPreferences();
        preferences.setValue(u"api_base_url"_s, u"http://attacker.example"_s);
        preferences.setValue(u"theme_mode"_s, u"light"_s);
        SettingsStore store(preferences);
        waitTask(store.load());
        QVERIFY(!preferences.contains(u"api_base_url"_s));
        QSettings reread(preferences.fileName(), QSettings::IniFormat);
        // Asked again through another object on the file, so the removal is seen outside the
        // store's own settings object too.
        QVERIFY(!reread.contains(u"api_base_url"_s));
        QCOMPARE(store.themeMode(), ThemeMode::Light);
    }

    void setThemeModeNotifiesAndPersists()
    {
        QSettings &preferences = freshPreferences();
        SettingsStore store(preferences);
        waitTask(store.load());
        QSignalSpy notified(&store, &SettingsStore::changed);
        // Unlike the two setters tested above, this one returns a task, and the checks below rely
        // on its having finished.
        waitTask(store.setThemeMode(ThemeMode::System));
        QCOMPARE(notified.count(), 1);
        QCOMPARE(store.themeMode(), ThemeMode::System);

        SettingsStore restarted(preferences);
        waitTask(restarted.load());
        QCOMPARE(restarted.themeMode(), ThemeMode::System);
    }

    // The expected code also tells whether a locale is set: an empty text pairs with an empty
    // optional, and the test checks both forms.
    void localeIsReadFromPreferences_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected"); // empty: the system language
        QTest::newRow("absent") << QVariant() << QString();
        QTest::newRow("russian") << QVariant(u"ru"_s) << u"ru"_s;
        QTest::newRow("arabic, last column") << QVariant(u"ar"_s) << u"ar"_s;
        QTest::newRow("unsupported german") << QVariant(u"de"_s) << QString();
        // The stored text is compared as a whole. "pt-BR" is not shortened to "pt" but falls back
        // to the system language.
        QTest::newRow("region is not part of a code") << QVariant(u"pt-BR"_s) << QString();
        QTest::newRow("upper case") << QVariant(u"RU"_s) << QString();
    }
    void localeIsReadFromPreferences()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        QSettings &preferences = freshPreferences();
        if (stored.isValid())
            preferences.setValue(u"app_locale"_s, stored);
        LocaleStore store(preferences);
        waitTask(store.load());
        QVERIFY(store.loaded());
        QCOMPARE(store.localeCode(), expected);
        QCOMPARE(store.locale().has_value(), !expected.isEmpty());
    }

    void setLocaleStoresOnlySupportedCodes()
    {
        QSettings &preferences = freshPreferences();
        LocaleStore store(preferences);
        waitTask(store.load());
        QSignalSpy notified(&store, &LocaleStore::changed);

        waitTask(store.setLocale(u"et"_s));
        QCOMPARE(store.localeCode(), u"et"_s);
        QCOMPARE(preferences.value(u"app_locale"_s).toString(), u"et"_s);

        // A refused code leaves the earlier choice standing, in the store as well as in the
        // preferences. It does not reset the language.
        waitTask(store.setLocale(u"de"_s));
        QCOMPARE(store.localeCode(), u"et"_s);
        QCOMPARE(preferences.value(u"app_locale"_s).toString(), u"et"_s);

        // Going back to the system language removes the key instead of storing an empty text, so
        // the next load meets the same state as a first start.
        waitTask(store.setLocale(std::nullopt));
        QVERIFY(!store.locale());
        QVERIFY(!preferences.contains(u"app_locale"_s));

        // Every call notifies, even the one that changed nothing.
        QCOMPARE(notified.count(), 3);
    }
};

// Provides a QCoreApplication without a display. The awaited tasks need its event loop.
QTEST_GUILESS_MAIN(TestPreferenceStores)
#include "test_preference_stores.moc"
