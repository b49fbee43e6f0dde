/*
 * Pins down how the sender and the time of a message are shown. The sender tests follow one path:
 * split the text into name and address, derive a name from the address when none is given, then
 * take initials, a colour and an avatar ink. The time tables build a TimeLabelContext of language,
 * clock choice, zone and current time, so that their labels do not depend on the machine's clock.
 * Several rows fix ECMAScript behaviour for blanks, line ends and letter case where PCRE2 differs,
 * and one test compares the address matcher with its regular expression.
 */
#include "core/mail/mail_display.h"
#include "support/string_sets.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// senderColor may return only these. They are written in lower case because QColor::name() returns
// lower-case hex digits and the check compares strings.
const QStringList palette{u"#e8684a"_s, u"#3b82c4"_s, u"#2e9e5b"_s, u"#9b59b6"_s,
                          u"#d4a017"_s, u"#16a2a5"_s, u"#d9468f"_s, u"#6c7ae0"_s};

// Both ends of a time test are given in UTC; the zone in the context turns them into local days
// and hours.
QDateTime utc(int year, int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
}

} // namespace

class TestMailDisplay : public QObject
{
    Q_OBJECT

private slots:
    void namedAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::newRow("plain display name") << u"Ann Lee <ann@corp.example>"_s << u"Ann Lee"_s << u"ann@corp.example"_s;
        QTest::newRow("quoted display name") << u"\"Ann Lee\" <ann@corp.example>"_s << u"Ann Lee"_s
                                             << u"ann@corp.example"_s;
        QTest::newRow("empty quotes: name from the address")
            << u"\"\" <john.smith@corp.example>"_s << u"John Smith"_s << u"john.smith@corp.example"_s;
        QTest::newRow("bare address") << u"  ann@corp.example "_s << u"Ann"_s << u"ann@corp.example"_s;
        // ECMAScript's \s takes the no-break space; PCRE2's own \s would not,
        // and the text would not read as a named address at all.
        QTest::newRow("no-break spaces around a named address")
            << u"\u00A0Ann\u00A0<ann@corp.example>\u00A0"_s << u"Ann"_s << u"ann@corp.example"_s;
        QTest::newRow("blanks inside the brackets are trimmed") << u"Ann < ann@corp.example >"_s << u"Ann"_s
                                                                << u"ann@corp.example"_s;
        // Not named addresses: the whole text counts as the address, and the
        // name is derived from it as from any address.
        QTest::newRow("text after the brackets: not a named address")
            << u"Ann <ann@corp.example> x"_s << u"Ann <ann"_s << u"Ann <ann@corp.example> x"_s;
        // Without an @ there is no local part to work on, so the derived name is the text itself.
        QTest::newRow("empty brackets: not a named address") << u"Ann <>"_s << u"Ann <>"_s << u"Ann <>"_s;
        // The local part ends at the last @. It is lower-cased as a whole and gets a capital at
        // its start; blanks do not split it into pieces, so Q and Lee come out as q and lee.
        QTest::newRow("a quote inside the name: not a named address")
            << u"Ann \"Q\" Lee <a@corp.example>"_s << u"Ann \"q\" lee <a"_s
            << u"Ann \"Q\" Lee <a@corp.example>"_s;
        QTest::newRow("blank name: name from the address") << u"   <info@github.com>"_s << u"GitHub"_s
                                                           << u"info@github.com"_s;
    }
    void namedAddress()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, email);
        QCOMPARE(senderName(text), name);
        QCOMPARE(senderEmail(text), email);
    }

    // The one-pass evaluation agrees with the pattern on every short text
    // over the characters that matter.
    void namedAddressAgreesWithPattern()
    {
        const QRegularExpression pattern(namedAddressPattern());
        QVERIFY2(pattern.isValid(), qPrintable(pattern.errorString()));
        // The no-break space and the line feed are here because ECMAScript and PCRE2 disagree on
        // them in \s and $. Six places over seven characters give 117,649 texts; an eighth
        // character would more than double that, and a seventh place would make it seven times as
        // many.
        const QStringList alphabet{u" "_s, u"\u00A0"_s, u"\""_s, u"<"_s, u">"_s, u"a"_s, u"\n"_s};
        for (const QString &text : allStrings(alphabet, 6)) {
            const QRegularExpressionMatch expected = pattern.match(text);
            const std::optional<NamedAddress> actual = matchNamedAddress(text);
            QCOMPARE(actual.has_value(), expected.hasMatch());
            if (actual) {
                QCOMPARE(actual->name.toString(), expected.captured(1));
                QCOMPARE(actual->address.toString(), expected.captured(2));
            }
        }
    }

    void nameFromAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("person at a company") << u"john.smith@corp.example"_s << u"John Smith"_s;
        QTest::newRow("upper-case local part") << u"JOHN.SMITH@corp.example"_s << u"John Smith"_s;
        QTest::newRow("noreply at a brand") << u"noreply@github.com"_s << u"GitHub"_s;
        QTest::newRow("noreply at an unknown organisation") << u"noreply@example.com"_s << u"Example"_s;
        // noreply need not be the whole local part: between two dashes it still sends the choice
        // to the domain, and corp.example gives Corp.
        QTest::newRow("noreply inside a longer local part") << u"mail-noreply-7@corp.example"_s << u"Corp"_s;
        // co.uk counts as one suffix, so the organisation is the label before it, shop, and
        // neither co nor the subdomain mail.
        QTest::newRow("country co suffix") << u"info@mail.shop.co.uk"_s << u"Shop"_s;
        QTest::newRow("brand under a co suffix") << u"alerts@paypal.co.uk"_s << u"PayPal"_s;
        QTest::newRow("label differs from the brand") << u"noreply@steampowered.com"_s << u"Steam"_s;
        QTest::newRow("Cyrillic brand") << u"info@tbank.ru"_s << u"Т-Банк"_s;
        // Digit pieces are dropped, which leaves nothing here, and a free-mail domain does not
        // name the sender, so the full address is the last resort. The next row shows the other
        // side: when a word is left, even a generic one is preferred to the free-mail domain.
        QTest::newRow("only digits at a free-mail domain") << u"12345@gmail.com"_s << u"12345@gmail.com"_s;
        QTest::newRow("support at a free-mail domain") << u"support@gmail.com"_s << u"Support"_s;
        // One generic piece is enough: news makes the whole local part give way to the domain,
        // john included.
        QTest::newRow("generic word after a plus") << u"john+news@corp.example"_s << u"Corp"_s;
        QTest::newRow("digit pieces dropped") << u"anna_1987@yandex.ru"_s << u"Anna"_s;
        QTest::newRow("no at sign") << u"postmaster"_s << u"postmaster"_s;
        QTest::newRow("starts with the at sign") << u"@corp.example"_s << u"@corp.example"_s;
        QTest::newRow("last at sign splits") << u"a@b@corp.example"_s << u"A@b"_s;
        QTest::newRow("single-label domain") << u"info@localhost"_s << u"Localhost"_s;
        QTest::newRow("empty organisation label keeps the address") << u"noreply@"_s << u"noreply@"_s;
        QTest::newRow("Cyrillic local part") << u"мария.иванова@почта.рф"_s << u"Мария Иванова"_s;
        // ^\d+$ with ECMAScript's end-only $: digits before a line feed are
        // not all digits (PCRE2's default $ would drop the piece).
        QTest::newRow("digits before a trailing line feed stay") << u"john.2024\n@corp.example"_s
                                                                 << u"John 2024\n"_s;
    }
    void nameFromAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        // The global scope operator is needed, since the slot of the same name hides the function
        // under test.
        QCOMPARE(::nameFromAddress(address), expected);
    }

    void initials_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Cyrillic name") << u"Мария Иванова <m@corp.example>"_s << u"МИ"_s;
        QTest::newRow("first and second piece, not the last") << u"Anna Maria Schmidt <a@corp.example>"_s
                                                              << u"AM"_s;
        QTest::newRow("digits and punctuation only") << u"123 - 456 <a@corp.example>"_s << u"?"_s;
        QTest::newRow("pieces without letters are skipped") << u"2024 Report Team <r@corp.example>"_s << u"RT"_s;
        QTest::newRow("derived name") << u"john.smith@corp.example"_s << u"JS"_s;
        // The one piece here contains letters but opens with a digit, and it gives the question
        // mark just as pieces without letters do.
        QTest::newRow("derived name is the address") << u"12345@gmail.com"_s << u"?"_s;
        QTest::newRow("one piece") << u"GitHub <noreply@github.com>"_s << u"G"_s;
        // One piece can still give two letters, because the upper case of ß is SS.
        QTest::newRow("full upper-case mapping") << u"ßen <a@corp.example>"_s << u"SS"_s;
        QTest::newRow("grapheme cluster kept whole") << u"e\u0301mile zola <e@corp.example>"_s
                                                     << u"E\u0301Z"_s;
        // The letter takes two UTF-16 units, a surrogate pair; cutting after one unit would leave
        // half a character.
        QTest::newRow("letter outside the basic plane") << u"\U0001D49Cbc <a@corp.example>"_s << u"\U0001D49C"_s;
    }
    void initials()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(senderInitials(text), expected);
    }

    void color_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short address") << u"a@b"_s << u"#9b59b6"_s;
        QTest::newRow("hash wraps past 31 bits") << u"john.smith@corp.example"_s << u"#d9468f"_s;
        // Only the address counts, in lower case: the same address in other letter case and behind
        // a display name must match the row above.
        QTest::newRow("display name and case do not matter") << u"\"J. Smith\" <JOHN.Smith@Corp.Example>"_s
                                                             << u"#d9468f"_s;
        QTest::newRow("Cyrillic address in upper case") << u"МАРИЯ@ПОЧТА.РФ"_s << u"#3b82c4"_s;
    }
    void color()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QColor colour = senderColor(text);
        QCOMPARE(colour.name(), expected);
        // name() leaves out the alpha value, so a transparent colour would pass the comparison
        // above.
        QCOMPARE(colour.alpha(), 255);
        QVERIFY(palette.contains(colour.name()));
    }

    void avatarInk()
    {
        const QColor base = senderColor(u"a@b");
        for (const bool dark : {true, false}) {
            const QColor ink = senderAvatarInk(u"a@b", dark);
            // Hue is a circle, and a colour near red could come back as 0.99 instead of 0.0. The
            // plain difference works because this sample is a violet, far from that point. The
            // margin of 0.01 takes up the rounding in QColor's integer components.
            QVERIFY(std::abs(ink.hslHueF() - base.hslHueF()) < 0.01);
            QVERIFY(std::abs(ink.hslSaturationF() - 0.32) < 0.01);
            QVERIFY(std::abs(ink.lightnessF() - (dark ? 0.72 : 0.35)) < 0.01);
        }
    }

    void capitalise_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("rest unchanged") << u"mcDonald"_s << u"McDonald"_s;
        // The upper-case digraph is expected, not the title-case form that Unicode also has for
        // it.
        QTest::newRow("full mapping") << u"ǆemal"_s << u"Ǆemal"_s;
        QTest::newRow("combining mark stays with its letter") << u"e\u0301a"_s << u"E\u0301a"_s;
    }
    void capitalise()
    {
        QFETCH(QString, word);
        QFETCH(QString, expected);
        QCOMPARE(capitaliseWord(word), expected);
    }

    // ECMAScript's case-insensitive matching without the Unicode flag.
    void caseVariants_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("variants");
        // The variants are expected in ascending code order, with the letter itself among them;
        // the strings are compared whole, so another order fails.
        QTest::newRow("Cyrillic o with the narrow o") << u"о"_s << u"Оо\u1C82"_s;
        QTest::newRow("Cyrillic de") << u"д"_s << u"Дд\u1C81"_s;
        QTest::newRow("Cyrillic ka") << u"К"_s << u"Кк"_s;
        // PCRE2's caseless matching would add the long s and the Kelvin sign.
        QTest::newRow("s without the long s") << u"s"_s << u"Ss"_s;
        QTest::newRow("k without the Kelvin sign") << u"k"_s << u"Kk"_s;
        // Its upper case is the ASCII letter I, and without the Unicode flag a letter outside
        // ASCII does not fold onto one inside it. The long s stays away from s by the same rule.
        QTest::newRow("dotless i stays apart") << u"ı"_s << u"ı"_s;
        QTest::newRow("sharp s upper-cases to two letters") << u"ß"_s << u"ß"_s;
    }
    void caseVariants()
    {
        QFETCH(QString, letter);
        QFETCH(QString, variants);
        QCOMPARE(mail_text::caseVariants(letter.front().unicode()), variants);
    }

    void caseMappings()
    {
        // Capital sigma has two small forms, ς at the end of a word and σ elsewhere, so ΣΑΣ
        // becomes σας. Mapping letter by letter without looking at the neighbours would fail here.
        QCOMPARE(mail_text::lowerCase(u"ΟΔΟΣ ΣΑΣ"), u"οδος σας"_s);
        QCOMPARE(mail_text::lowerCase(u"İ"), u"i\u0307"_s);
        QCOMPARE(mail_text::upperCase(u"straße"), u"STRASSE"_s);
        // A surrogate without its partner has to pass through unchanged, and must not stop the
        // mapping or swallow the letter after it.
        QString lone = u"A"_s;
        lone.append(QChar(0xD800));
        lone.append(u'é');
        QCOMPARE(mail_text::lowerCase(lone), u"a"_s + QChar(0xD800) + u"é"_s);
    }

    void listTime_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("expected");
        const QDateTime now = utc(2024, 3, 5, 12);
        QTest::newRow("today: time of day") << u"en"_s << u"Europe/Moscow"_s << now << utc(2024, 3, 5, 6, 5)
                                            << u"09:05"_s;
        QTest::newRow("previous day") << u"en"_s << u"Europe/Moscow"_s << now << utc(2024, 3, 4, 10)
                                      << u"Yesterday"_s;
        QTest::newRow("previous day in Russian") << u"ru"_s << u"Europe/Moscow"_s << now << utc(2024, 3, 4, 10)
                                                 << u"Вчера"_s;
        QTest::newRow("this year: month and day") << u"en"_s << u"Europe/Moscow"_s << now << utc(2024, 2, 4, 10)
                                                  << u"Feb 4"_s;
        QTest::newRow("this year in Russian") << u"ru"_s << u"Europe/Moscow"_s << now << utc(2024, 2, 4, 10)
                                              << u"4 февр."_s;
        QTest::newRow("earlier year: date with year") << u"en"_s << u"Europe/Moscow"_s << now
                                                      << utc(2023, 1, 30, 10) << u"1/30/2023"_s;
        // This reads 30/1/2023 in Arabic-Indic digits, with an invisible right-to-left mark before
        // each slash; hence the escapes.
        QTest::newRow("earlier year in Arabic")
            << u"ar"_s << u"Europe/Moscow"_s << now << utc(2023, 1, 30, 10)
            << u"\u0663\u0660\u200F/\u0661\u200F/\u0662\u0660\u0662\u0663"_s;
        // 20:00 UTC is 23:00 in Moscow, the day before 01:30 local.
        QTest::newRow("days are local") << u"en"_s << u"Europe/Moscow"_s << utc(2024, 3, 5, 22, 30)
                                        << utc(2024, 3, 5, 20) << u"Yesterday"_s;
        QTest::newRow("same instant, UTC days") << u"en"_s << u"UTC"_s << utc(2024, 3, 5, 22, 30)
                                                << utc(2024, 3, 5, 20) << u"20:00"_s;
        // After the spring change now - 24 h falls on the day before the
        // calendar's yesterday: Berlin 1 April 00:30 minus 86,400 s is 30 March.
        QTest::newRow("24 hours back, not a calendar day") << u"en"_s << u"Europe/Berlin"_s
                                                           << utc(2024, 3, 31, 22, 30) << utc(2024, 3, 31, 8)
                                                           << u"Mar 31"_s;
        // Read together with the row above: 30 March holds the instant 24 hours back, so it is
        // Yesterday, and 31 March, which lies in between, gets its date. mailDayLabel goes by the
        // calendar instead, as its own row after a clock change shows.
        QTest::newRow("24 hours back reaches the day before") << u"en"_s << u"Europe/Berlin"_s
                                                              << utc(2024, 3, 31, 22, 30) << utc(2024, 3, 30, 8)
                                                              << u"Yesterday"_s;
        QTest::newRow("new year: last year's December has the year")
            << u"en"_s << u"UTC"_s << utc(2024, 1, 5, 12) << utc(2023, 12, 20, 12) << u"12/20/2023"_s;
    }
    void listTime()
    {
        QFETCH(QString, language);
        QFETCH(QString, zone);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, time);
        QFETCH(QString, expected);
        const TimeLabelContext context{language, true, QTimeZone(zone.toLatin1()), now};
        // An unknown zone name, or a machine without zone data, stops the test here instead of
        // showing up as a wrong label.
        QVERIFY(context.timeZone.isValid());
        QCOMPARE(mailListTime(context, time), expected);
    }

    // An empty use24 leaves the choice to the habit of the language. Table cells must have exactly
    // the type of their column, so the plain values are wrapped in an optional.
    void clockSetting_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<std::optional<bool>>("use24");
        QTest::addColumn<QString>("expected");
        QTest::newRow("12-hour asked") << u"en"_s << std::optional<bool>(false) << u"3:00\u202FPM"_s;
        QTest::newRow("24-hour asked") << u"en"_s << std::optional<bool>(true) << u"15:00"_s;
        QTest::newRow("English habit") << u"en"_s << std::optional<bool>() << u"3:00\u202FPM"_s;
        QTest::newRow("Russian habit") << u"ru"_s << std::optional<bool>() << u"15:00"_s;
        QTest::newRow("Chinese 12-hour") << u"zh"_s << std::optional<bool>(false) << u"下午3:00"_s;
    }
    void clockSetting()
    {
        QFETCH(QString, language);
        QFETCH(std::optional<bool>, use24);
        QFETCH(QString, expected);
        // The current time is three hours later on the same day, so mailListTime answers with a
        // time of day, which is where the clock choice shows.
        const TimeLabelContext context{language, use24, QTimeZone(QByteArrayLiteral("UTC")), utc(2024, 3, 5, 18)};
        QCOMPARE(mailListTime(context, utc(2024, 3, 5, 15)), expected);
    }

    void fullTime_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("English") << u"en"_s << u"Tue, Mar 5, 15:00"_s;
        QTest::newRow("Russian") << u"ru"_s << u"вт, 5 мар., 15:00"_s;
        // This is the old code for Indonesian and has to lead to that language's forms, with a dot
        // in the time, and not to the English fallback of the next row.
        QTest::newRow("legacy Indonesian code") << u"in"_s << u"Sel, 5 Mar, 15.00"_s;
        QTest::newRow("unknown language") << u"xx"_s << u"Tue, Mar 5, 15:00"_s;
    }
    void fullTime()
    {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        const TimeLabelContext context{language, true, QTimeZone(QByteArrayLiteral("Europe/Moscow")),
                                       utc(2024, 6, 1, 0)};
        QCOMPARE(mailFullTime(context, utc(2024, 3, 5, 12)), expected);
    }

    void dayLabel_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<std::optional<QDateTime>>("time");
        QTest::addColumn<QString>("expected");
        const QDateTime now = utc(2024, 3, 5, 12);
        using Time = std::optional<QDateTime>;
        QTest::newRow("no date") << u"en"_s << u"UTC"_s << now << Time() << u"Earlier"_s;
        QTest::newRow("no date in Russian") << u"ru"_s << u"UTC"_s << now << Time() << u"Ранее"_s;
        // Two minutes lie between this row and the next, with midnight in the middle: the day
        // decides, not the distance.
        QTest::newRow("today") << u"en"_s << u"UTC"_s << now << Time(utc(2024, 3, 5, 0, 1)) << u"Today"_s;
        QTest::newRow("yesterday") << u"en"_s << u"UTC"_s << now << Time(utc(2024, 3, 4, 23, 59)) << u"Yesterday"_s;
        QTest::newRow("last week: weekday, month and day") << u"en"_s << u"UTC"_s << now
                                                           << Time(utc(2024, 2, 27, 9)) << u"Tue, Feb 27"_s;
        // mailListTime would give this date a year. The day label leaves it out, so 27 February
        // 2023 and 27 February 2024 differ only in the weekday.
        QTest::newRow("an earlier year has no year either") << u"en"_s << u"UTC"_s << now
                                                            << Time(utc(2023, 2, 27, 9)) << u"Mon, Feb 27"_s;
        // 22:30 UTC on the 4th is already the 5th in Moscow.
        QTest::newRow("days are local") << u"en"_s << u"Europe/Moscow"_s << now << Time(utc(2024, 3, 4, 22, 30))
                                        << u"Today"_s;
        // The day after the spring change: the 23-hour day before it is still yesterday.
        QTest::newRow("after a clock change") << u"en"_s << u"Europe/Berlin"_s << utc(2024, 4, 1, 8)
                                              << Time(utc(2024, 3, 31, 10)) << u"Yesterday"_s;
    }
    void dayLabel()
    {
        QFETCH(QString, language);
        QFETCH(QString, zone);
        QFETCH(QDateTime, now);
        QFETCH(std::optional<QDateTime>, time);
        QFETCH(QString, expected);
        const TimeLabelContext context{language, true, QTimeZone(zone.toLatin1()), now};
        QCOMPARE(mailDayLabel(context, time), expected);
    }

    // A missing date and an invalid one both give an empty label in the list. mailDayLabel
    // differs: it answers a missing date with the word for Earlier.
    void missingTime()
    {
        const TimeLabelContext context = TimeLabelContext::current(u"en"_s);
        QCOMPARE(mailListTime(context, std::nullopt), QString());
        QCOMPARE(mailFullTime(context, std::nullopt), QString());
        QCOMPARE(mailListTime(context, QDateTime()), QString());
    }
};

QTEST_GUILESS_MAIN(TestMailDisplay)
#include "test_mail_display.moc"
