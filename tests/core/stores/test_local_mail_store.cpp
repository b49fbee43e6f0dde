/*
 * Checks LocalMailStore, the SQLite store of list rows kept per user, through its public calls and
 * through files written or damaged with raw SQLite and QFile. Each test gets a fresh temporary
 * folder from init, and openStore opens a user's store inside it. The tests put rows built by
 * row() and read them back by scope, by search and after reopening. Those on older schemas or
 * damaged files first prepare mail.sqlite at the path the store will use, close it, and only then
 * open the store, so that opening has to upgrade or replace the file.
 */
#include "core/stores/local_mail_store.h"

#include "core/mail/mail_search.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// A larger minutesAgo makes an older row: times count back from a fixed noon, so 10 gives 11:50
// UTC, the same in every run. Even values also set hasAttachments.
MessageListItem row(const QString &id, qint64 minutesAgo, bool read = false)
{
    MessageListItem item;
    item.id = id;
    item.fromAddress = u"Анна <anna@example.org>"_s;
    item.subject = u"Subject "_s + id;
    // Quotes, a semicolon and a comment mark would break an SQL statement that had this text
    // pasted into it.
    item.snippet = u"Snippet with 'quotes' and ; -- "_s + id;
    item.isRead = read;
    item.sentAt = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC).addSecs(-60 * minutesAgo);
    item.accountId = u"acc-1"_s;
    item.accountEmail = u"me@example.org"_s;
    item.hasAttachments = minutesAgo % 2 == 0;
    item.category = u"finance"_s;
    return item;
}

QStringList ids(const QList<MessageListItem> &rows)
{
    QStringList result;
    for (const MessageListItem &item : rows)
        result.append(item.id);
    return result;
}

// Sets the schema number in the file's header and leaves the tables as they are. A failed QCOMPARE
// returns from this helper only, not from the calling test.
void setUserVersion(const QString &path, int version)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const QByteArray sql = "PRAGMA user_version = " + QByteArray::number(version);
    QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Writes a store as the previous schema left it: its rows, and a search
