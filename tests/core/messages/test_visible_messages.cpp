/*
 * Checks how visibleMessages() turns loaded rows into the list shown: it filters by category,
 * mailbox, unread state, mentions and search, then sorts. The search comes in two forms, a matcher
 * that is given the row and its query, and one that is given only the row's place in the loaded
 * list. The place form can also take sort texts the caller has kept, and must then give the same
 * order as without them. Lists are compared by id, so a failure shows both which rows were kept
 * and how they were ordered.
 */
#include "core/messages/visible_messages.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

MessageListItem item(const QString &id, const QString &category, bool read, bool attachments, const QString &account,
                     std::optional<qint64> minute, const QString &from = u"x@example.org"_s,
                     const QString &subject = u"hello"_s)
{
    MessageListItem result;
    result.id = id;
    result.category = category;
    result.isRead = read;
    result.hasAttachments = attachments;
    // An empty account leaves both the id and the address unset, which makes a row whose mailbox
    // is unknown.
    if (!account.isEmpty()) {
        result.accountId = account;
        result.accountEmail = account + u"@example.org"_s;
    }
    // Minutes count from the epoch; only their order matters to the tests.
    if (minute)
        result.sentAt = QDateTime::fromSecsSinceEpoch(*minute * 60, Qt::UTC);
    result.fromAddress = from;
    result.subject = subject;
    return result;
}

// The fixture: five rows over two mailboxes, one undated.
QList<MessageListItem> rows()
{
    // By time the rows run 2 (50), 5 (40), 1 (30), 4 (10), with 3 undated. Row 5 has no mailbox.
    // The expected lists below depend on these values, so a changed row may move several of them.
    return {
        item(u"1"_s, u"finance"_s, false, true, u"anna"_s, 30, u"Zed <z@example.org>"_s, u"Invoice"_s),
        item(u"2"_s, u"primary"_s, true, false, u"bob"_s, 50, u"amy@example.org"_s, u"hi @anna, see this"_s),
        item(u"3"_s, u"social"_s, false, false, u"anna"_s, std::nullopt, u"Bea <b@example.org>"_s, u"party"_s),
        item(u"4"_s, u"primary"_s, true, true, u"bob"_s, 10, u"carl@example.org"_s, u"for bob@example.org"_s),
        item(u"5"_s, u"finance"_s, true, false, QString(), 40, u"dan@example.org"_s, u"@anna@example.org"_s),
    };
}

QStringList ids(const QList<MessageListItem> &items)
{
    QStringList result;
    for (const auto &i : items)
        result.append(i.id);
    return result;
}

// Searches the subject only and ignores case, so "INVOICE" finds "Invoice". An empty query keeps
// the row, which the cases without a search rely on.
bool containsQuery(const MessageListItem &row, const QString &query)
{
    return query.isEmpty() || row.subject.contains(query, Qt::CaseInsensitive);
}

} // namespace

