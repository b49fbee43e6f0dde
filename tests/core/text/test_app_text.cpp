/*
 * Checks the lookup of interface texts by language and key, the filling of placeholders and plural
 * blocks, and the object that publishes those texts to the interface. Most tests come in pairs:
 * the slot ending in _data fills a table, and Qt Test then runs the slot of the same name once per
 * row, reading the columns back with QFETCH. The free functions are checked first on hand-picked
 * rows, then over the whole table in every supported language. The last tests build an AppTexts of
 * their own and switch its language, so they share no state with one another.
 */
#include "core/text/app_text.h"
#include "core/stores/locale_store.h"
#include "core/text/app_texts.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Qt Test finds the tests through the meta-object, so a test must stay a private slot, and a data
// slot must carry its test's exact name plus _data. QFETCH looks columns up by name and type, so a
// renamed column has to change in both slots of a pair.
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
        QTest::newRow("english weekdays")
            << u"en"_s << u"weekdaysShort"_s << u"Mon,Tue,Wed,Thu,Fri,Sat,Sun"_s;
        // The expected text is itself looked up under "id", so this row proves that both codes
        // read the same text, not what the text says. indonesianIsItsOwnColumn adds that this text
        // is not simply the English one.
        QTest::newRow("legacy code for Indonesian") << u"in"_s << u"retry"_s << appText(u"id", u"retry");
        // Unlike "in", this old code has no mapping, so it takes the same path as an unsupported
        // language and reads English.
        QTest::newRow("legacy Hebrew code is unsupported") << u"iw"_s << u"retry"_s << u"Retry"_s;
        QTest::newRow("unsupported language reads English") << u"de"_s << u"cancel"_s << u"Cancel"_s;
        QTest::newRow("empty language reads English") << QString() << u"cancel"_s << u"Cancel"_s;
        QTest::newRow("upper-case field label") << u"en"_s << u"authCode"_s << u"AUTHENTICATOR CODE"_s;
        QTest::newRow("typographic quotes kept")
            << u"en"_s << u"passwordStep3"_s
            << u"Create an app password named “Ondrel” and paste it below."_s;
        // An unknown key gives an empty string, not the key itself. QString compares null and
        // empty as equal, so the row accepts either.
        QTest::newRow("unknown key") << u"en"_s << u"noSuchKey"_s << QString();
        // The fallback to English is for unknown languages; an unknown key stays empty in a
        // supported language too.
        QTest::newRow("unknown key in Arabic") << u"ar"_s << u"noSuchKey"_s << QString();
        QTest::newRow("key is case-sensitive") << u"en"_s << u"SignIn"_s << QString();
        QTest::newRow("last key of the table")
            << u"en"_s << u"mailPending"_s << u"Sending / outcome pending"_s;
        // Without a number there is no plural category to choose, so the block gives its "other"
        // form, with the count left as a placeholder. Russian "other" is the form for fractions,
        // hence "письма" here, while 5 reads "писем" in the counts test.
        QTest::newRow("a counting text without a count reads its other form")
            << u"ru"_s << u"messageCount"_s << u"{count} письма"_s;
        // The block is replaced in place and the sentence around it stays. The placeholder left
        // behind carries the block's own name, here minutes and not count.
        QTest::newRow("a block inside a sentence")
            << u"ar"_s << u"rateLimit"_s << u"محاولات كثيرة جدًا. أعد المحاولة بعد {minutes} دقيقة."_s;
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
        // The column number is the language's position in the table, so adding or moving a
        // language before Indonesian changes the 8 expected here.
        QCOMPARE(appTextColumn(u"in"), 8);
        QCOMPARE(appTextColumn(u"id"), 8);
        // If Indonesian fell back to English, the "in" and "id" lookups would still agree with
        // each other; this comparison rules that out.
        QVERIFY(appText(u"id", u"retry") != appText(u"en", u"retry"));
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<AppTextParams>("params");
        QTest::addColumn<QString>("expected");
        QTest::newRow("filled") << u"rateLimit"_s << AppTextParams { { u"minutes"_s, u"15"_s } }
                                << u"Too many attempts. Try again in 15 min."_s;
        QTest::newRow("without params the placeholder stays")
            << u"rateLimit"_s << AppTextParams {} << u"Too many attempts. Try again in {minutes} min."_s;
        QTest::newRow("two placeholders")
            << u"version"_s << AppTextParams { { u"version"_s, u"1.1.1"_s }, { u"build"_s, u"15"_s } }
            << u"Version 1.1.1 · build 15"_s;
        // Entries are applied one after another to the growing text: {day} first becomes {hour},
        // which gives "Peak: {hour}, {hour}", and the hour entry then fills both places with 9:00.
        // A single pass over the template would leave the inserted {hour} standing.
        QTest::newRow("a later entry replaces what an earlier one inserted")
            << u"peakTime"_s << AppTextParams { { u"day"_s, u"{hour}"_s }, { u"hour"_s, u"9:00"_s } }
            << u"Peak: 9:00, 9:00"_s;
        // In a regular expression replacement, \1 would refer to a captured group. The value must
        // come out character for character, so it has to be inserted as plain text. The doubled
        // backslash is C++ escaping for one.
        QTest::newRow("replacement is literal")
            << u"messageCount"_s << AppTextParams { { u"count"_s, u"$1 \\1 (.*)"_s } }
            << u"$1 \\1 (.*) messages"_s;
        // A name that the text does not contain is ignored, and {count} stays because no entry
        // fills it.
        QTest::newRow("unknown name changes nothing")
            << u"messageCount"_s << AppTextParams { { u"total"_s, u"3"_s } } << u"{count} messages"_s;
    }
    void placeholders()
    {
        QFETCH(QString, key);
        QFETCH(AppTextParams, params);
        QFETCH(QString, expected);
        QCOMPARE(appText(u"en", key, params), expected);
    }

    void counts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("expected");
        // Qt Test checks the type of each streamed value against its column at run time, and a
        // bare 1 is an int, not a qint64. The lambda's qint64 parameter converts the numbers, so
        // the rows can use plain literals.
        const auto row
            = [](const char *name, const QString &language, const QString &key, qint64 count,
                  const QString &expected) { QTest::newRow(name) << language << key << count << expected; };
        row("en 1", u"en"_s, u"messageCount"_s, 1, u"1 message"_s);
        row("en 2", u"en"_s, u"messageCount"_s, 2, u"2 messages"_s);
        // English has a singular for exactly 1, so zero takes the plural form.
        row("en 0", u"en"_s, u"messageCount"_s, 0, u"0 messages"_s);
        row("en one link", u"en"_s, u"linksShortened"_s, 1, u"1 long tracking link shortened"_s);
        row("en attachments", u"en"_s, u"attachmentCount"_s, 2, u"2 Attachments"_s);
        row("ru 1", u"ru"_s, u"messageCount"_s, 1, u"1 письмо"_s);
        row("ru 2", u"ru"_s, u"messageCount"_s, 2, u"2 письма"_s);
        row("ru 5", u"ru"_s, u"messageCount"_s, 5, u"5 писем"_s);
        // Russian chooses by the last digits, not by size: 21 ends in 1 and takes the singular, 22
        // ends in 2 and takes the "few" form. 11 is an exception and takes "many", like 5.
        row("ru 21", u"ru"_s, u"messageCount"_s, 21, u"21 письмо"_s);
        row("ru 11", u"ru"_s, u"messageCount"_s, 11, u"11 писем"_s);
        row("ru 22", u"ru"_s, u"messageCount"_s, 22, u"22 письма"_s);
        row("ru 1 attachment", u"ru"_s, u"attachmentCount"_s, 1, u"1 вложение"_s);
        row("ru 3 links", u"ru"_s, u"linksShortened"_s, 3, u"Сокращены 3 длинные ссылки отслеживания"_s);
        // Arabic has six forms, and the rows from 0 to 100 reach each of them: zero, one, two, few
        // (3), many (11) and other (100). The first three are words without a digit, so a form may
        // leave the number out.
        row("ar 0", u"ar"_s, u"messageCount"_s, 0, u"لا توجد رسائل"_s);
        row("ar 1", u"ar"_s, u"messageCount"_s, 1, u"رسالة واحدة"_s);
        row("ar 2", u"ar"_s, u"messageCount"_s, 2, u"رسالتان"_s);
        row("ar 3", u"ar"_s, u"messageCount"_s, 3, u"3 رسائل"_s);
        row("ar 11", u"ar"_s, u"messageCount"_s, 11, u"11 رسالة"_s);
        row("ar 100", u"ar"_s, u"messageCount"_s, 100, u"100 رسالة"_s);
        row("ar 11 attachments", u"ar"_s, u"attachmentCount"_s, 11, u"11 مرفقًا"_s);
        // The count 2 picks the dual form, which says "two minutes" in one word, and the sentence
        // around the block is kept.
        row("ar block inside a sentence", u"ar"_s, u"rateLimit"_s, 2,
            u"محاولات كثيرة جدًا. أعد المحاولة بعد دقيقتين."_s);
        // French uses the singular for 0 as well as for 1, so a rule of "anything but 1 is plural"
        // fails here.
        row("fr 0", u"fr"_s, u"attachmentCount"_s, 0, u"0 pièce jointe"_s);
        row("fr 1", u"fr"_s, u"attachmentCount"_s, 1, u"1 pièce jointe"_s);
        row("fr 2", u"fr"_s, u"attachmentCount"_s, 2, u"2 pièces jointes"_s);
        // Whole millions have a plural category of their own in French and Spanish, "many", which
        // adds "de" before the noun. The number is written without digit grouping.
        row("fr a million", u"fr"_s, u"messageCount"_s, 1000000, u"1000000 de messages"_s);
        row("es a million", u"es"_s, u"messageCount"_s, 1000000, u"1000000 de mensajes"_s);
        row("et 1", u"et"_s, u"messageCount"_s, 1, u"1 kiri"_s);
        row("et 2", u"et"_s, u"messageCount"_s, 2, u"2 kirja"_s);
        // Chinese has a single form, so 1 reads the same text as any other count.
        row("zh 1", u"zh"_s, u"messageCount"_s, 1, u"1 封邮件"_s);
        row("legacy code for Indonesian", u"in"_s, u"attachmentCount"_s, 1, u"1 lampiran"_s);
        // English has no plural block in this row, just {minutes}. The count fills the placeholder
        // under the name it has in the table, though the caller passes no name.
        row("plain text counts under its own name", u"en"_s, u"rateLimit"_s, 1,
            u"Too many attempts. Try again in 1 min."_s);
        row("unknown key", u"ru"_s, u"noSuchKey"_s, 1, QString());
    }
    void counts()
    {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(qint64, count);
        QFETCH(QString, expected);
        QCOMPARE(appPluralText(language, key, count), expected);
    }

    void countedTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<AppTextParams>("params");
        QTest::addColumn<QString>("expected");
        // Shared by the first two rows. It holds an exact value next to the categories, so the
        // order in which forms are tried becomes visible.
        const QString files = u"{count, plural, =0 {No files} one {# file} other {# files}}"_s;
        // In English 0 belongs to "other", which would give "0 files". The exact form =0 is tried
        // before the category and wins.
        QTest::newRow("exact value first")
            << u"en"_s << files << qint64(0) << AppTextParams {} << u"No files"_s;
        QTest::newRow("then the category")
            << u"en"_s << files << qint64(1) << AppTextParams {} << u"1 file"_s;
        // Russian puts 5 in "many", which this text lacks. The "other" form is used instead, so
        // the reader still gets a sentence with the right number.
        QTest::newRow("missing category reads other")
            << u"ru"_s << u"{count, plural, one {# файл} other {# файла}}"_s << qint64(5) << AppTextParams {}
            << u"5 файла"_s;
        // The block is named n, so the count also fills the {n} outside it, while {name} comes
        // from the params. Both kinds of filling work on the same text.
        QTest::newRow("text around the block and params")
            << u"en"_s << u"Hi {name}, {n, plural, one {# file} other {# files}} left ({n})"_s << qint64(2)
            << AppTextParams { { u"name"_s, u"Ann"_s } } << u"Hi Ann, 2 files left (2)"_s;
        // The # is replaced by the count before the params go in. In the opposite order the
        // inserted "#tag" would turn into "1tag".
        QTest::newRow("a # in a param value stays")
            << u"en"_s << u"{count, plural, one {# by {who}} other {# by {who}}}"_s << qint64(1)
            << AppTextParams { { u"who"_s, u"#tag"_s } } << u"1 by #tag"_s;
        // The # stands for the count inside a form and nowhere else, so the leading one survives:
        // "#{...}" with 3 gives "#3 x".
        QTest::newRow("a # outside the block stays")
            << u"en"_s << u"#{count, plural, other {# x}}"_s << qint64(3) << AppTextParams {} << u"#3 x"_s;
        QTest::newRow("plain text") << u"en"_s << u"{count} files"_s << qint64(3) << AppTextParams {}
                                    << u"3 files"_s;
        // The last brace closes the "other" form and none is left to close the block. Malformed
        // text is returned as it came, which keeps the mistake visible instead of showing an empty
        // label.
        QTest::newRow("malformed: unclosed block is shown as it is")
            << u"en"_s << u"{count, plural, one {# file} other {# files}"_s << qint64(1) << AppTextParams {}
            << u"{count, plural, one {# file} other {# files}"_s;
        // A block without "other" has no form to fall back on, so it is left raw even though 1
        // would match its "one" form. Placeholders outside it are still filled, which is why
        // ({count}) becomes (1).
        QTest::newRow("malformed: no other form, placeholders still filled")
            << u"en"_s << u"{count, plural, one {# file}} ({count})"_s << qint64(1) << AppTextParams {}
            << u"{count, plural, one {# file}} (1)"_s;
        // One unknown category name spoils the whole block, although its "other" form alone could
        // have served the count.
        QTest::newRow("malformed: unknown category")
            << u"en"_s << u"{count, plural, single {# file} other {# files}}"_s << qint64(1)
            << AppTextParams {} << u"{count, plural, single {# file} other {# files}}"_s;
        QTest::newRow("malformed: nested block")
            << u"en"_s << u"{count, plural, other {{count, plural, other {#}}}}"_s << qint64(1)
            << AppTextParams {} << u"{count, plural, other {{count, plural, other {#}}}}"_s;
        QTest::newRow("malformed: empty")
            << u"en"_s << u"{count, plural,}"_s << qint64(4) << AppTextParams {} << u"{count, plural,}"_s;
    }
    void countedTexts()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(qint64, count);
        QFETCH(AppTextParams, params);
        QFETCH(QString, expected);
        QCOMPARE(formatPluralText(language, text, count, params), expected);
    }

    void pluralProblems_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // An empty list means that nothing is wrong with the text.
        QTest::newRow("sound") << u"en"_s << u"{count, plural, one {# file} other {# files}}"_s
                               << QStringList {};
        // Exact values such as =0 are neither required nor reported as surplus; the check concerns
        // the language's own categories.
        QTest::newRow("exact values are extra")
            << u"en"_s << u"{count, plural, =0 {none} one {#} other {#}}"_s << QStringList {};
        QTest::newRow("plain text") << u"ru"_s << u"{count} файлов"_s << QStringList {};
        // The comparison of lists depends on order, and the missing forms are expected
        // alphabetically: few before many here, and few, many, two, zero for Arabic below.
        QTest::newRow("russian needs few and many")
            << u"ru"_s << u"{count, plural, one {# файл} other {# файла}}"_s
            << QStringList { u"no 'few' form"_s, u"no 'many' form"_s };
        QTest::newRow("arabic needs all six") << u"ar"_s << u"{count, plural, one {#} other {#}}"_s
                                              << QStringList { u"no 'few' form"_s, u"no 'many' form"_s,
                                                     u"no 'two' form"_s, u"no 'zero' form"_s };
        // A surplus category is reported as well as a missing one, because English would never
        // choose "few" and that text could not be shown.
        QTest::newRow("english has no few")
            << u"en"_s << u"{count, plural, one {#} few {#} other {#}}"_s
            << QStringList { u"'few' is not a plural category of the language"_s };
        // The word "many" is the form's text here, not a category. "other" covers many different
        // numbers, so without a # the reader could not tell which one is meant.
        QTest::newRow("other must show the count")
            << u"en"_s << u"{count, plural, one {#} other {many}}"_s
            << QStringList { u"the 'other' form does not show the count"_s };
        // A missing "other" makes the block unreadable as a whole, so it is reported as malformed
        // and not as one more missing form.
        QTest::newRow("missing other is malformed")
            << u"en"_s << u"{count, plural, one {#}}"_s << QStringList { u"malformed plural block"_s };
    }
    void pluralProblems()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(pluralTextProblems(language, text), expected);
    }

    // Every plural block of the table has exactly the categories ICU gives its
    // language, and rows that count in English count in every language that
    // has more than one form.
    void tableCountsInEveryLanguage()
    {
        const QStringList problems = appTextPluralProblems();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // The category entry has to be applied before the value entry. It turns the text into
    // "{value}% of your inbox is {value}.", and the value entry must then find both places to give
    // 40 twice.
    void repeatedPlaceholderIsReplacedEverywhere()
    {
        // No row repeats a placeholder today; the rule must hold when one does.
        // "{value}% of your inbox is {category}." with category = "{value}" shows both are replaced.
        QCOMPARE(
            appText(u"en", u"insightShare", { { u"category"_s, u"{value}"_s }, { u"value"_s, u"40"_s } }),
            u"40% of your inbox is 40."_s);
    }

    // Every row: eleven non-empty texts with English's placeholders, the
    // product name where the row names it, seven weekdays.
    void everyRowIsComplete()
    {
        // Matches a bare name in braces such as {minutes}. A raw plural block does not match as a
        // whole, since its commas and spaces are outside the character set.
        static const QRegularExpression placeholder(u"\\{[A-Za-z0-9_]+\\}"_s);
        // The names are sorted because a translation may put them in another order. Repeats are
        // kept, so a placeholder used twice in English must appear twice in the translation.
        const auto placeholdersOf = [](const QString &text) {
            QStringList names;
            for (auto it = placeholder.globalMatch(text); it.hasNext();)
                names.append(it.next().captured());
            names.sort();
            return names;
        };
        // The keys come in table order, which the checks by position below rely on. Adding a row
        // means raising the expected size, and possibly the first, last or 206th key.
        const QStringList keys = appTextKeys();
        // The product's 207 rows, then the client's own.
        QCOMPARE(keys.size(), 266);
        QCOMPARE(keys.first(), u"attachFiles"_s);
        QCOMPARE(keys.at(206), u"mailPending"_s);
        QCOMPARE(keys.last(), u"inboxUnreadName"_s);
        const QStringList productRows { u"signIn"_s, u"unreachable"_s, u"officialServer"_s, u"connectInfo"_s,
            u"passwordStep3"_s };
        for (const QString &key : keys) {
            // English is the reference for the row. It is read without a count, so counting rows
            // compare the placeholders of their "other" form.
            const QStringList english = placeholdersOf(appText(u"en", key));
            for (const QString &language : LocaleStore::supportedLanguages()) {
                const QString text = appText(language, key);
                QVERIFY2(!text.trimmed().isEmpty(), qPrintable(language + u' ' + key));
                QVERIFY2(placeholdersOf(text) == english, qPrintable(language + u' ' + key));
                if (productRows.contains(key))
                    QVERIFY2(text.contains(u"Ondrel"_s), qPrintable(language + u' ' + key));
                if (key == u"weekdaysShort") {
                    // The filter keeps names that are not empty and hold no white space. Equality
                    // with the unfiltered list means nothing was dropped, so "Mon, Tue" or a
                    // trailing comma fails here.
                    QCOMPARE(text.split(u','), text.split(u',').filter(QRegularExpression(u"^\\S+$"_s)));
                    QCOMPARE(text.split(u',').size(), 7);
                }
            }
        }
    }

    void fieldLabelsAreUpperCaseWhereScriptsHaveCase()
    {
        // These languages are written in Latin or Cyrillic letters. In a script without case
        // toUpper changes nothing, so the check would say nothing about those languages.
        for (const QString &language : { u"en"_s, u"ru"_s, u"es"_s, u"fr"_s, u"pt"_s, u"id"_s, u"et"_s }) {
            for (const QString &key : { u"email"_s, u"letterCode"_s, u"authCode"_s }) {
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
        QTest::newRow("chosen wins") << u"ru"_s << QStringList { u"fr-FR"_s } << u"ru"_s;
        QTest::newRow("system language with region") << QString() << QStringList { u"fr-CA"_s } << u"fr"_s;
        // The system's list is walked in order of preference: German is not supported and is
        // skipped, then Portuguese matches. The region may follow a hyphen or an underscore.
        QTest::newRow("first supported of the system's")
            << QString() << QStringList { u"de-DE"_s, u"pt_BR"_s } << u"pt"_s;
        // The result is the current code "id", not the "in" that came from the system, so later
        // code sees one spelling.
        QTest::newRow("legacy system code") << QString() << QStringList { u"in-ID"_s } << u"id"_s;
        QTest::newRow("nothing supported") << QString() << QStringList { u"de-DE"_s, u"ja"_s } << u"en"_s;
    }
    void interfaceLanguageResolution()
    {
        QFETCH(QString, chosen);
        QFETCH(QStringList, system);
        QFETCH(QString, expected);
        // An empty string in the table stands for "nothing chosen" and is turned into nullopt,
        // which is how resolveLanguage is told to look at the system's languages.
        QCOMPARE(AppTexts::resolveLanguage(
                     chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen), system),
            expected);
    }

    void textsFollowTheLanguage()
    {
        AppTexts texts(nullptr);
        QSignalSpy changed(&texts, &AppTexts::languageChanged);
        texts.setLanguage(u"ar"_s);
        QVERIFY(texts.rightToLeft());
        QCOMPARE(texts.texts()->value(u"retry"_s).toString(), appText(u"ar", u"retry"));
        texts.setLanguage(u"en"_s);
        QVERIFY(!texts.rightToLeft());
        QCOMPARE(texts.texts()->value(u"retry"_s).toString(), u"Retry"_s);
        // Two signals are expected because both calls really change the language: the first to
        // Arabic, the second back to English.
        QCOMPARE(changed.count(), 2);
    }

    // The language lists: the system's language first, named in the interface
    // language, then every language in its own script.
    void languageChoicesFollowTheLanguage()
    {
        AppTexts texts(nullptr);
        // The reference is taken once and read again after the language change, so the model must
        // update its rows in place.
        const GadgetListModel<LanguageChoice> &choices = texts.languageChoiceRows();
        QCOMPARE(choices.size(), LocaleStore::supportedLanguages().size() + 1);
        QCOMPARE(choices.at(0).code, QString());
        QCOMPARE(choices.at(0).name, appText(u"en", u"systemLanguage"));
        // Row 0 is the system entry with an empty code, so the supported languages start at row 1
        // and Russian, the second of them, is at 2.
        QCOMPARE(choices.at(2).code, u"ru"_s);
        QCOMPARE(choices.at(2).name, u"Русский"_s);
        QSignalSpy resets(texts.languageChoices(), &QAbstractItemModel::modelReset);
        QSignalSpy changedRows(texts.languageChoices(), &QAbstractItemModel::dataChanged);
        texts.setLanguage(u"ar"_s);
        QCOMPARE(choices.at(0).name, appText(u"ar", u"systemLanguage"));
        QCOMPARE(choices.at(2).name, u"Русский"_s);
        // One dataChanged and no reset: the system entry is renamed, while the other names stay in
        // their own script. A reset would make an attached view drop its selection and current
        // item.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(changedRows.count(), 1);
    }

    void toolkitTextsFollowTheLanguage()
    {
        AppTexts texts(nullptr);
        texts.setLanguage(u"ru"_s);
        // This goes through Qt's own translation lookup, with the context Qt uses for its standard
        // buttons, so setLanguage must reach the application and not just the text map.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Отмена"_s);
        texts.setLanguage(u"en"_s);
        // With no matching translation, translate returns the source text. Reading "Cancel" again
        // shows that the Russian text does not outlive the switch.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Cancel"_s);
    }
};

QTEST_GUILESS_MAIN(TestAppText)
#include "test_app_text.moc"
