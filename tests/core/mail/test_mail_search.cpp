/*
 * Checks how a typed mail query is cut into terms, turned into parsed terms and matched against a
 * message. Most checks are tables: a slot ending in _data fills rows, and the slot with the same
 * name without the suffix runs once per row. The matching tables send each query through more than
 * one form of the matcher and expect one answer from them. The cutting checks look at the raw term
 * texts, first on chosen examples and then on generated strings compared with a regular
 * expression. No state is shared between slots, since each builds its own item.
 */
#include "core/mail/mail_search.h"
#include "support/string_sets.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// From "John Smith <john@corp.example>", unread, no attachments.
MessageListItem johnUnread()
{
    MessageListItem item;
    item.id = u"m1"_s;
    // Name and address share one string, and the rows rely on its exact shape: "john smith" is
    // found in it, while "smith john" is not, because " <" stands between the two words.
    item.fromAddress = u"John Smith <john@corp.example>"_s;
    item.subject = u"Invoice 42 for March"_s;
    item.snippet = u"Please find the invoice attached"_s;
    item.isRead = false;
    item.accountEmail = u"me@ondrel.example"_s;
    item.hasAttachments = false;
    return item;
}

} // namespace

class TestMailSearch : public QObject
{
    Q_OBJECT

private slots:
    // The rows are tied to the values in johnUnread(), so changing a word there can turn an
    // expected result around.
    void matches_data()
    {
        // Column names and types must match the QFETCH lines of matches(), or the fetch fails at
        // run time.
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("expected");
        QTest::newRow("quoted sender phrase and unread") << u"from:\"john smith\" is:unread"_s << true;
        QTest::newRow("quoted sender phrase and read") << u"from:\"john smith\" is:read"_s << false;
        // FROM: is not a lower-case prefix, so the phrase is cut at its blank:
        // "from:john" (a sender test after lower-casing) and "smith".
        QTest::newRow("upper-case prefix splits the phrase") << u"FROM:\"john smith\""_s << true;
        QTest::newRow("phrase not in the sender") << u"from:\"smith john\""_s << false;
        // An unknown value after has: makes the whole term ordinary text, so "has:pdf" itself is
        // looked for and is not in the message.
        QTest::newRow("has:pdf is plain text") << u"has:pdf"_s << false;
        QTest::newRow("empty field value constrains nothing") << u"from:"_s << true;
        QTest::newRow("empty query") << QString() << true;
        QTest::newRow("blank query, no-break space included") << u" \u00A0\t"_s << true;
        QTest::newRow("subject field") << u"subject:invoice"_s << true;
        // "attached" occurs in the snippet alone, so a true result here would mean the field test
        // reads too much.
        QTest::newRow("subject field does not look at the snippet") << u"subject:attached"_s << false;
        QTest::newRow("account field") << u"account:ondrel"_s << true;
        QTest::newRow("has:attachment needs attachments") << u"has:attachment"_s << false;
        QTest::newRow("unknown is-value is plain text") << u"is:starred"_s << false;
        QTest::newRow("plain term in the snippet") << u"ATTACHED"_s << true;
        // "invoice" and "march" are both in the subject; the missing "april" alone makes the
        // result false.
        QTest::newRow("every term must hold") << u"invoice march april"_s << false;
        // The message has "Invoice" but no "invoice:", so a literal search would fail; the row is
        // true because the empty value drops the term.
        QTest::newRow("unknown field with an empty value constrains nothing") << u"invoice:"_s << true;
        QTest::newRow("colon first: no field") << u":john"_s << false;
        // Plain phrases may run over a field boundary: the sender ends in "example>" and the
        // subject starts with "Invoice", joined by one blank.
        QTest::newRow("phrase across sender and subject") << u"\"example> invoice\""_s << true;
        QTest::newRow("phrase across subject and snippet") << u"\"march please\""_s << true;
        // "john" is in the sender, yet the result is false because the term is searched whole, as
        // "to:john".
        QTest::newRow("unknown field is plain text") << u"to:john"_s << false;
        QTest::newRow("quotes removed from plain terms") << u"in\"voice"_s << true;
        QTest::newRow("unclosed quote") << u"\"john"_s << true;
    }
    void matches()
    {
        QFETCH(QString, query);
        QFETCH(bool, expected);
        // The query goes in as text, then parsed, then parsed with prepared item texts. The three
        // forms must agree, so a change to one of them shows up here.
        QCOMPARE(matchesMailSearch(johnUnread(), query), expected);
        QCOMPARE(matchesMailSearch(johnUnread(), parseMailSearchQuery(query)), expected);
        const MessageListItem item = johnUnread();
        QCOMPARE(matchesMailSearch(item, mailSearchTexts(item), parseMailSearchQuery(query)), expected);
    }

