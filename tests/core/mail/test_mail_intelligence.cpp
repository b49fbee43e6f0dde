/*
 * Tests what is read out of mail texts and what is counted over a message list. The text half
 * takes verification codes, money amounts and links, and compares the scans with the regular
 * expressions they must agree with, on generated texts. The counting half places messages around a
 * fixed current time, has analyticsFromMessages turn them into one MailAnalytics record, and
 * checks the trends, peaks, shares and insights derived from such a record. effectiveAnalytics
 * joins a record from the service with the one counted locally. Days and slots are counted in UTC;
 * an offset comes in only when the heat map is read.
 */
#include "core/text/app_text.h"
#include "core/mail/mail_display.h"
#include "core/mail/mail_intelligence.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Stands for an empty optional in the string columns, so that no answer and an empty answer stay
// different in a comparison.
const QString noCode = u"<none>"_s;

QString orNone(const std::optional<QString> &text)
{
    return text.value_or(noCode);
}

// One repeated letter contains neither a digit nor a keyword, so these texts only add distance.
QString filler(qsizetype length)
{
    return QString(length, u'z');
}

QStringList linkTexts(const QList<QUrl> &links)
{
    QStringList texts;
    for (const QUrl &link : links)
        texts.append(linkText(link));
    return texts;
}

// Now: Tuesday 2024-03-05 12:00 UTC.
const QDateTime now = QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC);

// The defaults give a read primary message without a date, so a test names only what matters to
// it. The counter makes ids unique over the whole run, which also makes them depend on the order
// of the tests: no expectation may rest on a particular id.
MessageListItem message(const QString &from, const QString &category = u"primary"_s, bool read = true,
                        std::optional<QDateTime> sentAt = std::nullopt)
{
    static int next = 0;
    MessageListItem item;
    item.id = QString::number(++next);
    item.fromAddress = from;
    item.category = category;
    item.isRead = read;
    item.sentAt = sentAt;
    return item;
}

MailAnalytics withWeeks(qint64 lastWeek, qint64 previousWeek)
{
    MailAnalytics analytics;
    analytics.lastWeek = lastWeek;
    analytics.previousWeek = previousWeek;
    return analytics;
}

// A slot is the weekday times 24 plus the hour, with Monday as day 0, so 2 * 24 + 9 is Wednesday
// 09:00. The slot has to be below heatmapSlots, as QList does not grow on index access.
QList<qint64> heatWith(qsizetype slot, qint64 count)
{
    QList<qint64> heat(MailAnalytics::heatmapSlots, 0);
    heat[slot] = count;
    return heat;
}

} // namespace