class TestVisibleMessages : public QObject
{
    Q_OBJECT

private slots:
    void filtersAndSorts_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("accountFilter");
        QTest::addColumn<bool>("unified");
        QTest::addColumn<bool>("unreadOnly");
        QTest::addColumn<bool>("mentionsOnly");
        QTest::addColumn<QString>("query");
        // The sort order travels as an int and is cast back to MailSort in the test, so the enum
        // needs no registration as a meta type.
        QTest::addColumn<int>("sort");
        QTest::addColumn<QStringList>("expected");
        const int newest = int(MailSort::Newest), oldest = int(MailSort::Oldest), sender = int(MailSort::Sender),
                  subject = int(MailSort::Subject);
        QTest::newRow("everything, newest first, undated last")
            << u"all"_s << QString() << true << false << false << QString() << newest
            << QStringList{u"2"_s, u"5"_s, u"1"_s, u"4"_s, u"3"_s};
        // The exact reverse of newest first: a missing date counts as earlier than any date.
        QTest::newRow("oldest first, undated first")
            << u"all"_s << QString() << true << false << false << QString() << oldest
            << QStringList{u"3"_s, u"4"_s, u"1"_s, u"5"_s, u"2"_s};
        // No row has a category of this name; the value selects rows by hasAttachments instead,
        // across finance (1) and primary (4).
        QTest::newRow("attachments is a filter, not a category")
            << u"attachments"_s << QString() << true << false << false << QString() << newest
            << QStringList{u"1"_s, u"4"_s};
        QTest::newRow("category") << u"finance"_s << QString() << true << false << false << QString() << newest
                                  << QStringList{u"5"_s, u"1"_s};
        // Row 5, which has no mailbox, is dropped along with anna's rows.
        QTest::newRow("account filter in the unified inbox")
            << u"all"_s << u"bob"_s << true << false << false << QString() << newest << QStringList{u"2"_s, u"4"_s};
        // With unified off the mailbox filter has no effect: anna's rows and row 5 stay although
        // "bob" is set.
        QTest::newRow("account filter ignored in a folder")
            << u"all"_s << u"bob"_s << false << false << false << QString() << oldest
            << QStringList{u"3"_s, u"4"_s, u"1"_s, u"5"_s, u"2"_s};
        QTest::newRow("unread") << u"all"_s << QString() << true << true << false << QString() << newest
                                << QStringList{u"1"_s, u"3"_s};
        // 2 mentions @anna but belongs to bob; 4 names bob's whole address; 5 has no mailbox.
        QTest::newRow("mentions") << u"all"_s << QString() << true << false << true << QString() << newest
                                  << QStringList{u"4"_s};
        QTest::newRow("search") << u"all"_s << QString() << true << false << false << u"INVOICE"_s << newest
                                << QStringList{u"1"_s};
        // The keys start "amy", "bea", "carl", "dan", "zed". Without lower-casing, the capitals in
        // "Bea" and "Zed" would put rows 3 and 1 ahead of 2.
        QTest::newRow("by sender: the whole address text, lower case")
            << u"all"_s << QString() << true << false << false << QString() << sender
            << QStringList{u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"1"_s};
        // "@" sorts before letters, so row 5 leads; then come "for", "hi", "invoice" and "party".
        QTest::newRow("by subject") << u"all"_s << QString() << true << false << false << QString() << subject
                                    << QStringList{u"5"_s, u"4"_s, u"2"_s, u"1"_s, u"3"_s};
    }
    void filtersAndSorts()
    {
        QFETCH(QString, category);
        QFETCH(QString, accountFilter);
        QFETCH(bool, unified);
        QFETCH(bool, unreadOnly);
        QFETCH(bool, mentionsOnly);
        QFETCH(QString, query);
        QFETCH(int, sort);
        QFETCH(QStringList, expected);
        MailListFilter filter;
        filter.category = category;
        filter.accountFilter = accountFilter;
        filter.unified = unified;
        filter.unreadOnly = unreadOnly;
        filter.mentionsOnly = mentionsOnly;
        filter.query = query;
        filter.sort = MailSort(sort);
        QCOMPARE(ids(visibleMessages(rows(), filter, containsQuery)), expected);
    }

    // Sixty rows in three tie groups per order (enough for the sort to
    // shuffle equal rows if it could): equal rows keep their load order.
    void tiesKeepLoadOrder_data()
    {
        QTest::addColumn<int>("sort");
        QTest::addColumn<QList<int>>("groups"); // group of each key, in the order the sort puts them
        // Group 2 is sent at minute 20, group 1 at minute 10, and group 0 has no date and goes
        // last.
        QTest::newRow("newest") << int(MailSort::Newest) << QList<int>{2, 1, 0};
        QTest::newRow("oldest, undated first") << int(MailSort::Oldest) << QList<int>{0, 1, 2};
        QTest::newRow("sender, case ignored") << int(MailSort::Sender) << QList<int>{0, 1, 2};
        QTest::newRow("subject, case ignored") << int(MailSort::Subject) << QList<int>{0, 1, 2};
    }
    void tiesKeepLoadOrder()
    {
        QFETCH(int, sort);
        QFETCH(QList<int>, groups);
        const QStringList senders{u"amy@example.org"_s, u"Bob@example.org"_s, u"carl@example.org"_s};
        const QStringList subjects{u"Alpha"_s, u"beta"_s, u"Gamma"_s};
        QList<MessageListItem> messages;
        // One list of ids per group, filled in load order; joined in the order of the sorted
        // groups, they give the whole expected result.
        QList<QStringList> expectedByGroup(3);
        for (int i = 0; i < 60; ++i) {
            // Gives 0, 1, 2, 0, 1, 2 and so on, so each group gets 20 rows, spread over the load
            // order rather than already side by side.
            const int group = (i * 7) % 3;
            // Group 0 is undated; case differs within a group's texts.
            std::optional<qint64> minute;
            if (group != 0)
                minute.emplace(group * 10);
            QString from = senders[group];
            QString subject = subjects[group];
            if (i % 2) {
                from = from.toUpper();
                subject = subject.toLower();
            }
            messages.append(item(QString::number(i), u"primary"_s, false, false, u"anna"_s, minute, from, subject));
            expectedByGroup[group].append(QString::number(i));
        }
        QStringList expected;
        for (const int group : std::as_const(groups))
            expected += expectedByGroup[group];
        MailListFilter filter;
        filter.sort = MailSort(sort);
        // A matcher left empty drops nothing: the expected list holds all 60 rows.
        QCOMPARE(ids(visibleMessages(messages, filter, MailSearchMatcher())), expected);
    }

    // Sort texts kept by the caller give the order the matcher-only form
    // gives: texts past the packed units, shorter texts, a zero code unit,
    // letters whose lower case is longer, and equal texts (load order).
    void keptSortTextsKeepTheOrder_data()
    {
        QTest::addColumn<int>("sort");
        QTest::addColumn<QStringList>("texts"); // row i has id i
        QTest::addColumn<QStringList>("expected");
        const QString zero = u"ab"_s + QChar(u'\0') + u"c"_s;
        // Rows 1 and 3 are both "alpha", rows 0 and 2 both "beta"; within each pair the lower id
        // was loaded first.
        QTest::newRow("case ignored, ties in load order")
            << int(MailSort::Subject) << QStringList{u"beta"_s, u"Alpha"_s, u"BETA"_s, u"alpha"_s}
            << QStringList{u"1"_s, u"3"_s, u"0"_s, u"2"_s};
        // The texts share their first sixteen units, so only a comparison of the rest can order
        // them. A text that is the start of another goes first: "... cod", then "... is 1", then
        // "... is 10". "... is 9" comes last because characters are compared, not numbers.
        QTest::newRow("past sixteen units")
            << int(MailSort::Subject)
            << QStringList{u"Your verification code is 9"_s, u"your verification code is 10"_s,
                           u"Your verification code is 1"_s, u"Your verification cod"_s}
            << QStringList{u"3"_s, u"2"_s, u"1"_s, u"0"_s};
        // "ab", zero, "c" must sort after "ab" and "AB": a zero unit inside a text is not the same
        // as the text's end.
        QTest::newRow("prefix first, zero unit")
            << int(MailSort::Sender) << QStringList{zero, u"ab"_s, u"a"_s, u"AB"_s}
            << QStringList{u"2"_s, u"1"_s, u"3"_s, u"0"_s};
        // The order is that of code units, not of a language. "İ" lowers to "i" plus a combining
        // dot, which sorts after the "p" of "ipek" but still before "zed". "ü" and the Cyrillic
        // letter follow "z", and the last text, beginning with a surrogate pair, ends the list.
        QTest::newRow("non-Latin and longer lower case")
            << int(MailSort::Sender)
            << QStringList{u"Ünal"_s, u"İpek"_s, u"ipek"_s, u"Счёт"_s, u"zed"_s, u"\U0001D400x"_s}
            << QStringList{u"2"_s, u"1"_s, u"4"_s, u"0"_s, u"3"_s, u"5"_s};
    }
    void keptSortTextsKeepTheOrder()
    {
        QFETCH(int, sort);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, expected);
        QList<MessageListItem> messages;
        // Each text serves as both sender and subject, so the texts kept from the subject below
        // also fit the cases that sort by sender. The shared minute keeps time from deciding
        // anything.
        for (qsizetype i = 0; i < texts.size(); ++i)
            messages.append(item(QString::number(i), u"primary"_s, false, false, u"anna"_s, 10, texts[i], texts[i]));
        std::vector<MailSortText> kept;
        for (const MessageListItem &row : std::as_const(messages))
            kept.push_back(mailSortText(row.subject));
        QList<qsizetype> asked;
        // The written return type matters: without it the lambda would return a copy, and the
        // reference handed on would point to a temporary. The vector must also stay unchanged
        // while the sort runs, as a reallocation would move the texts.
        const MailSortTextOf sortTextOf = [&](qsizetype row) -> const MailSortText & {
            asked.append(row);
            return kept[size_t(row)];
        };
        MailListFilter filter;
        filter.sort = MailSort(sort);
        // The form without kept texts sets the reference; the next call must match it.
        QCOMPARE(ids(visibleMessages(messages, filter, MailSearchMatcher())), expected);
        QCOMPARE(ids(visibleMessages(messages, filter, MailRowMatcher(), sortTextOf)), expected);
        // As many requests as rows: a text is fetched once per row, not again for each comparison
        // of the sort.
        QCOMPARE(asked.size(), texts.size());
        // Rows the search drops are not asked about.
        asked.clear();
        // Ids were given out by place, so testing the place here and the id below picks the same
        // rows.
        const auto evenRows = [](qsizetype row) { return row % 2 == 0; };
        QStringList evenExpected;
        for (const QString &id : std::as_const(expected)) {
            if (id.toInt() % 2 == 0)
                evenExpected.append(id);
        }
        QCOMPARE(ids(visibleMessages(messages, filter, MailRowMatcher(evenRows), sortTextOf)), evenExpected);
        // The sort must not ask for texts of rows that the matcher has already dropped.
        for (const qsizetype row : std::as_const(asked))
            QVERIFY(row % 2 == 0);
    }

    // The row form of the matcher is told each row's place in the list.
    void rowMatcherSeesPlaces()
    {
        const QList<MessageListItem> messages = rows();
        MailListFilter filter;
        filter.sort = MailSort::Oldest;
        QList<qsizetype> asked;
        const auto odd = [&](qsizetype row) {
            asked.append(row);
            return row % 2 == 1;
        };
        // Places 1 and 3 hold ids 2 and 4; oldest first then puts 4 (minute 10) ahead of 2 (minute
        // 50).
        QCOMPARE(ids(visibleMessages(messages, filter, MailRowMatcher(odd))), QStringList({u"4"_s, u"2"_s}));
        // The matcher is asked in load order, once per row, whatever the sort.
        QCOMPARE(asked, QList<qsizetype>({0, 1, 2, 3, 4}));
        filter.category = u"finance"_s; // filtered rows are not asked about
        asked.clear();
        QCOMPARE(ids(visibleMessages(messages, filter, MailRowMatcher(odd))), QStringList());
        // The finance rows stand at 0 and 4. These are places in the full list, not in the
        // filtered one, which would give 0 and 1; both are even, so nothing is left.
        QCOMPARE(asked, QList<qsizetype>({0, 4}));
    }

    void mentions_data()
    {
        QTest::addColumn<QString>("mailbox"); // "" = unknown
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("expected");
        QTest::newRow("whole address") << u"Me@Example.org"_s << u"cc me@example.org"_s << true;
        // The part before the "@" of the mailbox is enough when an at sign precedes it, in any
        // case and with punctuation after it.
        QTest::newRow("at sign and local part") << u"me@example.org"_s << u"thanks @ME!"_s << true;
        QTest::newRow("local part without at sign") << u"me@example.org"_s << u"welcome me"_s << false;
        QTest::newRow("unknown mailbox") << QString() << u"@me"_s << false;
    }
    void mentions()
    {
        QFETCH(QString, mailbox);
        QFETCH(QString, subject);
        QFETCH(bool, expected);
        MessageListItem row;
        // An empty column leaves accountEmail unset instead of setting it to an empty address, as
        // for a row whose mailbox is not known.
        if (!mailbox.isEmpty())
            row.accountEmail = mailbox;
        row.subject = subject;
        QCOMPARE(mentionsOwnMailbox(row), expected);
    }
};

QTEST_GUILESS_MAIN(TestVisibleMessages)
#include "test_visible_messages.moc"