    void fieldsOfOtherItems_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("expected");
        QTest::newRow("has:attachments") << u"has:attachments"_s << true;
        QTest::newRow("is:read") << u"is:read"_s << true;
        // The item in fieldsOfOtherItems() never sets accountEmail, and an account term with a
        // value must then fail rather than be ignored.
        QTest::newRow("account field without an account") << u"account:me"_s << false;
        QTest::newRow("plain term does not see a missing account") << u"ondrel"_s << false;
        // Default lower-casing: the final sigma of the text and the query meet.
        QTest::newRow("Greek final sigma") << u"ΟΔΟΣ"_s << true;
        QTest::newRow("Cyrillic upper-case query") << u"subject:СЧЁТ"_s << true;
        // Lower-casing, not case folding: "ſ" stays apart from "s".
        QTest::newRow("long s is not s") << u"ſchein"_s << false;
        // The phrase crosses from "example>" into the subject, and its upper-case "СЧЁТ" must meet
        // "Счёт" there.
        QTest::newRow("phrase across sender and Cyrillic subject") << u"\"example> СЧЁТ за\""_s << true;
        QTest::newRow("phrase across subject and snippet, final sigma") << u"\"март σχεδος\""_s << true;
    }
    void fieldsOfOtherItems()
    {
        QFETCH(QString, query);
        QFETCH(bool, expected);
        MessageListItem item;
        item.id = u"m2"_s;
        item.fromAddress = u"Οδος <odos@corp.example>"_s;
        item.subject = u"Счёт за март"_s;
        item.snippet = u"ΣΧΕΔΟΣ Schein"_s;
        item.isRead = true;
        item.hasAttachments = true;
        QCOMPARE(matchesMailSearch(item, query), expected);
        QCOMPARE(matchesMailSearch(item, mailSearchTexts(item), parseMailSearchQuery(query)), expected);
    }

    // Expected terms keep their quotes and letter case, because cutting comes before any
    // lower-casing or removal of quotes.
    void terms_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("terms");
        QTest::newRow("prefix with a phrase") << u"  from:\"john smith\" is:unread "_s
                                              << QStringList{u"from:\"john smith\""_s, u"is:unread"_s};
        QTest::newRow("upper-case prefix") << u"FROM:\"john smith\""_s
                                           << QStringList{u"FROM:\"john"_s, u"smith\""_s};
        // A closing quote ends the term even with no blank after it, so "c" becomes a term of its
        // own.
        QTest::newRow("phrase continues after the quote") << u"\"a b\"c"_s << QStringList{u"\"a b\""_s, u"c"_s};
        QTest::newRow("empty quotes are a plain run") << u"\"\" x"_s << QStringList{u"\"\""_s, u"x"_s};
        QTest::newRow("prefix then empty quotes") << u"from:\"\""_s << QStringList{u"from:\"\""_s};
        QTest::newRow("no-break space separates") << u"a\u00A0b"_s << QStringList{u"a"_s, u"b"_s};
    }
    void terms()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, terms);
        QStringList actual;
        // The terms are read as string views and copied to QString, so that the list can be
        // compared with the expected QStringList.
        for (const QStringView term : mailSearchTermTexts(query))
            actual.append(term.toString());
        QCOMPARE(actual, terms);
    }

    // The one-pass cut agrees with the term pattern on every short query
    // over the characters that matter.
    void termsAgreeWithPattern()
    {
        const QRegularExpression pattern(mailSearchTermPattern());
        // An invalid pattern would give no matches at all, so this stops early and prints the
        // pattern error instead of a confusing term mismatch.
        QVERIFY2(pattern.isValid(), qPrintable(pattern.errorString()));
        // The set mixes lower-case letters, an upper-case one, the colon, the quote and two kinds
        // of blank. Seven characters already give 117,649 strings of length six, and each further
        // length multiplies that by seven.
        const QStringList alphabet{u"a"_s, u":"_s, u"\""_s, u" "_s, u"B"_s, u"\u2003"_s, u"x"_s};
        for (const QString &query : allStrings(alphabet, 6)) {
            QStringList expected;
            // The pattern gets the trimmed query, while mailSearchTermTexts() gets it untrimmed
            // and has to deal with outer blanks itself.
            QRegularExpressionMatchIterator matches = pattern.globalMatch(query.trimmed());
            // Qt's trimmed() knows the same blanks for this alphabet.
            while (matches.hasNext())
                expected.append(matches.next().captured(0));
            QStringList actual;
            for (const QStringView term : mailSearchTermTexts(query))
                actual.append(term.toString());
            QCOMPARE(actual, expected);
        }
    }

    void parsedTerms()
    {
        // The upper-case prefix lets the phrase break at its blank, giving a From term "john" and
        // a Text term "smith". "subject:" has no value and leaves no term, while "x:y" has an
        // unknown field and stays whole.
        const MailSearchQuery query = parseMailSearchQuery(u"FROM:\"John Smith\" has:Attachments subject: x:y");
        const QList<MailSearchTerm> expected{
            {MailSearchTerm::Kind::From, u"john"_s},
            {MailSearchTerm::Kind::Text, u"smith"_s},
            {MailSearchTerm::Kind::HasAttachments, u"attachments"_s},
            {MailSearchTerm::Kind::Text, u"x:y"_s},
        };
        QCOMPARE(query.terms, expected);
    }

    // The text form reuses the last query: changing it must take effect.
    void changingQueries()
    {
        const MessageListItem item = johnUnread();
        // The same item is asked each time, so only the query can change the answer. Returning to
        // "john" after "mary" also shows that a failed search leaves nothing behind.
        QVERIFY(matchesMailSearch(item, u"john"));
        QVERIFY(!matchesMailSearch(item, u"mary"));
        QVERIFY(matchesMailSearch(item, u"john"));
        QVERIFY(matchesMailSearch(item, u""));
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included below, after
// the class is complete.
QTEST_GUILESS_MAIN(TestMailSearch)
#include "test_mail_search.moc"
