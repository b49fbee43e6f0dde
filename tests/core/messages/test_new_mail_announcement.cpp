/*
 * Feeds hand-written pages of mail rows to a NewMailAnnouncement and checks what it reports, then
 * checks the notification text made from such news in English and Russian. Rows are spelled as
 * short strings, which the helpers turn into list items before they go to next(). The order of
 * calls matters: next() both answers and learns, so one look decides what the following look may
 * announce. The tests therefore build a fresh announcement of their own and seed it with a first
 * look wherever a case needs known rows.
 */
#include "core/messages/new_mail_announcement.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A row from "id:sender:minute:flag": the sender's name (mail at
// example.org), the minute after noon it was sent ("-" for no time) and
// "u" for unread, "r" for read.
MessageListItem rowOf(const QString &line)
{
    const QStringList parts = line.split(u':');
    MessageListItem item;
    item.id = parts.value(0);
    const QString sender = parts.value(1);
    item.fromAddress = sender + u" <"_s + sender.toLower() + u"@example.org>"_s;
    item.subject = u"About "_s + item.id;
    // With "-" sentAt keeps its default. A missing minute is not the same thing: the empty text
    // converts to 0 and the row is sent at noon.
    if (parts.value(2) != u"-")
        item.sentAt
            = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC).addSecs(60 * parts.value(2).toInt());
    // Only an exact "r" marks a row read; a missing flag leaves it unread.
    item.isRead = parts.value(3) == u"r";
    return item;
}

// Keeps the given order and repeated lines, since some cases need a page out of time order or with
// the same row twice.
QList<MessageListItem> rowsOf(const QStringList &lines)
{
    QList<MessageListItem> rows;
    for (const QString &line : lines)
        rows.append(rowOf(line));
    return rows;
}

} // namespace

// Lets NewMailNews travel through a QTest data column. The macro specializes a Qt template, so it
// has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(NewMailNews)