// index that kept where in each line every run of three characters lies.
void writePreviousSchemaStore(const QString &path, const QList<MessageListItem> &rows)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // The index takes its content from list_rows and keeps no copy of the text, so the triggers
    // must hand it the old text to remove an entry. They are created before any row is inserted,
    // so list_rows_added fills the index during the inserts below.
    const char *previousSchema
        = "CREATE TABLE list_rows (row INTEGER PRIMARY KEY, scope TEXT NOT NULL, id TEXT NOT NULL,"
          " from_address TEXT NOT NULL, subject TEXT NOT NULL, snippet TEXT NOT NULL,"
          " is_read INTEGER NOT NULL, sent_at INTEGER, account_id TEXT, account_email TEXT,"
          " has_attachments INTEGER NOT NULL, category TEXT NOT NULL, search_text TEXT NOT NULL,"
          " UNIQUE (scope, id));"
          "CREATE INDEX list_rows_by_time ON list_rows (scope, sent_at DESC);"
          "CREATE INDEX list_rows_by_id ON list_rows (id);"
          "CREATE INDEX list_rows_unread ON list_rows (scope, is_read, category, has_attachments);"
          "CREATE VIRTUAL TABLE list_search USING fts5("
          " search_text, content = 'list_rows', content_rowid = 'row', tokenize = 'trigram');"
          "CREATE TRIGGER list_rows_added AFTER INSERT ON list_rows BEGIN"
          " INSERT INTO list_search (rowid, search_text) VALUES (new.row, new.search_text); END;"
          "CREATE TRIGGER list_rows_removed AFTER DELETE ON list_rows BEGIN"
          " INSERT INTO list_search (list_search, rowid, search_text)"
          " VALUES ('delete', old.row, old.search_text); END;"
          "CREATE TRIGGER list_rows_retexted AFTER UPDATE OF search_text ON list_rows"
          " WHEN old.search_text IS NOT new.search_text BEGIN"
          " INSERT INTO list_search (list_search, rowid, search_text)"
          " VALUES ('delete', old.row, old.search_text);"
          " INSERT INTO list_search (rowid, search_text) VALUES (new.row, new.search_text); END;"
          "CREATE TABLE fill_state (scope TEXT PRIMARY KEY, cursor TEXT, oldest INTEGER);"
          "CREATE TABLE kept (kind TEXT NOT NULL, key TEXT NOT NULL, json TEXT NOT NULL,"
          " PRIMARY KEY (kind, key)) WITHOUT ROWID;"
          "PRAGMA user_version = 2;";
    QCOMPARE(sqlite3_exec(db, previousSchema, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt *insert = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db,
                 "INSERT INTO list_rows (scope, id, from_address, subject, snippet, is_read, sent_at,"
                 " account_id, account_email, has_attachments, category, search_text)"
                 " VALUES ('inbox', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                 -1, &insert, nullptr),
        SQLITE_OK);
    // The UTF-8 bytes die when the lambda returns; SQLITE_TRANSIENT makes SQLite take its own copy
    // before that.
    const auto bindText = [&](int index, const QString &text) {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(insert, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    };
    for (const MessageListItem &item : rows) {
        bindText(1, item.id);
        bindText(2, item.fromAddress);
        bindText(3, item.subject);
        bindText(4, item.snippet);
        sqlite3_bind_int(insert, 5, item.isRead);
        // Stored as milliseconds since the epoch. sentAt is read without a check, so each row
        // passed in must have a time.
        sqlite3_bind_int64(insert, 6, item.sentAt->toMSecsSinceEpoch());
        bindText(7, item.accountId.value_or(QString()));
        bindText(8, item.accountEmail.value_or(QString()));
        sqlite3_bind_int(insert, 9, item.hasAttachments);
        bindText(10, item.category);
        // The search line comes from the application's own functions, not from text written out
        // here, so the old rows carry the line those functions give.
        bindText(11, mailSearchLine(mailSearchTexts(item)));
        QCOMPARE(sqlite3_step(insert), SQLITE_DONE);
        // A stepped statement must be reset before it can be bound and run again. Old bindings
        // survive the reset, but each turn binds all eleven anew.
        sqlite3_reset(insert);
    }
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

} // namespace

// Holds only the temporary folder. Stores are locals of the tests, so they are closed before the
// next init replaces the folder.
class TestLocalMailStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;

    // The caller owns the store, and its end closes it. Several may be open in one folder for
    // different addresses.
    std::unique_ptr<LocalMailStore> openStore(const QString &email = u"me@example.org"_s)
    {
        return LocalMailStore::open(_dir->path(), email);
    }

private slots:
    // Qt Test calls this before each test and each data row. Replacing the pointer deletes the
    // folder of the test before.
    void init() { _dir = std::make_unique<QTemporaryDir>(); }

    void rowsComeBackAsPutNewestFirst()
    {
        auto store = openStore();
        QVERIFY(store);
        MessageListItem bare;
        bare.id = u"no-time"_s; // no time, no mailbox: the optional fields stay empty
        const QList<MessageListItem> put { row(u"b"_s, 10), bare, row(u"a"_s, 5, true), row(u"c"_s, 20) };
        QVERIFY(store->putRows(LocalMailStore::inboxScope(), put));

        const QList<MessageListItem> back = store->rows(LocalMailStore::inboxScope(), 10);
        // The put order was b, no-time, a, c, with ages 10, none, 5 and 20 minutes. Newest first
        // gives a, b, c, and the row without a time comes last.
        QCOMPARE(ids(back), (QStringList { u"a"_s, u"b"_s, u"c"_s, u"no-time"_s }));
        QCOMPARE(back[0], put[2]);
        QCOMPARE(back[1], put[0]);
        QCOMPARE(back[3], bare);
        QVERIFY(!back[3].sentAt && !back[3].accountId && !back[3].accountEmail);
        // The limit counts after sorting: 2 gives the two newest rows, not the first two put.
        QCOMPARE(ids(store->rows(LocalMailStore::inboxScope(), 2)), (QStringList { u"a"_s, u"b"_s }));
    }

    void scopesAreSeparateAndRowsAreReplacedById()
    {
        auto store = openStore();
        QVERIFY(store);
        const QString folder = LocalMailStore::folderScope(u"f-1"_s);
        QVERIFY(store->putRows(LocalMailStore::inboxScope(), { row(u"a"_s, 1), row(u"b"_s, 2) }));
        // The same id in another scope is a row of its own.
        QVERIFY(store->putRows(folder, { row(u"a"_s, 1) }));
        MessageListItem changed = row(u"b"_s, 2, true);
        changed.subject = u"Changed"_s;
        QVERIFY(store->putRows(LocalMailStore::inboxScope(), { changed }));
        // Putting b again replaces it, so the count stays 2. Row a was not in that write and stays
        // too: a put does not clear its scope.
        QCOMPARE(store->rowCount(LocalMailStore::inboxScope()), 2);
        QCOMPARE(store->rowCount(folder), 1);
        // Index 1 is b, at two minutes old, behind a at one.
        QCOMPARE(store->rows(LocalMailStore::inboxScope(), 10)[1].subject, u"Changed"_s);

        // A read mark reaches the message in every scope.
        QVERIFY(store->setRead(u"a"_s, true));
        QVERIFY(store->rows(LocalMailStore::inboxScope(), 10)[0].isRead);
        QVERIFY(store->rows(folder, 10)[0].isRead);
    }

    // The search index follows every write: a row put again with new text
    // is found by the new text only, in its own scope only.
    void searchIndexFollowsEveryWrite()
    {
        auto store = openStore();
        QVERIFY(store);
        const QString folder = LocalMailStore::folderScope(u"f-1"_s);
        MessageListItem first = row(u"a"_s, 1);
        first.subject = u"Quarterly INVOICE"_s;
        QVERIFY(store->putRows(LocalMailStore::inboxScope(), { first, row(u"b"_s, 2) }));
        QVERIFY(store->putRows(folder, { row(u"c"_s, 3) }));
        // Runs a query in one scope and returns only the ids, so each check below names exactly
        // the rows expected.
        const auto found = [&](const QString &scope, const QString &query) {
            MailListFilter filter;
            filter.query = query;
            return ids(store->select(scope, filter, 10).rows);
        };
        // The lower-case query finds the upper-case word in the subject.
        QCOMPARE(found(LocalMailStore::inboxScope(), u"invoice"_s), QStringList { u"a"_s });
        QCOMPARE(found(folder, u"invoice"_s), QStringList());

        first.subject = u"Receipt"_s;
        QVERIFY(store->putRows(LocalMailStore::inboxScope(), { first }));
        QCOMPARE(found(LocalMailStore::inboxScope(), u"invoice"_s), QStringList());
        QCOMPARE(found(LocalMailStore::inboxScope(), u"receipt"_s), QStringList { u"a"_s });
        // A read mark changes no text: the index still finds the row.
        QVERIFY(store->setRead(u"a"_s, true));
        // The text term and the read state must both hold, so the same text with is:unread finds
        // nothing below.
        QCOMPARE(found(LocalMailStore::inboxScope(), u"receipt is:read"_s), QStringList { u"a"_s });
        QCOMPARE(found(LocalMailStore::inboxScope(), u"receipt is:unread"_s), QStringList());

        // One page may carry a row twice: the later copy is the one kept
        // and found, and the earlier text leaves no trace in the index.
        MessageListItem early = row(u"d"_s, 4);
        early.subject = u"Parcel tracking"_s;
        MessageListItem late = early;
        late.subject = u"Delivery booked"_s;
        // The two copies of d stand on either side of e, so the repeat is not next to its first
        // copy.
        QVERIFY(store->putRows(LocalMailStore::inboxScope(), { early, row(u"e"_s, 5), late }));
        // Rows a, b, d and e: the second copy of d adds no row.
        QCOMPARE(store->rowCount(LocalMailStore::inboxScope()), 4);
        QCOMPARE(found(LocalMailStore::inboxScope(), u"parcel"_s), QStringList());
        QCOMPARE(found(LocalMailStore::inboxScope(), u"delivery"_s), QStringList { u"d"_s });
        // The next write starts from an empty stage: nothing of this page
        // comes back with it.
        QVERIFY(store->putRows(folder, { row(u"f"_s, 6) }));
        // Only c and f. Rows left over from the page before would raise this count to more than 2.
        QCOMPARE(store->rowCount(folder), 2);
        QCOMPARE(store->rowCount(LocalMailStore::inboxScope()), 4);
    }

    // A store written by the first schema opens at the latest one, and
    // searches (its rows start anew: the service sends them again).
    void firstSchemaIsBroughtUpToDate()
    {
        // The file must lie exactly where openStore looks, or the test would open a new store and
        // prove nothing about the old one.
        const QString folder = LocalMailStore::userFolder(_dir->path(), u"me@example.org"_s);
        QVERIFY(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(u"mail.sqlite"_s);
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        // This table has no row number and no search text, the two columns on which the later
        // schema's search index rests.
        const char *firstSchema
            = "CREATE TABLE list_rows (scope TEXT NOT NULL, id TEXT NOT NULL,"
              " from_address TEXT NOT NULL, subject TEXT NOT NULL, snippet TEXT NOT NULL,"
              " is_read INTEGER NOT NULL, sent_at INTEGER, account_id TEXT, account_email TEXT,"
              " has_attachments INTEGER NOT NULL, category TEXT NOT NULL,"
              " PRIMARY KEY (scope, id)) WITHOUT ROWID;"
              "CREATE INDEX list_rows_by_time ON list_rows (scope, sent_at DESC);"
              "INSERT INTO list_rows VALUES ('inbox', 'old', 'a', 's', 'n', 0, 1, NULL, NULL, 0,"
              " 'primary');"
              "PRAGMA user_version = 1;";
        QCOMPARE(sqlite3_exec(db, firstSchema, nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed before the store opens the same file, so the store finds a finished file with no
        // other connection on it.
        sqlite3_close(db);

        auto store = openStore();
        QVERIFY(store);
        QCOMPARE(store->path(), path);
        // The row 'old' is gone, as its scope now counts 0. The put and search below show that the
        // new tables work.
        QCOMPARE(store->rowCount(LocalMailStore::inboxScope()), 0);
        QVERIFY(store->putRows(LocalMailStore::inboxScope(), { row(u"a"_s, 1) }));
        MailListFilter filter;
        filter.query = u"subject a"_s;
        QCOMPARE(ids(store->select(LocalMailStore::inboxScope(), filter, 10).rows), QStringList { u"a"_s });
    }

    // A store written by the previous schema opens at the latest one with
    // its rows kept, and its search index made again from them: every kind
    // of term finds exactly its rows, and later writes reach the index.
    void previousSchemaKeepsItsRowsAndSearches_data()
    {
        // Each data row is one query with the ids it must find among a, b and c, newest first. The
        // subjects they are searched in are set in the test itself.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");

        // Row b holds every run of three characters of "invoice", but not the word.
        QTest::newRow("a word") << u"invoice"_s << QStringList { u"a"_s };
        // Exactly one run of three, found in INVOICE and in Invoked whatever the case.
        QTest::newRow("three letters") << u"INV"_s << QStringList { u"a"_s, u"b"_s };
        // All three rows share the sender Анна; the small first letter in the query checks that
        // case is ignored outside ASCII too.
        QTest::newRow("another script, a field") << u"from:анна"_s << QStringList { u"a"_s, u"b"_s, u"c"_s };
        // Shorter than a run of three characters, so no whole run can be looked up for it. Both
        // invoice and voice hold it.
        QTest::newRow("two letters") << u"vo"_s << QStringList { u"a"_s, u"b"_s };
        // The subject of a ends in INVOICE and its snippet begins with Snippet, so the phrase
        // spans the join between the two fields.
        QTest::newRow("a phrase across fields") << u"\"invoice snippet\""_s << QStringList { u"a"_s };
        // The emoji takes two UTF-16 units in a QString but is one character. With the space and
        // the o it makes one run of three characters, though four units.
        QTest::newRow("beyond sixteen bits") << u"\"😀 o\""_s << QStringList { u"c"_s };
        // café gives the runs caf and afé, and cafés gives them again plus fés. Asking for a run
        // twice must not lose the row.
        QTest::newRow("two terms, a run asked twice") << u"café cafés"_s << QStringList { u"c"_s };
        QTest::newRow("in no row") << u"zqxjv"_s << QStringList();
    }

    void previousSchemaKeepsItsRowsAndSearches()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);

        const QString folder = LocalMailStore::userFolder(_dir->path(), u"me@example.org"_s);
        QVERIFY(QDir().mkpath(folder));
        QList<MessageListItem> rows { row(u"a"_s, 1), row(u"b"_s, 2), row(u"c"_s, 3) };
        rows[0].subject = u"Quarterly INVOICE"_s;
        rows[1].subject = u"Invoked voice"_s;
        rows[2].subject = u"Cafés at 😀 o'clock"_s;
        writePreviousSchemaStore(QDir(folder).filePath(u"mail.sqlite"_s), rows);
        // A failed check in the helper returns only from the helper, so the test has to stop here
        // itself.
        if (QTest::currentTestFailed())
            return;

        auto store = openStore();
        QVERIFY(store);
        // Compares whole rows, not just ids. The list was built newest first, at 1, 2 and 3
        // minutes, so it matches the order the store returns.
        QCOMPARE(store->rows(LocalMailStore::inboxScope(), 10), rows);
        const auto found = [&](const QString &text) {
            MailListFilter filter;
            filter.query = text;
            return ids(store->select(LocalMailStore::inboxScope(), filter, 10).rows);
        };
        QCOMPARE(found(query), expected);

        // Replaced and new rows: found by their new texts only.
        MessageListItem changed = rows[0];
        changed.subject = u"Quarterly statement"_s;
        MessageListItem added = row(u"d"_s, 0);
        added.subject = u"Another invoice"_s;
        QVERIFY(store->putRows(LocalMailStore::inboxScope(), { changed, added }));
        // Only the new row d: the old text of a must have left the index that was made again from
        // the old file.
        QCOMPARE(found(u"invoice"_s), QStringList { u"d"_s });
        QCOMPARE(found(u"statement"_s), QStringList { u"a"_s });
    }

    void keptBetweenRunsPerUser()
    {
        {
            // The capitals and the trailing space must lead to the same store as the plain address
            // below. The block closes this store before it is opened again.
            auto store = openStore(u"Me@Example.org "_s);
            QVERIFY(store && store->putRows(LocalMailStore::inboxScope(), { row(u"a"_s, 1) }));
        }
        // The same user, however the address is written.
        auto again = openStore(u"me@example.org"_s);
        QVERIFY(again);
        QCOMPARE(again->rowCount(LocalMailStore::inboxScope()), 1);
        // Opened while the first user's store is still open: neither the rows nor the path may be
        // shared.
        auto other = openStore(u"other@example.org"_s);
        QVERIFY(other);
        QCOMPARE(other->rowCount(LocalMailStore::inboxScope()), 0);
        QVERIFY(other->path() != again->path());
    }

    void ownerOnlyAndNamedWithoutTheAddress()
    {
        auto store = openStore(u"me@example.org"_s);
        QVERIFY(store && store->putRows(LocalMailStore::inboxScope(), { row(u"a"_s, 1) }));
        const QFileInfo folder(QFileInfo(store->path()).absolutePath());
        QVERIFY(!store->path().contains(u"example"_s));
        // The mask keeps Qt's digits for owner, group and others and drops the one for the current
        // user. The folder must come out as 0x7000: the owner may do everything, group and others
        // nothing.
        QCOMPARE(folder.permissions() & QFileDevice::Permissions(0x7077),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // SQLite's write-ahead log holds mail text too, so it must be as private as the database.
        // It is there because the store is still open and has been written to.
        for (const QString &file : QStringList { store->path(), store->path() + u"-wal"_s }) {
            QVERIFY2(QFile::exists(file), qPrintable(file));
            QCOMPARE(QFileInfo(file).permissions() & QFileDevice::Permissions(0x7077),
                QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }

    // A store that is not sound is moved aside, never read, and a new one
    // takes its place.
    void unsoundStoresAreMovedAside_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("not a database") << u"garbage"_s;
        QTest::newRow("from a newer build") << u"newer"_s;
        QTest::newRow("torn page, the last run killed") << u"torn"_s;
    }

    void unsoundStoresAreMovedAside()
    {
        QFETCH(QString, damage);
        QString path;
        {
            auto store = openStore();
            QVERIFY(store);
            QList<MessageListItem> many;
            // Enough rows to make the file longer than the 16 pages that the torn case asks for.
            for (int i = 0; i < 2000; ++i)
                many.append(row(u"m"_s + QString::number(i), i));
            QVERIFY(store->putRows(LocalMailStore::inboxScope(), many));
            // The path outlives the store, which closes at the end of this block, so the damage is
            // done with no connection open.
            path = store->path();
        }
        if (damage == u"garbage") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Plain x bytes from the start, so even the SQLite header is missing.
            file.write(QByteArray(8192, 'x'));
        } else if (damage == u"newer") {
            // One above the latest schema, on an otherwise sound file: the version alone must be
            // enough to set it aside.
            setUserVersion(path, LocalMailStore::schemaVersion() + 1);
        } else {
            // Overwrites a page in the middle of the table's tree, and leaves
            // what a run killed with the store open leaves.
            QFile mark(path + u".open"_s);
            QVERIFY(mark.open(QIODevice::WriteOnly));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Makes sure the overwritten part lies well inside the file: it must be longer than
            // 65536 bytes, and the damage ends at 36864.
            QVERIFY(file.size() > 16 * 4096);
            // Skips to byte 32768. The header before it stays intact, so the file still looks like
            // a database when it is opened.
            file.seek(8 * 4096);
            file.write(QByteArray(4096, '\x5a'));
        }

        auto store = openStore();
        QVERIFY(store);
        // The new store takes the usual path, and the count of 0 shows that none of the 2000 rows
        // came along.
        QCOMPARE(store->path(), path);
        QCOMPARE(store->rowCount(LocalMailStore::inboxScope()), 0);
        QVERIFY(store->putRows(LocalMailStore::inboxScope(), { row(u"a"_s, 1) }));
        // The old file must still exist under its new name, so it was moved and not deleted. The
        // failure message lists what the folder holds instead.
        const QStringList aside = QFileInfo(path).dir().entryList({ u"mail.sqlite.broken-*"_s }, QDir::Files);
        QVERIFY2(!aside.isEmpty(), qPrintable(QFileInfo(path).dir().entryList().join(u", "_s)));
    }

    void removeDeletesTheUsersFolderOnly()
    {
        {
            // Opening is enough to create both users' folders. The block closes both stores before
            // one folder is removed.
            auto mine = openStore(u"me@example.org"_s);
            auto other = openStore(u"other@example.org"_s);
            QVERIFY(mine && other);
        }
        QVERIFY(LocalMailStore::remove(_dir->path(), u"me@example.org"_s));
        QVERIFY(!QDir(LocalMailStore::userFolder(_dir->path(), u"me@example.org"_s)).exists());
        QVERIFY(QDir(LocalMailStore::userFolder(_dir->path(), u"other@example.org"_s)).exists());
        // Removing a user who never had a store counts as success.
        QVERIFY(LocalMailStore::remove(_dir->path(), u"nobody@example.org"_s));
    }
};

// Runs the tests under a QCoreApplication, without a GUI. The include below it is needed because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLocalMailStore)
#include "test_local_mail_store.moc"
