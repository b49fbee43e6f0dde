/*
 * Checks the table of interface texts and the AppTexts object that serves them in the current
 * language. The lookup tests call appText directly and cover language fallback, unknown keys and
 * placeholder filling. everyRowIsComplete then walks every key in every supported language, so a
 * new or changed row is checked without a test of its own. The last tests switch the language on
 * an AppTexts object and expect its text map, its writing direction and Qt's own translations to
 * follow.
 */
#include "core/app_text.h"
#include "core/locale_store.h"
#include "main/app_texts.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class TestAppText : public QObject
{
    Q_OBJECT

private slots:
    void lookups_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("english") << u"en"_s << u"signIn"_s << u"Sign in to Ondrel"_s;
        QTest::newRow("estonian weekdays") << u"et"_s << u"weekdaysShort"_s << u"E,T,K,N,R,L,P"_s;
        QTest::newRow("english weekdays") << u"en"_s << u"weekdaysShort"_s << u"Mon,Tue,Wed,Thu,Fri,Sat,Sun"_s;
        // The expected text is looked up under "id", so the row checks that both codes lead to the
        // same text without repeating the translation.
        QTest::newRow("legacy code for Indonesian") << u"in"_s << u"retry"_s << appText(u"id", u"retry");
        QTest::newRow("legacy Hebrew code is unsupported") << u"iw"_s << u"retry"_s << u"Retry"_s;
        QTest::newRow("unsupported language reads English") << u"de"_s << u"cancel"_s << u"Cancel"_s;
        QTest::newRow("empty language reads English") << QString() << u"cancel"_s << u"Cancel"_s;
        QTest::newRow("upper-case field label") << u"en"_s << u"authCode"_s << u"AUTHENTICATOR CODE"_s;
        QTest::newRow("typographic quotes kept") << u"en"_s << u"passwordStep3"_s
                                                 << u"Create an app password named “Ondrel” and paste it below."_s;
        // An unknown key gives an empty string, not the key itself. An unsupported language falls
        // back to English, but a missing key has no fallback.
        QTest::newRow("unknown key") << u"en"_s << u"noSuchKey"_s << QString();
        QTest::newRow("unknown key in Arabic") << u"ar"_s << u"noSuchKey"_s << QString();
        QTest::newRow("key is case-sensitive") << u"en"_s << u"SignIn"_s << QString();
        QTest::newRow("last key of the table") << u"en"_s << u"mailPending"_s << u"Sending / outcome pending"_s;
    }
    void lookups()
    {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(appText(language, key), expected);
    }

    void indonesianIsItsOwnColumn()
    {
        QCOMPARE(appTextColumn(u"in"), 8);
        QCOMPARE(appTextColumn(u"id"), 8);
        // If "id" fell back to English, the two texts would be equal, and the alias row in lookups
        // would still pass.
        QVERIFY(appText(u"id", u"retry") != appText(u"en", u"retry"));
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<AppTextParams>("params");
        QTest::addColumn<QString>("expected");
        QTest::newRow("filled") << u"rateLimit"_s << AppTextParams{{u"minutes"_s, u"15"_s}}
                                << u"Too many attempts. Try again in 15 min."_s;
        QTest::newRow("without params the placeholder stays")
            << u"rateLimit"_s << AppTextParams{} << u"Too many attempts. Try again in {minutes} min."_s;
        QTest::newRow("two placeholders") << u"version"_s
                                          << AppTextParams{{u"version"_s, u"1.1.1"_s}, {u"build"_s, u"15"_s}}
                                          << u"Version 1.1.1 · build 15"_s;
        // Entries are applied one after another in list order. The first turns {day} into {hour},
        // and the second then turns both into 9:00, so AppTextParams must keep its order.
        QTest::newRow("a later entry replaces what an earlier one inserted")
            << u"peakTime"_s << AppTextParams{{u"day"_s, u"{hour}"_s}, {u"hour"_s, u"9:00"_s}}
            << u"Peak: 9:00, 9:00"_s;
        // The value contains characters that are special in regular expressions and their
        // replacements. They must reach the text unchanged.
        QTest::newRow("replacement is literal")
            << u"messageCount"_s << AppTextParams{{u"count"_s, u"$1 \\1 (.*)"_s}} << u"$1 \\1 (.*) messages"_s;
        QTest::newRow("unknown name changes nothing")
            << u"messageCount"_s << AppTextParams{{u"total"_s, u"3"_s}} << u"{count} messages"_s;
    }
    void placeholders()
    {
        QFETCH(QString, key);
        QFETCH(AppTextParams, params);
        QFETCH(QString, expected);
        QCOMPARE(appText(u"en", key, params), expected);
    }

    void repeatedPlaceholderIsReplacedEverywhere()
    {
        // No row repeats a placeholder today; the rule must hold when one does.
        // "{value}% of your inbox is {category}." with category = "{value}" shows both are replaced.
        QCOMPARE(appText(u"en", u"insightShare", {{u"category"_s, u"{value}"_s}, {u"value"_s, u"40"_s}}),
                 u"40% of your inbox is 40."_s);
    }

    // Every row: eleven non-empty texts with English's placeholders, the
    // product name where the row names it, seven weekdays.
    void everyRowIsComplete()
    {
        static const QRegularExpression placeholder(u"\\{[A-Za-z0-9_]+\\}"_s);
        const auto placeholdersOf = [](const QString &text) {
            QStringList names;
            for (auto it = placeholder.globalMatch(text); it.hasNext();)
                names.append(it.next().captured());
            // Sorted so that a translation may put its placeholders in a different order.
            // Duplicates are kept, so each one must also occur as often as in English.
            names.sort();
            return names;
        };
        const QStringList keys = appTextKeys();
        // The product's 207 rows, then the client's own.
        QCOMPARE(keys.size(), 213);
        QCOMPARE(keys.first(), u"attachFiles"_s);
        // Index 206 closes the first block of 207 rows, and the remaining 213 - 207 = 6 rows
        // follow it. Adding or moving a row means adjusting the total and these positions.
        QCOMPARE(keys.at(206), u"mailPending"_s);
        QCOMPARE(keys.last(), u"keepWriting"_s);
        const QStringList productRows{u"signIn"_s, u"unreachable"_s, u"officialServer"_s, u"connectInfo"_s,
                                      u"passwordStep3"_s};
        for (const QString &key : keys) {
            const QStringList english = placeholdersOf(appText(u"en", key));
            for (const QString &language : LocaleStore::supportedLanguages()) {
                const QString text = appText(language, key);
                QVERIFY2(!text.trimmed().isEmpty(), qPrintable(language + u' ' + key));
                QVERIFY2(placeholdersOf(text) == english, qPrintable(language + u' ' + key));
                if (productRows.contains(key))
                    QVERIFY2(text.contains(u"Ondrel"_s), qPrintable(language + u' ' + key));
                if (key == u"weekdaysShort") {
                    // The filter keeps only entries that are non-empty and free of whitespace, so
                    // the lists are equal only if no entry was dropped. "Mon, Tue" would fail,
                    // because " Tue" starts with a blank.
                    QCOMPARE(text.split(u','), text.split(u',').filter(QRegularExpression(u"^\\S+$"_s)));
                    // Only the plain comma separates the days, so a translation using another
                    // comma character would yield too few entries.
                    QCOMPARE(text.split(u',').size(), 7);
                }
            }
        }
    }

    void fieldLabelsAreUpperCaseWhereScriptsHaveCase()
    {
        // Only languages whose script has upper and lower case are listed. toUpper leaves other
        // scripts unchanged, so the check would prove nothing for them.
        for (const QString &language : {u"en"_s, u"ru"_s, u"es"_s, u"fr"_s, u"pt"_s, u"id"_s, u"et"_s}) {
            for (const QString &key : {u"email"_s, u"letterCode"_s, u"authCode"_s}) {
                const QString text = appText(language, key);
                QVERIFY2(text == text.toUpper(), qPrintable(language + u' ' + key + u' ' + text));
            }
        }
    }

    void interfaceLanguageResolution_data()
    {
        QTest::addColumn<QString>("chosen"); // empty: none chosen
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QString>("expected");
        QTest::newRow("chosen wins") << u"ru"_s << QStringList{u"fr-FR"_s} << u"ru"_s;
        QTest::newRow("system language with region") << QString() << QStringList{u"fr-CA"_s} << u"fr"_s;
        // The system's languages are tried in order: de has no texts, so pt is taken. Both "-" and
        // "_" must be accepted before the region.
        QTest::newRow("first supported of the system's") << QString() << QStringList{u"de-DE"_s, u"pt_BR"_s}
                                                         << u"pt"_s;
        QTest::newRow("legacy system code") << QString() << QStringList{u"in-ID"_s} << u"id"_s;
        QTest::newRow("nothing supported") << QString() << QStringList{u"de-DE"_s, u"ja"_s} << u"en"_s;
    }
    void interfaceLanguageResolution()
    {
        QFETCH(QString, chosen);
        QFETCH(QStringList, system);
        QFETCH(QString, expected);
        // An empty cell in the table becomes nullopt, so that "no choice made" is tested and not a
        // language with an empty name.
        QCOMPARE(AppTexts::resolveLanguage(chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen), system),
                 expected);
    }

    void textsFollowTheLanguage()
    {
        AppTexts texts(nullptr);
        // The spy counts only signals sent after it is attached, so it has to exist before the
        // first setLanguage.
        QSignalSpy changed(&texts, &AppTexts::languageChanged);
        texts.setLanguage(u"ar"_s);
        QVERIFY(texts.rightToLeft());
        QCOMPARE(texts.texts()->value(u"retry"_s).toString(), appText(u"ar", u"retry"));
        texts.setLanguage(u"en"_s);
        QVERIFY(!texts.rightToLeft());
        QCOMPARE(texts.texts()->value(u"retry"_s).toString(), u"Retry"_s);
        // One signal for each of the two switches, first to Arabic and then to English.
        QCOMPARE(changed.count(), 2);
    }

    void toolkitTextsFollowTheLanguage()
    {
        AppTexts texts(nullptr);
        texts.setLanguage(u"ru"_s);
        // The lookup goes through the application's installed translators, so setLanguage must
        // change those as well as its own texts.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Отмена"_s);
        texts.setLanguage(u"en"_s);
        // translate returns the source text when no translator has an entry, so the Russian one
        // must no longer be in effect here.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Cancel"_s);
    }
};

// Creates a QCoreApplication without a GUI, which is enough for the translator lookups above.
QTEST_GUILESS_MAIN(TestAppText)
#include "test_app_text.moc"