class TestMailIntelligence : public QObject
{
    Q_OBJECT

private slots:
    // A code needs a keyword in the subject or the text. The rows accept four to eight digits,
    // also in two groups joined by a blank or a dash, and expect them as written. Years such as
    // 2024, longer numbers, and digits that are part of a word, a path, a decimal or a phone
    // number are passed over.
    void verificationCode_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("six digits after the keyword") << QString() << u"Your verification code is 482913"_s
                                                      << u"482913"_s;
        QTest::newRow("Russian subject, hyphenated code") << u"Код подтверждения"_s << u"123-456"_s
                                                          << u"123-456"_s;
        QTest::newRow("blank between the groups") << QString() << u"Your code: 123 456."_s << u"123 456"_s;
        QTest::newRow("a year is not a code") << QString() << u"Your code: 2024"_s << noCode;
        QTest::newRow("2150 is not a year") << QString() << u"Your code: 2150"_s << u"2150"_s;
        // Refusing the year must not end the search: 2023 is nearer to the keyword, and 5521
        // behind it still has to be found.
        QTest::newRow("the year is skipped") << QString() << u"Your code (2023): 5521"_s << u"5521"_s;
        QTest::newRow("glued to letters") << QString() << u"code A123456 and 123456B"_s << noCode;
        QTest::newRow("inside a path") << QString() << u"code at /id/123456/x"_s << noCode;
        QTest::newRow("digits after a dot") << QString() << u"code version 2.123456"_s << noCode;
        QTest::newRow("decimal number") << QString() << u"code total 1234.5"_s << noCode;
        // The dot matters only with a digit on its other side: 1234.5 above is one number, while
        // here it ends a sentence.
        QTest::newRow("sentence dot after the code") << QString() << u"Your code is 4821."_s << u"4821"_s;
        QTest::newRow("phone number") << QString() << u"code sent to +79161234567"_s << noCode;
        QTest::newRow("nine digits") << QString() << u"code 123456789"_s << noCode;
        QTest::newRow("seven digits") << QString() << u"code 1234567"_s << u"1234567"_s;
        QTest::newRow("no keyword anywhere") << u"Order shipped"_s << u"Order 123456, call 5551234"_s << noCode;
        QTest::newRow("keyword inside a longer word") << QString() << u"Barcode 99887766"_s << u"99887766"_s;
        // The digits start at 701 and the keyword at 771, 70 characters later. This far into the
        // text it is the window before the keyword that has to reach them.
        QTest::newRow("70 characters before the keyword") << QString()
                                                          << filler(700) + u" 5555 "_s + filler(64)
                + u" verification"_s << u"5555"_s;
        // The keyword ends at 405 and the digits start at 707, out of reach of the window after
        // the keyword as well as of the head.
        QTest::newRow("300 after the keyword, beyond the head")
            << QString() << filler(400) + u" code "_s + filler(300) + u" 123456"_s << noCode;
        // 7788 starts at 7 and the keyword at 513, too far for the window, so the start of the
        // text is searched as a second choice. The next row fixes that order: 4455 beside the
        // keyword beats the earlier 7788.
        QTest::newRow("near the start, far from the keyword")
            << QString() << u"Ticket 7788 "_s + filler(500) + u" code"_s << u"7788"_s;
        QTest::newRow("the window wins over the head") << QString()
                                                       << u"Ticket 7788 "_s + filler(300) + u" code 4455"_s
                                                       << u"4455"_s;
        // Case-insensitive as ECMAScript without the Unicode flag: Cyrillic
        // letters in any case, the narrow o (U+1C82) as "о" - but not the
        // long s as "s", which PCRE2's caseless mode would take.
        QTest::newRow("upper-case Cyrillic keyword") << QString() << u"КОД: 7788"_s << u"7788"_s;
        QTest::newRow("mixed-case stem") << QString() << u"ПодТВЕРЖДение 7788"_s << u"7788"_s;
        QTest::newRow("narrow o in a Cyrillic keyword") << QString() << u"к\u1C82д 7788"_s << u"7788"_s;
        QTest::newRow("long s is not s") << QString() << u"\u017Fecurity 7788"_s << noCode;
        // \w and \d are ASCII: a Cyrillic letter does not glue to the code,
        // and other digits are no digits (Unicode classes would turn both round).
        QTest::newRow("Cyrillic letter before the digits") << QString() << u"Код:я482913"_s << u"482913"_s;
        QTest::newRow("Arabic-Indic digits") << QString() << u"code \u0664\u0668\u0662\u0669"_s << noCode;
        // 40 emoji before the code: the window starts inside a surrogate pair.
        QTest::newRow("window cuts a surrogate pair")
            << QString() << filler(700) + QString(u"😀"_s).repeated(40) + u"  4821 code"_s << u"4821"_s;
    }
    void verificationCode()
    {
        QFETCH(QString, subject);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(orNone(extractVerificationCode(subject, text)), expected);
    }

    // An amount needs a currency, before or after the number, and comes back as written apart from
    // its blanks: each run of them, line breaks and no-break spaces included, becomes one plain
    // blank.
    void amount_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sign before, blank grouping") << QString() << u"Total: $1 250.00"_s << u"$1 250.00"_s;
        QTest::newRow("roubles with a dot") << QString() << u"Оплата 1500 руб. получена"_s << u"1500 руб."_s;
        QTest::newRow("decimal comma and code") << QString() << u"Итого 99,90 EUR"_s << u"99,90 EUR"_s;
        QTest::newRow("split over a line break") << QString() << u"Amount: 12\n 345 RUB"_s << u"12 345 RUB"_s;
        // ECMAScript's \s takes the no-break spaces; with PCRE2's \s the
        // amounts would start after them ("250 ₽").
        QTest::newRow("no-break space inside") << QString() << u"Сумма 1\u00A0250 ₽"_s << u"1 250 ₽"_s;
        QTest::newRow("narrow no-break space inside") << QString() << u"1\u202F250,50 €"_s << u"1 250,50 €"_s;
        QTest::newRow("US dollars") << QString() << u"Price US$ 15"_s << u"US$ 15"_s;
        QTest::newRow("US dollars in lower case") << QString() << u"price us$15"_s << u"us$15"_s;
        QTest::newRow("upper-case roubles") << QString() << u"100 РУБ"_s << u"100 РУБ"_s;
        QTest::newRow("code in lower case") << QString() << u"100 usd"_s << u"100 usd"_s;
        QTest::newRow("no currency") << QString() << u"Order 12345 of 2024"_s << noCode;
        QTest::newRow("sign without a number") << QString() << u"$ and 5"_s << noCode;
        QTest::newRow("later sign after numbers") << QString() << u"5 items for $20"_s << u"$20"_s;
        // At most two decimals are taken and the dot does not group thousands, so no amount can
        // begin at the 1; the search goes on and finds 234 with its currency.
        QTest::newRow("three decimals start later") << QString() << u"1.234 руб"_s << u"234 руб"_s;
        QTest::newRow("trailing blanks dropped") << QString() << u"$5 and more"_s << u"$5"_s;
        QTest::newRow("subject first") << u"Invoice $10"_s << u"€20"_s << u"$10"_s;
        QTest::newRow("decimal then blank and sign") << QString() << u"1 000,5 $"_s << u"1 000,5 $"_s;
        QTest::newRow("run of groups") << QString() << u"12 34 56 USD"_s << u"12 34 56 USD"_s;
        QTest::newRow("two blanks before the currency") << QString() << u"12  руб"_s << u"12 руб"_s;
        QTest::newRow("pound sign after") << QString() << u"Paid 40£"_s << u"40£"_s;
    }
    void amount()
    {
        QFETCH(QString, subject);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(orNone(extractAmount(subject, text)), expected);
    }

    // The linear scan finds what the amount pattern finds, on every short
    // text over the pieces that matter and on longer random ones.
    void amountAgreesWithPattern()
    {
        const QRegularExpression pattern(mail_patterns::amount());
        QVERIFY2(pattern.isValid(), qPrintable(pattern.errorString()));
        // PCRE2's own \s would leave the no-break spaces in place, so the class is taken from
        // mail_text. With it the capture is cleaned up into the text that extractAmount has to
        // return.
        const QRegularExpression blanks(u'[' + mail_text::spaceClassBody() + u"]+"_s);
        const QStringList pieces{u"1"_s, u"23"_s, u" "_s,   u"\u00A0"_s, u"\n"_s, u"."_s, u","_s,
                                 u"$"_s, u"US"_s, u"руб"_s, u"RUB"_s,     u"€"_s,  u"x"_s};
        // Compares two things for one text: the span of the scan with that of the pattern, and
        // extractAmount with the cleaned-up capture. A failed QCOMPARE leaves only this lambda, so
        // the loops below ask currentTestFailed() after each call; without that they would run on
        // through thousands of texts.
        const auto check = [&](const QString &text) {
            const QRegularExpressionMatch match = pattern.match(text);
            const std::optional<mail_scan::TextSpan> span = mail_scan::findAmount(text);
            QCOMPARE(span.has_value(), match.hasMatch());
            if (span)
                QCOMPARE(*span, (mail_scan::TextSpan{match.capturedStart(1), match.capturedEnd(1)}));
            const QString expected =
                match.hasMatch() ? match.captured(1).replace(blanks, u" "_s).trimmed() : noCode;
            QCOMPARE(orNone(extractAmount(QString(), text)), expected);
        };

        // Each round puts every piece behind every text of the round before, starting from the
        // empty one: 13, 169, 2,197 and 28,561 texts, 30,940 together. One more round would
        // multiply the work by 13.
        QStringList level{QString()};
        for (int length = 1; length <= 4; ++length) {
            QStringList next;
            for (const QString &prefix : level) {
                for (const QString &piece : pieces)
                    next.append(prefix + piece);
            }
            for (const QString &text : next) {
                check(text);
                if (QTest::currentTestFailed())
                    return;
            }
            level = next;
        }
        // A fixed seed repeats the same texts in each run, so a failure can be found again.
        // bounded(5, 16) excludes its upper end and gives 5 to 15 pieces, more than the full
        // enumeration above reaches.
        QRandomGenerator random(5);
        for (int round = 0; round < 5000; ++round) {
            QString text;
            for (int i = random.bounded(5, 16); i > 0; --i)
                text += pieces[random.bounded(int(pieces.size()))];
            check(text);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // The keyword scan finds the first match of the keyword pattern.
    void keywordAgreesWithPattern()
    {
        const QRegularExpression pattern(mail_patterns::codeContext());
        QVERIFY2(pattern.isValid(), qPrintable(pattern.errorString()));
        // The pieces are fragments that can join into keywords, c, O and de into code for
        // instance, beside lookalikes such as the narrow o and the long s. Single random letters
        // would rarely form a keyword.
        const QStringList pieces{u"c"_s, u"O"_s, u"de"_s, u"к"_s, u"О"_s, u"\u1C82"_s, u"д"_s, u"s"_s,
                                 u"\u017F"_s, u"ecurity"_s, u"p"_s, u"in"_s, u"asscode"_s, u"t"_s, u"ПАРОЛ"_s,
                                 u" "_s};
        QRandomGenerator random(7);
        for (int round = 0; round < 20000; ++round) {
            QString text;
            for (int i = random.bounded(1, 12); i > 0; --i)
                text += pieces[random.bounded(int(pieces.size()))];
            const QRegularExpressionMatch match = pattern.match(text);
            const std::optional<mail_scan::TextSpan> span = mail_scan::findCodeKeyword(text);
            QCOMPARE(span.has_value(), match.hasMatch());
            if (span)
                QCOMPARE(*span, (mail_scan::TextSpan{match.capturedStart(0), match.capturedEnd(0)}));
        }
    }

    // The link scan finds every match of the link pattern.
    void linksAgreeWithPattern()
    {
        const QRegularExpression pattern(mail_patterns::link());
        QVERIFY2(pattern.isValid(), qPrintable(pattern.errorString()));
        const QStringList pieces{u"http"_s, u"HTTPS"_s, u"s"_s, u"://"_s, u"x"_s, u" "_s, u"\u00A0"_s, u")"_s,
                                 u"]"_s,    u"<"_s,     u":"_s, u"/"_s,   u"h"_s, u"."_s, u"\""_s};
        QRandomGenerator random(11);
        for (int round = 0; round < 20000; ++round) {
            QString text;
            for (int i = random.bounded(1, 12); i > 0; --i)
                text += pieces[random.bounded(int(pieces.size()))];
            // The matches of globalMatch do not overlap and come in text order, and findLinks must
            // give the same list of spans. These are raw matches: trimmed punctuation and dropped
            // duplicates are expected only of extractLinks.
            QList<mail_scan::TextSpan> expected;
            QRegularExpressionMatchIterator matches = pattern.globalMatch(text);
            while (matches.hasNext()) {
                const QRegularExpressionMatch match = matches.next();
                expected.append({match.capturedStart(0), match.capturedEnd(0)});
            }
            QCOMPARE(mail_scan::findLinks(text), expected);
        }
    }

    void links_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("the same link twice") << u"https://a.example/x and https://a.example/x"_s
                                             << QStringList{u"https://a.example/x"_s};
        QTest::newRow("sentence punctuation removed") << u"See https://a.example/x. Or http://b.example/y!?"_s
                                                      << QStringList{u"https://a.example/x"_s,
                                                                     u"http://b.example/y"_s};
        QTest::newRow("closing parenthesis ends a link") << u"(see https://a.example/x)"_s
                                                         << QStringList{u"https://a.example/x"_s};
        QTest::newRow("brackets and quotes end a link") << u"<https://a.example/x> \"http://b.example/y\""_s
                                                        << QStringList{u"https://a.example/x"_s,
                                                                       u"http://b.example/y"_s};
        // The comma belongs to the first match but not to the second. Once it is taken off both
        // are the same link, and the answer holds it once.
        QTest::newRow("dedupe before punctuation is removed") << u"https://a.example/x, https://a.example/x"_s
                                                               << QStringList{u"https://a.example/x"_s};
        // QUrl puts scheme and host into lower case and leaves the path alone, so Path keeps its
        // capital.
        QTest::newRow("upper-case scheme") << u"HTTPS://A.example/Path"_s
                                           << QStringList{u"https://a.example/Path"_s};
        QTest::newRow("link without scheme is no link") << u"www.example.com"_s << QStringList{};
        // An IPv6 address without its closing bracket makes no valid URL; it is dropped without
        // giving up the link after it.
        QTest::newRow("a link that does not parse is skipped") << u"http://[::1 https://a.example/"_s
                                                               << QStringList{u"https://a.example/"_s};
        // ECMAScript's \s ends a link at a no-break space; PCRE2's would not.
        QTest::newRow("no-break space ends a link") << u"https://a.example/x\u00A0next"_s
                                                    << QStringList{u"https://a.example/x"_s};
        // Not in Unicode mode, the long s is no "s" (PCRE2 caseless would match).
        QTest::newRow("long s in the scheme") << u"http\u017F://a.example/"_s << QStringList{};
    }
    void links()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(linkTexts(extractLinks(text)), expected);
    }

    // A link counts as long from 81 characters on. The length is taken after trailing punctuation
    // is removed and in encoded form, and equal links count once.
    void longLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("expected");
        const QString base = u"https://t.example/"_s; // 18 characters
        QTest::newRow("exactly 80") << base + QString(62, u'a') << qsizetype(0);
        QTest::newRow("81") << base + QString(63, u'a') << qsizetype(1);
        QTest::newRow("81 only with its trailing dot") << base + QString(62, u'a') + u"."_s << qsizetype(0);
        QTest::newRow("twice the same long link") << base + QString(70, u'a') + u" "_s + base + QString(70, u'a')
                                                  << qsizetype(1);
        // The link has 58 characters as typed, but ж becomes the six characters %D0%B6, which
        // makes 18 + 40 * 6 = 258.
        QTest::newRow("long once encoded") << base + QString(40, u'ж') << qsizetype(1);
    }
    void longLinks()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, expected);
        QCOMPARE(countLongLinks(text), expected);
    }

    void categories_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("color");
        QTest::newRow("security") << u"security"_s << u"Security"_s << u"key"_s << u"#e5484d"_s;
        QTest::newRow("attachments are files") << u"attachments"_s << u"Files"_s << u"paperclip"_s
                                               << u"#16a2a5"_s;
        QTest::newRow("primary") << u"primary"_s << u"Primary"_s << u"inbox"_s << u"#ff6940"_s;
        // An unknown key falls back to the primary category in title, icon and colour alike. The
        // match is exact, so the next row, with a capital letter, is unknown too.
        QTest::newRow("unknown key") << u"travel"_s << u"Primary"_s << u"inbox"_s << u"#ff6940"_s;
        QTest::newRow("other letter case") << u"Security"_s << u"Primary"_s << u"inbox"_s << u"#ff6940"_s;
    }
    void categories()
    {
        QFETCH(QString, key);
        QFETCH(QString, title);
        QFETCH(QString, icon);
        QFETCH(QString, color);
        QCOMPARE(categoryTitle(u"en", key), title);
        QCOMPARE(categoryIcon(key), icon);
        QCOMPARE(categoryColor(key).name(), color);
        QCOMPARE(categoryColor(key).alpha(), 255);
    }

    void analyticsOfThreeMessages()
    {
        MessageListItem first = message(u"Ann <ann@corp.example>"_s, u"finance"_s, false, now.addSecs(-3600));
        first.accountEmail = u"me@ondrel.example"_s;
        first.hasAttachments = true;
        MessageListItem second = message(u"Ann <ann@corp.example>"_s, u"primary"_s, true, now.addDays(-2));
        second.accountEmail = u"me@ondrel.example"_s;
        // Without a date and an account, this message counts in the total, the unread number, the
        // categories and the senders, but not in the days, the weeks, the heat map or the
        // accounts.
        const MessageListItem third = message(u"bob@corp.example"_s, u"finance"_s, false);

        const MailAnalytics analytics = analyticsFromMessages({first, second, third}, now);
        QCOMPARE(analytics.total, qint64(3));
        QCOMPARE(analytics.unread, qint64(2));
        QCOMPARE(analytics.attachments, qint64(1));
        QCOMPARE(analytics.today, qint64(1));
        QCOMPARE(analytics.lastWeek, qint64(2));
        QCOMPARE(analytics.previousWeek, qint64(0));
        QCOMPARE(analytics.categories,
                 (QList<AnalyticsBucket>{{u"finance"_s, 2}, {u"primary"_s, 1}}));
        QCOMPARE(analytics.unreadCategories, (QList<AnalyticsBucket>{{u"finance"_s, 2}}));
        QCOMPARE(analytics.topSenders,
                 (QList<AnalyticsBucket>{{u"Ann <ann@corp.example>"_s, 2}, {u"bob@corp.example"_s, 1}}));
        // An entry holds the sender, the number of messages and the unread ones among them.
        QCOMPARE(analytics.noisySenders, (QList<SenderStats>{{u"Ann <ann@corp.example>"_s, 2, 1},
                                                             {u"bob@corp.example"_s, 1, 1}}));
        QCOMPARE(analytics.accounts, (QList<SenderStats>{{u"me@ondrel.example"_s, 2, 1}}));

        // The fourteen days end with the current one: index 13 is 5 March, index 11 is 3 March and
        // index 0 is 21 February, as 2024 is a leap year. Days without mail stay in the list with
        // a count of 0.
        QCOMPARE(analytics.daily.size(), 14);
        QCOMPARE(analytics.daily.front().label, u"2024-02-21"_s);
        QCOMPARE(analytics.daily.back(), (AnalyticsBucket{u"2024-03-05"_s, 1}));
        QCOMPARE(analytics.daily[11], (AnalyticsBucket{u"2024-03-03"_s, 1}));
        qint64 dailySum = 0;
        for (const AnalyticsBucket &bucket : analytics.daily)
            dailySum += bucket.count;
        QCOMPARE(dailySum, qint64(2));

        QCOMPARE(analytics.heatmap.size(), MailAnalytics::heatmapSlots);
        QCOMPARE(analytics.heatmap[1 * 24 + 11], qint64(1)); // Tuesday 11:00 UTC
        QCOMPARE(analytics.heatmap[6 * 24 + 12], qint64(1)); // Sunday 12:00 UTC
    }

    // The last week runs from just after 7 days ago up to and including now, the previous one from
    // just after 14 days ago up to and including 7 days ago. An instant on the border between them
    // thus counts once, and a future date counts in neither.
    void weekBoundaries_data()
    {
        QTest::addColumn<QDateTime>("sentAt");
        QTest::addColumn<qint64>("lastWeek");
        QTest::addColumn<qint64>("previousWeek");
        QTest::newRow("exactly 7 days ago") << now.addDays(-7) << qint64(0) << qint64(1);
        QTest::newRow("6 days 23 hours ago") << now.addSecs(-(6 * 24 + 23) * 3600) << qint64(1) << qint64(0);
        QTest::newRow("13 days 23 hours ago") << now.addSecs(-(13 * 24 + 23) * 3600) << qint64(0) << qint64(1);
        QTest::newRow("14 days ago") << now.addDays(-14) << qint64(0) << qint64(0);
        QTest::newRow("one hour in the future") << now.addSecs(3600) << qint64(0) << qint64(0);
        QTest::newRow("now") << now << qint64(1) << qint64(0);
    }
    void weekBoundaries()
    {
        QFETCH(QDateTime, sentAt);
        QFETCH(qint64, lastWeek);
        QFETCH(qint64, previousWeek);
        const MailAnalytics analytics = analyticsFromMessages({message(u"a@b"_s, u"primary"_s, true, sentAt)}, now);
        QCOMPARE(analytics.lastWeek, lastWeek);
        QCOMPARE(analytics.previousWeek, previousWeek);
    }

    // Both messages are at most an hour old, but 23:30 belongs to 4 March and 00:29 to 5 March.
    // Only the second counts as today, and the two fall into neighbouring days of the list.
    void todayByUtcDate()
    {
        const QDateTime lateNow(QDate(2024, 3, 5), QTime(0, 30), Qt::UTC);
        const MailAnalytics analytics = analyticsFromMessages(
            {message(u"a@b"_s, u"primary"_s, true, lateNow.addSecs(-3600)),
             message(u"a@b"_s, u"primary"_s, true, lateNow.addSecs(-60))},
            lateNow);
        QCOMPARE(analytics.today, qint64(1));
        QCOMPARE(analytics.daily[12].count, qint64(1));
        QCOMPARE(analytics.daily[13].count, qint64(1));
    }

    void sendersAreCutToSix()
    {
        QList<MessageListItem> messages;
        // Senders are added from the quietest to the busiest, so an order taken over from the
        // input would fail the checks below. s0 sends 8 messages with 7 unread, s5 sends 3 with 2
        // unread, s6 comes seventh and is cut off, and s7 has nothing unread.
        for (int sender = 7; sender >= 0; --sender) {
            // Sender s sends 8 - s messages; all but the first are unread.
            for (int i = 0; i < 8 - sender; ++i)
                messages.append(message(u"s%1@corp.example"_s.arg(sender), u"primary"_s, i == 0));
        }
        const MailAnalytics analytics = analyticsFromMessages(messages, now);
        QCOMPARE(analytics.topSenders.size(), 6);
        QCOMPARE(analytics.topSenders.front(), (AnalyticsBucket{u"s0@corp.example"_s, 8}));
        QCOMPARE(analytics.topSenders.back(), (AnalyticsBucket{u"s5@corp.example"_s, 3}));
        QCOMPARE(analytics.noisySenders.size(), 6); // 7 senders have unread mail
        QCOMPARE(analytics.noisySenders.front(), (SenderStats{u"s0@corp.example"_s, 8, 7}));
        QCOMPARE(analytics.noisySenders.back(), (SenderStats{u"s5@corp.example"_s, 3, 2}));
        QVERIFY(analytics.heatmap.isEmpty()); // no message has a date
    }

    void localHeatmap_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("localSlot");
        // A message at Monday 00:00 UTC.
        QTest::newRow("UTC+3: Monday 03:00") << 3 * 3600 << 3;
        // Two hours before slot 0 wraps to the end of the week: 6 * 24 + 22 = 166.
        QTest::newRow("UTC-2: Sunday 22:00") << -2 * 3600 << 6 * 24 + 22;
        // Slots are whole hours, so the half hour in the offset is dropped towards zero: +5:30
        // acts as +5, and -5:30 in the next row acts as -5, which gives Sunday 19:00 and not
        // 18:00.
        QTest::newRow("UTC+5:30 counts 5 hours") << 5 * 3600 + 1800 << 5;
        QTest::newRow("UTC-5:30 counts 5 hours back") << -(5 * 3600 + 1800) << 6 * 24 + 19;
        QTest::newRow("UTC") << 0 << 0;
    }
    void localHeatmap()
    {
        QFETCH(int, offset);
        QFETCH(int, localSlot);
        const QDateTime monday(QDate(2024, 3, 4), QTime(0, 0), Qt::UTC);
        const MailAnalytics analytics =
            analyticsFromMessages({message(u"a@b"_s, u"primary"_s, true, monday)}, now);
        QCOMPARE(::localHeatmap(analytics, offset), heatWith(localSlot, 1));
        QCOMPARE(peakSlot(analytics, offset), (HeatSlot{localSlot / 24, localSlot % 24}));
    }

    void peak()
    {
        MailAnalytics analytics;
        QCOMPARE(peakSlot(analytics, 0), std::nullopt);
        analytics.heatmap = QList<qint64>(MailAnalytics::heatmapSlots, 0);
        QCOMPARE(peakSlot(analytics, 0), std::nullopt);
        QCOMPARE(peakLabel(u"en", analytics, 0), std::nullopt);
        analytics.heatmap[30] = 4;
        analytics.heatmap[100] = 4;
        // Slots 30 and 100 tie at 4 and the earlier one wins; 30 = 1 * 24 + 6 is Tuesday 06:00.
        QCOMPARE(peakSlot(analytics, 0), (HeatSlot{1, 6}));
        QCOMPARE(peakLabel(u"en", analytics, 0), u"Peak: Tue, 06:00"_s);
        analytics.heatmap.removeLast();
        QCOMPARE(peakSlot(analytics, 0), std::nullopt); // 167 slots are no heat map
    }

    // The label is the change against the previous week in percent, so 15 after 10 is +50%. A
    // previous week of 0 gives no label, as there is nothing to divide by.
    void weekTrend_data()
    {
        QTest::addColumn<qint64>("lastWeek");
        QTest::addColumn<qint64>("previousWeek");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rise") << qint64(15) << qint64(10) << u"+50%"_s;
        QTest::newRow("fall with a minus sign") << qint64(5) << qint64(10) << u"\u221250%"_s;
        QTest::newRow("flat") << qint64(10) << qint64(10) << u"0%"_s;
        QTest::newRow("no previous week") << qint64(5) << qint64(0) << noCode;
        QTest::newRow("half rounds up") << qint64(9) << qint64(8) << u"+13%"_s;
        // 7 after 8 is -12.5%. Rounding the magnitude gives 13, while rounding halves upwards
        // would give -12 and treat falls unlike rises.
        QTest::newRow("negative half rounds away from zero") << qint64(7) << qint64(8) << u"\u221213%"_s;
        // A fall of 0.25% rounds to 0 and must then lose its sign as well.
        QTest::newRow("small fall rounds to zero") << qint64(399) << qint64(400) << u"0%"_s;
        QTest::newRow("half a percent down rounds away") << qint64(199) << qint64(200) << u"\u22121%"_s;
    }
    void weekTrend()
    {
        QFETCH(qint64, lastWeek);
        QFETCH(qint64, previousWeek);
        QFETCH(QString, expected);
        QCOMPARE(orNone(weekTrendLabel(withWeeks(lastWeek, previousWeek))), expected);
    }

    void insights_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<qint64>("financeCount");
        QTest::addColumn<bool>("withPeak");
        QTest::addColumn<QStringList>("expected");
        // An empty record gives no sentence at all, not even the one about nothing being unread,
        // although a peak is set.
        QTest::newRow("nothing") << qint64(0) << qint64(0) << qint64(0) << true << QStringList{};
        // 9 of 200 is 4.5%, which rounds to 5 and is mentioned; 11 of 250 in the next row is 4.4%,
        // which rounds to 4 and is left out. The primary category is not mentioned although it
        // holds the other 191 messages.
        QTest::newRow("inbox zero, share 4.5% rounds to 5")
            << qint64(200) << qint64(0) << qint64(9) << false
            << QStringList{u"Inbox zero — nothing unread."_s, u"5% of your inbox is finance."_s};
        QTest::newRow("share 4.4% gives none") << qint64(250) << qint64(0) << qint64(11) << false
                                               << QStringList{u"Inbox zero — nothing unread."_s};
        QTest::newRow("unread and a peak from 20 messages")
            << qint64(20) << qint64(3) << qint64(0) << true
            << QStringList{u"Most unread mail is in Finance (3)."_s,
                           u"Most mail arrives on Wed around 09:00 — a good time to check in."_s};
        QTest::newRow("19 messages never give the peak")
            << qint64(19) << qint64(3) << qint64(0) << true
            << QStringList{u"Most unread mail is in Finance (3)."_s};
    }
    void insights()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, unread);
        QFETCH(qint64, financeCount);
        QFETCH(bool, withPeak);
        QFETCH(QStringList, expected);
        MailAnalytics analytics;
        analytics.total = total;
        analytics.unread = unread;
        analytics.categories = {{u"primary"_s, total - financeCount}};
        if (financeCount > 0)
            analytics.categories.append({u"finance"_s, financeCount});
        if (unread > 0)
            analytics.unreadCategories = {{u"finance"_s, unread}};
        if (withPeak)
            analytics.heatmap = heatWith(2 * 24 + 9, 5);
        QCOMPARE(buildInsights(u"en", analytics, 0), expected);
    }

    void insightsWithTrendInRussian()
    {
        MailAnalytics analytics = withWeeks(15, 10);
        analytics.total = 30;
        analytics.unread = 0;
        const QStringList insights = buildInsights(u"ru", analytics, 0);
        // The two sentences are the one for nothing unread and the trend, which comes last.
        // Without categories and a heat map, the share and the peak have nothing to work on. The
        // expected trend is taken from appText, so this checks place and value, not the Russian
        // wording.
        QCOMPARE(insights.size(), 2);
        QCOMPARE(insights.back(), appText(u"ru", u"weekTrend", {{u"value"_s, u"+50%"_s}}));
    }

    void effectiveRecord()
    {
        const QList<MessageListItem> loaded{
            message(u"a@corp.example"_s, u"finance"_s, false, now.addDays(-1)),
            message(u"b@corp.example"_s, u"primary"_s, true, now.addDays(-8)),
            message(u"a@corp.example"_s, u"finance"_s, false, now.addDays(-2))};
        // These numbers are far from anything that three messages could give, so the merged record
        // shows for each field which side it came from.
        MailAnalytics service;
        service.total = 500;
        service.categories = {{u"social"_s, 400}};
        service.topSenders = {{u"c@corp.example"_s, 300}};
        service.daily = {{u"2024-03-05"_s, 9}};
        service.lastWeek = 99;

        // Without a record and without messages there is nothing to answer; with just one of the
        // two, that one is used alone.
        QCOMPARE(effectiveAnalytics(std::nullopt, {}, now), std::nullopt);
        QCOMPARE(effectiveAnalytics(service, {}, now), service);
        QCOMPARE(effectiveAnalytics(std::nullopt, loaded, now), analyticsFromMessages(loaded, now));

        // A service record without a heat map is completed locally.
        const std::optional<MailAnalytics> merged = effectiveAnalytics(service, loaded, now);
        QVERIFY(merged);
        // Total, categories, top senders and days stay with the service. The weeks, unread
        // categories, noisy senders and heat map come from the loaded messages, so lastWeek goes
        // from 99 to 2: mail from one and two days ago counts there, mail from eight days ago in
        // the previous week.
        QCOMPARE(merged->total, qint64(500));
        QCOMPARE(merged->categories, service.categories);
        QCOMPARE(merged->topSenders, service.topSenders);
        QCOMPARE(merged->daily, service.daily);
        QCOMPARE(merged->lastWeek, qint64(2));
        QCOMPARE(merged->previousWeek, qint64(1));
        QCOMPARE(merged->unreadCategories, (QList<AnalyticsBucket>{{u"finance"_s, 2}}));
        QCOMPARE(merged->noisySenders, (QList<SenderStats>{{u"a@corp.example"_s, 2, 2}}));
        QCOMPARE(merged->heatmap.size(), MailAnalytics::heatmapSlots);

        // One with a heat map is shown as it is.
        service.heatmap = heatWith(0, 1);
        QCOMPARE(effectiveAnalytics(service, loaded, now), service);
    }

    void shares()
    {
        MailAnalytics analytics;
        // An empty inbox counts as fully read, and a category has a share of 0 in it; neither may
        // divide by the total of 0.
        QCOMPARE(readSharePercent(analytics), qint64(100));
        QCOMPARE(categorySharePercent({u"primary"_s, 0}, analytics), qint64(0));
        analytics.total = 8;
        analytics.unread = 1;
        QCOMPARE(readSharePercent(analytics), qint64(88)); // 87.5 rounds up
        QCOMPARE(categorySharePercent({u"finance"_s, 3}, analytics), qint64(38)); // 37.5
    }

    void labels()
    {
        QCOMPARE(hourLabel(7), u"07:00"_s);
        QCOMPARE(hourLabel(23), u"23:00"_s);
        QCOMPARE(weekdayNames(u"en").size(), 7);
        QCOMPARE(weekdayNames(u"en").front(), u"Mon"_s);
        QCOMPARE(dayDateLabel(u"2024-03-05"), u"05.03"_s);
        QCOMPARE(dayOfMonthLabel(u"2024-03-05"), u"5"_s);
        QVERIFY(!isWeekendLabel(u"2024-03-08"));
        QVERIFY(isWeekendLabel(u"2024-03-09"));
        // A label that is no ISO date comes back unchanged and does not count as a weekend, so
        // text of another form can be shown as it stands.
        QCOMPARE(dayDateLabel(u"week 10"), u"week 10"_s);
        QCOMPARE(dayOfMonthLabel(u"week 10"), u"week 10"_s);
        QVERIFY(!isWeekendLabel(u"week 10"));
    }
};

QTEST_GUILESS_MAIN(TestMailIntelligence)
#include "test_mail_intelligence.moc"