class TestNewMailAnnouncement : public QObject
{
    Q_OBJECT

private slots:
    // A first look (unless "firstLook" is empty), then a second whose news is checked.
    void whatALookAnnounces_data()
    {
        // The values streamed into a row must follow the order and types of these columns. The
        // last five describe the expected news and are ignored when count is 0.
        QTest::addColumn<QStringList>("firstLook");
        QTest::addColumn<QStringList>("secondLook");
        QTest::addColumn<bool>("windowActive");
        QTest::addColumn<int>("count"); // 0: nothing announced
        QTest::addColumn<QStringList>("senders");
        QTest::addColumn<int>("moreSenders");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("messageId");

        // The newest known time is minute 10, from Anna's row; the cases below are placed before,
        // at or after it. Bob's row is unread but known, so it must not become news.
        const QStringList known { u"a:Anna:10:r"_s, u"b:Bob:5:u"_s };
        QTest::newRow("the first look after start only learns")
            << QStringList() << QStringList { u"n:Nina:20:u"_s, u"a:Anna:10:u"_s } << false << 0
            << QStringList() << 0 << QString() << QString();
        // With a single new row the news carries its subject; with several rows the subject stays
        // empty.
        QTest::newRow("one new unread row: its sender and subject")
            << known << QStringList { u"n:Nina:20:u"_s, u"a:Anna:10:r"_s, u"b:Bob:5:u"_s } << false << 1
            << QStringList { u"Nina"_s } << 0 << u"About n"_s << u"n"_s;
        QTest::newRow("a new row already read") << known << QStringList { u"n:Nina:20:r"_s, u"a:Anna:10:r"_s }
                                                << false << 0 << QStringList() << 0 << QString() << QString();
        QTest::newRow("a known unread row again")
            << known << QStringList { u"b:Bob:5:u"_s, u"a:Anna:10:u"_s } << false << 0 << QStringList() << 0
            << QString() << QString();
        // Olga's row is unread and its id is unknown, but minute 7 lies before the known minute
        // 10, so it is not news.
        QTest::newRow("a new row older than the newest known")
            << known << QStringList { u"a:Anna:10:r"_s, u"o:Olga:7:u"_s } << false << 0 << QStringList() << 0
            << QString() << QString();
        // The time limit includes its own value: Sam at minute 10 ties with Anna at minute 10 and
        // is still announced. A strict comparison would lose mail sent at the same moment.
        QTest::newRow("as new as the newest known")
            << known << QStringList { u"s:Sam:10:u"_s } << false << 1 << QStringList { u"Sam"_s } << 0
            << u"About s"_s << u"s"_s;
        QTest::newRow("the window is active") << known << QStringList { u"n:Nina:20:u"_s } << true << 0
                                              << QStringList() << 0 << QString() << QString();
        // The rows come as minutes 21, 23, 22, so the order by time cannot come from the page.
        // Carl (23) leads and gives the message id, Nina is named once for her two rows, and the
        // count of 3 is of rows, not senders.
        QTest::newRow("several: the number and distinct senders, newest first")
            << known << QStringList { u"p:Nina:21:u"_s, u"q:Carl:23:u"_s, u"r:Nina:22:u"_s, u"a:Anna:10:r"_s }
            << false << 3 << QStringList { u"Carl"_s, u"Nina"_s } << 0 << QString() << u"q"_s;
        // Six rows come from five senders. Tom (26 and 25), Sven (24) and Rita (23) are named;
        // Quinn and Pia make up the 2 in moreSenders.
        QTest::newRow("senders beyond three are counted")
            << known
            << QStringList { u"p:Pia:21:u"_s, u"q:Quinn:22:u"_s, u"r:Rita:23:u"_s, u"s:Sven:24:u"_s,
                   u"t:Tom:25:u"_s, u"t2:Tom:26:u"_s }
            << false << 6 << QStringList { u"Tom"_s, u"Sven"_s, u"Rita"_s } << 2 << QString() << u"t2"_s;
        // The repeat must not raise the count to 2, which would also turn the news into the form
        // for several rows and drop the subject.
        QTest::newRow("a row twice in the page counts once")
            << known << QStringList { u"n:Nina:20:u"_s, u"n:Nina:20:u"_s } << false << 1
            << QStringList { u"Nina"_s } << 0 << u"About n"_s << u"n"_s;
        // Without a time the row cannot be compared with minute 10, so its unknown id alone makes
        // it news.
        QTest::newRow("a new row without a time") << known << QStringList { u"n:Nina:-:u"_s } << false << 1
                                                  << QStringList { u"Nina"_s } << 0 << u"About n"_s << u"n"_s;
    }
    void whatALookAnnounces()
    {
        QFETCH(QStringList, firstLook);
        QFETCH(QStringList, secondLook);
        QFETCH(bool, windowActive);
        QFETCH(int, count);
        QFETCH(QStringList, senders);
        QFETCH(int, moreSenders);
        QFETCH(QString, subject);
        QFETCH(QString, messageId);

        NewMailAnnouncement announcement;
        // An empty list here means that no first look happens at all, so the second page is the
        // one that seeds the announcement.
        if (!firstLook.isEmpty()) {
            // Unread rows on the first look are never news.
            QVERIFY(!announcement.next(rowsOf(firstLook), false));
            QVERIFY(announcement.seeded());
        }
        const std::optional<NewMailNews> news = announcement.next(rowsOf(secondLook), windowActive);
        // A count of 0 expects no news object, so the test has to leave before the fields are
        // read.
        if (count == 0) {
            QVERIFY(!news);
            return;
        }
        QVERIFY(news);
        QCOMPARE(news->count, count);
        QCOMPARE(news->senders, senders);
        QCOMPARE(news->moreSenders, moreSenders);
        QCOMPARE(news->subject, subject);
        QCOMPARE(news->messageId, messageId);
        // Told once: the same page again is no news.
        QVERIFY(!announcement.next(rowsOf(secondLook), false));
    }

    // The unread count changes with any unread row no look has seen, even one
    // that is not announced.
    void unseenUnreadRows_data()
    {
        QTest::addColumn<QStringList>("firstLook");
        QTest::addColumn<QStringList>("secondLook");
        QTest::addColumn<bool>("unseenUnread");

        const QStringList known { u"a:Anna:10:r"_s, u"b:Bob:5:u"_s };
        // An unseeded announcement answers false even for an unread row, as there is nothing yet
        // to compare it with.
        QTest::newRow("before the first look") << QStringList() << QStringList { u"n:Nina:20:u"_s } << false;
        QTest::newRow("a new unread row")
            << known << QStringList { u"n:Nina:20:u"_s, u"b:Bob:5:u"_s } << true;
        // Here the two questions part: Olga at minute 7 is too old to be announced, yet she still
        // changes the unread count.
        QTest::newRow("an older new unread row") << known << QStringList { u"o:Olga:7:u"_s } << true;
        QTest::newRow("a new row already read") << known << QStringList { u"n:Nina:20:r"_s } << false;
        // Anna's row went from read to unread, but its id is known, so it is not unseen.
        QTest::newRow("known rows, one now unread")
            << known << QStringList { u"a:Anna:10:u"_s, u"b:Bob:5:u"_s } << false;
    }
    void unseenUnreadRows()
    {
        QFETCH(QStringList, firstLook);
        QFETCH(QStringList, secondLook);
        QFETCH(bool, unseenUnread);

        NewMailAnnouncement announcement;
        if (!firstLook.isEmpty())
            announcement.next(rowsOf(firstLook), false);
        // Has to be asked before next() gets the same rows, because next() makes them known.
        QCOMPARE(announcement.bringsUnseenUnread(rowsOf(secondLook)), unseenUnread);
        // Once looked at, the same rows are seen, whether announced or not.
        announcement.next(rowsOf(secondLook), true);
        QVERIFY(!announcement.bringsUnseenUnread(rowsOf(secondLook)));
    }

    // Mail that came while the user looked at the window is not announced later.
    void rowsSeenWhileActiveAreNotAnnouncedLater()
    {
        NewMailAnnouncement announcement;
        announcement.next(rowsOf({ u"a:Anna:10:r"_s }), false);
        // The active window silences Nina's row, but the look still learns it. That is why the
        // next look counts 1 for Mia and not 2.
        QVERIFY(!announcement.next(rowsOf({ u"n:Nina:20:u"_s, u"a:Anna:10:r"_s }), true));
        const std::optional<NewMailNews> news
            = announcement.next(rowsOf({ u"m:Mia:30:u"_s, u"n:Nina:20:u"_s, u"a:Anna:10:r"_s }), false);
        QVERIFY(news);
        QCOMPARE(news->count, 1);
        QCOMPARE(news->messageId, u"m"_s);

        // After a reset the next look only learns again, so Zoe is not announced although minute
        // 40 is newer than anything before.
        announcement.reset();
        QVERIFY(!announcement.seeded());
        QVERIFY(!announcement.next(rowsOf({ u"z:Zoe:40:u"_s }), false));
    }

    void notificationTexts_data()
    {
        QTest::addColumn<QString>("language");
        // The news values below are filled by position: count, senders, moreSenders, subject,
        // messageId. Reordering the struct's fields would break these rows.
        QTest::addColumn<NewMailNews>("news");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::newRow("one") << u"en"_s << NewMailNews { 1, { u"Nina"_s }, 0, u"Lunch?"_s, u"n"_s }
                             << u"Nina"_s << u"Lunch?"_s;
        // A subject of blanks only counts as no subject.
        QTest::newRow("one without a subject")
            << u"en"_s << NewMailNews { 1, { u"Nina"_s }, 0, u"  "_s, u"n"_s } << u"Nina"_s
            << u"(no subject)"_s;
        QTest::newRow("several") << u"en"_s << NewMailNews { 3, { u"Carl"_s, u"Nina"_s }, 0, {}, u"q"_s }
                                 << u"3 new messages"_s << u"Carl, Nina"_s;
        // Names are joined with commas, so a name holding one would read as two people without its
        // quotes. Bob needs none.
        QTest::newRow("a name with a comma is quoted")
            << u"en"_s << NewMailNews { 2, { u"Smith, Anna"_s, u"Bob"_s }, 0, {}, u"q"_s }
            << u"2 new messages"_s << u"\u201CSmith, Anna\u201D, Bob"_s;
        QTest::newRow("quoted the language's way")
            << u"ru"_s << NewMailNews { 2, { u"Петров, Иван"_s, u"Dkim"_s }, 0, {}, u"q"_s }
            << u"2 новых письма"_s << u"\u00ABПетров, Иван\u00BB, Dkim"_s;
        QTest::newRow("more senders")
            << u"en"_s << NewMailNews { 6, { u"Tom"_s, u"Sven"_s, u"Rita"_s }, 2, {}, u"t"_s }
            << u"6 new messages"_s << u"Tom, Sven, Rita and 2 more"_s;
        // Russian has different plural forms for 2 and 5; the earlier Russian case covers the
        // first. One sender with five messages still gets the form for several.
        QTest::newRow("Russian plural")
            << u"ru"_s << NewMailNews { 5, { u"Tom"_s }, 0, {}, u"t"_s } << u"5 новых писем"_s << u"Tom"_s;
        // The text must come through neither stripped nor escaped.
        QTest::newRow("markup stays text")
            << u"en"_s << NewMailNews { 1, { u"<b>Eve</b>"_s }, 0, u"<a href=x>hi</a>"_s, u"e"_s }
            << u"<b>Eve</b>"_s << u"<a href=x>hi</a>"_s;
    }
    void notificationTexts()
    {
        QFETCH(QString, language);
        QFETCH(NewMailNews, news);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        const NewMailNotificationText text = NewMailNotificationText::of(news, language);
        QCOMPARE(text.summary, summary);
        QCOMPARE(text.body, body);
    }
};

QTEST_GUILESS_MAIN(TestNewMailAnnouncement)
#include "test_new_mail_announcement.moc"
