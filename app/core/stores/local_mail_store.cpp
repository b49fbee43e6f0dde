#include "core/stores/local_mail_store.h"

#include "core/mail/mail_search.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>

#include <sqlite3.h>

#include <iterator>

using namespace Qt::StringLiterals;

namespace {

constexpr QFileDevice::Permissions ownerOnlyFolder
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The schema, one step per version: a store at version N runs steps N+1 and
// on, each in its own transaction with the version it reaches. Steps are
// only ever added, never changed.
const char *const migrations[] = {
    // 1: the list rows of each scope, newest first.
    "CREATE TABLE list_rows ("
    " scope TEXT NOT NULL,"
    " id TEXT NOT NULL,"
    " from_address TEXT NOT NULL,"
    " subject TEXT NOT NULL,"
    " snippet TEXT NOT NULL,"
    " is_read INTEGER NOT NULL,"
    " sent_at INTEGER," // milliseconds since the epoch; NULL when unknown
    " account_id TEXT,"
    " account_email TEXT,"
    " has_attachments INTEGER NOT NULL,"
    " category TEXT NOT NULL,"
    " PRIMARY KEY (scope, id)"
    ") WITHOUT ROWID;"
    "CREATE INDEX list_rows_by_time ON list_rows (scope, sent_at DESC);",

    // 2: rows get a number for the search index, and the index: the row's
    // search line (its texts lowered and joined as the search rule joins
    // them) cut into every run of three characters, so any text of three or
    // more finds its candidate rows without reading the others. The stored
    // rows start anew (the service sends them again).
    "DROP TABLE list_rows;"
    "CREATE TABLE list_rows ("
    " row INTEGER PRIMARY KEY,"
    " scope TEXT NOT NULL,"
    " id TEXT NOT NULL,"
    " from_address TEXT NOT NULL,"
    " subject TEXT NOT NULL,"
    " snippet TEXT NOT NULL,"
    " is_read INTEGER NOT NULL,"
    " sent_at INTEGER,"
    " account_id TEXT,"
    " account_email TEXT,"
    " has_attachments INTEGER NOT NULL,"
    " category TEXT NOT NULL,"
    " search_text TEXT NOT NULL,"
    " UNIQUE (scope, id)"
    ");"
    "CREATE INDEX list_rows_by_time ON list_rows (scope, sent_at DESC);"
    "CREATE INDEX list_rows_by_id ON list_rows (id);"
    // The category menu's counts read this index alone, and only its unread part.
    "CREATE INDEX list_rows_unread ON list_rows (scope, is_read, category, has_attachments);"
    "CREATE VIRTUAL TABLE list_search USING fts5("
    " search_text, content = 'list_rows', content_rowid = 'row', tokenize = 'trigram');"
    "CREATE TRIGGER list_rows_added AFTER INSERT ON list_rows BEGIN"
    " INSERT INTO list_search (rowid, search_text) VALUES (new.row, new.search_text);"
    " END;"
    "CREATE TRIGGER list_rows_removed AFTER DELETE ON list_rows BEGIN"
    " INSERT INTO list_search (list_search, rowid, search_text) VALUES ('delete', old.row, old.search_text);"
    " END;"
    "CREATE TRIGGER list_rows_retexted AFTER UPDATE OF search_text ON list_rows"
    " WHEN old.search_text IS NOT new.search_text BEGIN"
    " INSERT INTO list_search (list_search, rowid, search_text) VALUES ('delete', old.row, old.search_text);"
    " INSERT INTO list_search (rowid, search_text) VALUES (new.row, new.search_text);"
    " END;"
    // Where the background fill of each scope stands.
    "CREATE TABLE fill_state ("
    " scope TEXT PRIMARY KEY,"
    " cursor TEXT," // the next older page; NULL when the service has no more
    " oldest INTEGER" // the oldest stored row's time, in milliseconds
    ");"
    // The service's last answer for the mailboxes, a mailbox's folders or an
    // opened message, as JSON, for reading without the service.
    "CREATE TABLE kept ("
    " kind TEXT NOT NULL,"
    " key TEXT NOT NULL,"
    " json TEXT NOT NULL,"
    " PRIMARY KEY (kind, key)"
    ") WITHOUT ROWID;",

    // 3: the search index keeps which rows hold each run of three
    // characters, no longer where in the line: a third of its size. A search
    // then asks for every run of its text, which finds the rows that hold
    // them all in any order, and the rule decides each of those. The index
    // is made again from the stored rows.
    "DROP TRIGGER list_rows_added;"
    "DROP TRIGGER list_rows_removed;"
    "DROP TRIGGER list_rows_retexted;"
    "DROP TABLE list_search;"
    "CREATE VIRTUAL TABLE list_search USING fts5("
    " search_text, content = 'list_rows', content_rowid = 'row', tokenize = 'trigram',"
    " detail = none);"
    "CREATE TRIGGER list_rows_added AFTER INSERT ON list_rows BEGIN"
    " INSERT INTO list_search (rowid, search_text) VALUES (new.row, new.search_text);"
    " END;"
    "CREATE TRIGGER list_rows_removed AFTER DELETE ON list_rows BEGIN"
    " INSERT INTO list_search (list_search, rowid, search_text) VALUES ('delete', old.row, old.search_text);"
    " END;"
    "CREATE TRIGGER list_rows_retexted AFTER UPDATE OF search_text ON list_rows"
    " WHEN old.search_text IS NOT new.search_text BEGIN"
    " INSERT INTO list_search (list_search, rowid, search_text) VALUES ('delete', old.row, old.search_text);"
    " INSERT INTO list_search (rowid, search_text) VALUES (new.row, new.search_text);"
    " END;"
    "INSERT INTO list_search (list_search) VALUES ('rebuild');",
};

constexpr const char *rowColumns
    = "id, from_address, subject, snippet, is_read, sent_at, account_id, account_email,"
      " has_attachments, category";

class Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &_statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(_statement);
            _statement = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    explicit operator bool() const { return _statement != nullptr; }

    void bind(int index, const QString &text)
    {
        sqlite3_bind_text16(
            _statement, index, text.utf16(), int(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    }
    void bind(int index, const std::optional<QString> &text)
    {
        if (text)
            bind(index, *text);
        else
            sqlite3_bind_null(_statement, index);
    }
    void bind(int index, qint64 value) { sqlite3_bind_int64(_statement, index, value); }
    void bindNull(int index) { sqlite3_bind_null(_statement, index); }

    int step() { return sqlite3_step(_statement); }
    bool run()
    {
        const int result = step();
        sqlite3_reset(_statement);
        return result == SQLITE_DONE;
    }

    bool isNull(int column) const { return sqlite3_column_type(_statement, column) == SQLITE_NULL; }
    qint64 integer(int column) const { return sqlite3_column_int64(_statement, column); }
    QString text(int column) const
    {
        const auto *data = static_cast<const char16_t *>(sqlite3_column_text16(_statement, column));
        const int bytes = sqlite3_column_bytes16(_statement, column);
        return data ? QString(reinterpret_cast<const QChar *>(data), bytes / int(sizeof(char16_t)))
                    : QString();
    }
    std::optional<QString> optionalText(int column) const
    {
        return isNull(column) ? std::nullopt : std::optional<QString>(text(column));
    }

private:
    sqlite3_stmt *_statement = nullptr;
};

MessageListItem readRow(const Statement &select)
{
    MessageListItem item;
    item.id = select.text(0);
    item.fromAddress = select.text(1);
    item.subject = select.text(2);
    item.snippet = select.text(3);
    item.isRead = select.integer(4) != 0;
    if (!select.isNull(5))
        item.sentAt = QDateTime::fromMSecsSinceEpoch(select.integer(5), Qt::UTC);
    item.accountId = select.optionalText(6);
    item.accountEmail = select.optionalText(7);
    item.hasAttachments = select.integer(8) != 0;
    item.category = select.text(9);
    return item;
}

// mail_sort_key(text): the text as the sender and subject orders compare it
// (lower-cased by QString::toLower, then unit by unit), as a blob of big-endian
// UTF-16, whose byte order is that order.
void sortKey(sqlite3_context *context, int, sqlite3_value **arguments)
{
    const auto *data = static_cast<const char16_t *>(sqlite3_value_text16(arguments[0]));
    const int bytes = sqlite3_value_bytes16(arguments[0]);
    const QString lowered
        = QString(reinterpret_cast<const QChar *>(data), data ? bytes / int(sizeof(char16_t)) : 0).toLower();
    QByteArray key(lowered.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < lowered.size(); ++i) {
        key[2 * i] = char(lowered[i].unicode() >> 8);
        key[2 * i + 1] = char(lowered[i].unicode() & 0xff);
    }
    sqlite3_result_blob(context, key.constData(), int(key.size()), SQLITE_TRANSIENT);
}

// The query's terms that look for text, as the candidates' filter: terms of
// three characters or more through the search index (`match`, an FTS5
// query that asks for each run of three characters of each term, every one
// a quoted string), shorter ones by a plain look through the search line
// (`shortTexts`). Each finds every row whose line holds the value, and more
// (the runs in another order, or a sender term's text in a subject): the
// rule decides.
struct TextNarrowing
{
    QString match;
    QStringList shortTexts;
};

TextNarrowing textNarrowing(const MailSearchQuery &query)
{
    TextNarrowing narrowing;
    QSet<QString> asked;
    for (const MailSearchTerm &term : query.terms) {
        switch (term.kind) {
        case MailSearchTerm::Kind::From:
        case MailSearchTerm::Kind::Subject:
        case MailSearchTerm::Kind::Account:
        case MailSearchTerm::Kind::Text:
            break;
        default:
            continue;
        }
        // The index cuts the line into characters, not UTF-16 units. It
        // knows no positions, so a string of more than three characters
        // cannot be asked for as one.
        const QList<uint> characters = term.value.toUcs4();
        if (characters.size() >= 3) {
            for (qsizetype i = 0; i + 3 <= characters.size(); ++i) {
                QString run
                    = QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData() + i), 3);
                const QString quoted = u'"' + run.replace(u'"', u"\"\""_s) + u'"';
                if (asked.contains(quoted))
                    continue;
                asked.insert(quoted);
                if (!narrowing.match.isEmpty())
                    narrowing.match += u" AND "_s;
                narrowing.match += quoted;
            }
        } else {
            narrowing.shortTexts.append(term.value);
        }
    }
    return narrowing;
}

bool execute(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

int userVersion(sqlite3 *db)
{
    Statement version(db, "PRAGMA user_version");
    return version && version.step() == SQLITE_ROW ? int(version.integer(0)) : -1;
}

bool passesCheck(sqlite3 *db)
{
    Statement check(db, "PRAGMA quick_check");
    return check && check.step() == SQLITE_ROW && check.text(0) == u"ok";
}

bool migrate(sqlite3 *db)
{
    const int current = userVersion(db);
    const int latest = int(std::size(migrations));
    // A store from a newer build is not read: it is made anew (it holds
    // only what the service can send again).
    if (current < 0 || current > latest)
        return false;
    for (int version = current; version < latest; ++version) {
        const QByteArray setVersion = "PRAGMA user_version = " + QByteArray::number(version + 1);
        if (!execute(db, "BEGIN IMMEDIATE"))
            return false;
        if (!execute(db, migrations[version]) || !execute(db, setVersion.constData())
            || !execute(db, "COMMIT")) {
            execute(db, "ROLLBACK");
            return false;
        }
    }
    return true;
}

// The database at `path`, brought to the latest schema; nullptr when it
// cannot be opened or is not sound. The whole file is checked only after a
// run that did not close the store (`check`): checking a large store at every
// start would delay the first rows, and SQLite's transactions leave nothing
// half-written on a clean close.
sqlite3 *openDatabase(const QString &path, bool check)
{
    // Made here first and owner-only: SQLite gives its WAL and shared-memory
    // files the database file's mode.
    if (!QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return nullptr;
    }
    QFile::setPermissions(path, ownerOnlyFile);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 2000);
    sqlite3_create_function(
        db, "mail_sort_key", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr, &sortKey, nullptr, nullptr);
    // WAL: a write never blocks a read, and a killed process loses at most
    // the transaction it was in.
    // Reads map the file instead of copying each page through a system
    // call: a search reads much of the store on every letter typed.
    execute(db, "PRAGMA mmap_size = 1073741824");
    execute(db, "PRAGMA cache_size = -16384");
    execute(db, "PRAGMA temp_store = MEMORY"); // the rows staged for a write
    if (!execute(db, "PRAGMA journal_mode = WAL") || !execute(db, "PRAGMA synchronous = NORMAL")
        || (check && !passesCheck(db)) || !migrate(db)) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

} // namespace

QString LocalMailStore::inboxScope()
{
    return u"inbox"_s;
}

QString LocalMailStore::folderScope(const QString &folderId)
{
    return u"folder:"_s + folderId;
}

int LocalMailStore::schemaVersion()
{
    return int(std::size(migrations));
}

QString LocalMailStore::userFolder(const QString &profileFolder, const QString &email)
{
    const QByteArray digest
        = QCryptographicHash::hash(email.trimmed().toLower().toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(profileFolder).filePath(u"mail-"_s + QString::fromLatin1(digest.left(32)));
}

std::unique_ptr<LocalMailStore> LocalMailStore::open(const QString &profileFolder, const QString &email)
{
    const QString folder = userFolder(profileFolder, email);
    if (!QDir().mkpath(folder))
        return nullptr;
    QFile::setPermissions(folder, ownerOnlyFolder);
    const QString path = QDir(folder).filePath(u"mail.sqlite"_s);
    // Present while a store is open: found at open, the last run ended
    // without closing it (killed, or the machine went down).
    const QString openMark = path + u".open"_s;
    const bool uncleanEnd = QFile::exists(openMark) || !QFile::exists(path);
    QFile mark(openMark);
    if (!mark.open(QIODevice::WriteOnly))
        return nullptr;
    mark.close();
    if (sqlite3 *db = openDatabase(path, uncleanEnd))
        return std::unique_ptr<LocalMailStore>(new LocalMailStore(db, path));

    // Moved aside with its journal files, never read again; the next store
    // starts empty and fills from the service.
    const QString aside
        = path + u".broken-"_s + QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd-HHmmsszzz"_s);
    for (const QString &suffix : { u""_s, u"-wal"_s, u"-shm"_s }) {
        if (QFile::exists(path + suffix) && !QFile::rename(path + suffix, aside + suffix))
            QFile::remove(path + suffix);
    }
    if (sqlite3 *db = openDatabase(path, true))
        return std::unique_ptr<LocalMailStore>(new LocalMailStore(db, path));
    QFile::remove(openMark);
    return nullptr;
}

bool LocalMailStore::remove(const QString &profileFolder, const QString &email)
{
    QDir folder(userFolder(profileFolder, email));
    return !folder.exists() || folder.removeRecursively();
}

LocalMailStore::LocalMailStore(sqlite3 *db, QString path)
    : _db(db)
    , _path(std::move(path))
{
}

LocalMailStore::~LocalMailStore()
{
    if (sqlite3_close(_db) == SQLITE_OK)
        QFile::remove(_path + u".open"_s);
}

QList<MessageListItem> LocalMailStore::rows(const QString &scope, int limit) const
{
    QList<MessageListItem> result;
    const QByteArray sql = QByteArray("SELECT ") + rowColumns
        + " FROM list_rows WHERE scope = ?1"
          // Rows without a time sort last (NULL is the smallest value); the
          // order is the index's, so no sort runs however many rows there are.
          " ORDER BY sent_at DESC, id LIMIT ?2";
    Statement select(_db, sql.constData());
    if (!select)
        return result;
    select.bind(1, scope);
    select.bind(2, qint64(limit));
    while (select.step() == SQLITE_ROW)
        result.append(readRow(select));
    return result;
}

LocalMailStore::Selection LocalMailStore::select(
    const QString &scope, const MailListFilter &filter, int limit) const
{
    Selection result;
    const MailSearchQuery query = parseMailSearchQuery(filter.query);
    const TextNarrowing narrowing = textNarrowing(query);
    QByteArray sql = QByteArray("SELECT ") + rowColumns + " FROM list_rows WHERE scope = ?1";
    // What SQL can decide before a row is read; the rest (mentions, and what
    // the search rule decides) is checked on each row read.
    int next = 2;
    const bool byCategory = filter.category != u"all" && filter.category != u"attachments";
    if (filter.category == u"attachments")
        sql += " AND has_attachments != 0";
    else if (byCategory)
        sql += " AND category = ?" + QByteArray::number(next++);
    const bool byAccount = filter.unified && !filter.accountFilter.isEmpty();
    if (byAccount)
        sql += " AND account_id = ?" + QByteArray::number(next++);
    if (filter.unreadOnly)
        sql += " AND is_read = 0";
    if (!narrowing.match.isEmpty())
        sql += " AND row IN (SELECT rowid FROM list_search WHERE list_search MATCH ?"
            + QByteArray::number(next++) + ")";
    for (qsizetype i = 0; i < narrowing.shortTexts.size(); ++i)
        sql += " AND instr(search_text, ?" + QByteArray::number(next++) + ") > 0";
    // The list's orders: rows that compare equal keep the stored order.
    switch (filter.sort) {
    case MailSort::Newest:
        sql += " ORDER BY sent_at DESC, id";
        break;
    case MailSort::Oldest:
        sql += " ORDER BY sent_at, id";
        break;
    case MailSort::Sender:
        sql += " ORDER BY mail_sort_key(from_address), sent_at DESC, id";
        break;
    case MailSort::Subject:
        sql += " ORDER BY mail_sort_key(subject), sent_at DESC, id";
        break;
    }
    Statement statement(_db, sql.constData());
    if (!statement)
        return result;
    next = 1;
    statement.bind(next++, scope);
    if (byCategory)
        statement.bind(next++, filter.category);
    if (byAccount)
        statement.bind(next++, filter.accountFilter);
    if (!narrowing.match.isEmpty())
        statement.bind(next++, narrowing.match);
    for (const QString &text : narrowing.shortTexts)
        statement.bind(next++, text);
    while (statement.step() == SQLITE_ROW) {
        MessageListItem item = readRow(statement);
        if (!passesListFilter(item, filter) || !matchesMailSearch(item, query))
            continue;
        if (result.rows.size() == limit) {
            result.more = true;
            break;
        }
        result.rows.append(std::move(item));
    }
    return result;
}

LocalMailStore::UnreadCounts LocalMailStore::unreadCounts(const QString &scope) const
{
    UnreadCounts counts;
    Statement count(_db,
        "SELECT category, has_attachments != 0, count(*) FROM list_rows"
        " WHERE scope = ?1 AND is_read = 0 GROUP BY 1, 2");
    if (!count)
        return counts;
    count.bind(1, scope);
    while (count.step() == SQLITE_ROW) {
        const int rows = int(count.integer(2));
        counts.all += rows;
        if (count.integer(1))
            counts.withAttachments += rows;
        counts.byCategory[count.text(0)] += rows;
    }
    return counts;
}

qsizetype LocalMailStore::rowCount(const QString &scope) const
{
    Statement count(_db, "SELECT count(*) FROM list_rows WHERE scope = ?1");
    if (!count)
        return 0;
    count.bind(1, scope);
    return count.step() == SQLITE_ROW ? qsizetype(count.integer(0)) : 0;
}

bool LocalMailStore::putRows(const QString &scope, const QList<MessageListItem> &rows)
{
    if (rows.isEmpty())
        return true;
    return _inTransaction([&] { return _writeRows(scope, rows); });
}

bool LocalMailStore::putFillPage(
    const QString &scope, const QList<MessageListItem> &rows, const FillState &state)
{
    return _inTransaction([&] {
        if (!_writeRows(scope, rows))
            return false;
        Statement write(_db, "INSERT OR REPLACE INTO fill_state (scope, cursor, oldest) VALUES (?1, ?2, ?3)");
        if (!write)
            return false;
        write.bind(1, scope);
        write.bind(2, state.cursor);
        if (state.oldest && state.oldest->isValid())
            write.bind(3, state.oldest->toMSecsSinceEpoch());
        else
            write.bindNull(3);
        return write.run();
    });
}

bool LocalMailStore::keep(const QString &kind, const QString &key, const QByteArray &json)
{
    Statement write(_db, "INSERT OR REPLACE INTO kept (kind, key, json) VALUES (?1, ?2, ?3)");
    if (!write)
        return false;
    write.bind(1, kind);
    write.bind(2, key);
    write.bind(3, QString::fromUtf8(json));
    return write.run();
}

std::optional<QByteArray> LocalMailStore::kept(const QString &kind, const QString &key) const
{
    Statement read(_db, "SELECT json FROM kept WHERE kind = ?1 AND key = ?2");
    if (!read)
        return std::nullopt;
    read.bind(1, kind);
    read.bind(2, key);
    if (read.step() != SQLITE_ROW)
        return std::nullopt;
    return read.text(0).toUtf8();
}

std::optional<LocalMailStore::FillState> LocalMailStore::fillState(const QString &scope) const
{
    Statement read(_db, "SELECT cursor, oldest FROM fill_state WHERE scope = ?1");
    if (!read)
        return std::nullopt;
    read.bind(1, scope);
    if (read.step() != SQLITE_ROW)
        return std::nullopt;
    FillState state;
    state.cursor = read.optionalText(0);
    if (!read.isNull(1))
        state.oldest = QDateTime::fromMSecsSinceEpoch(read.integer(1), Qt::UTC);
    return state;
}

bool LocalMailStore::_inTransaction(const std::function<bool()> &write)
{
    if (!execute(_db, "BEGIN IMMEDIATE"))
        return false;
    if (write() && execute(_db, "COMMIT"))
        return true;
    execute(_db, "ROLLBACK");
    return false;
}

bool LocalMailStore::_writeRows(const QString &scope, const QList<MessageListItem> &rows)
{
    // The rows are staged in a table of this connection, then written in
    // one statement. The search index writes what it collected at the start
    // of every statement that changes it: one statement per row would leave
    // a segment per row, each merged again and again later.
    const bool staged
        = execute(_db,
              "CREATE TEMP TABLE IF NOT EXISTS incoming_rows ("
              " scope TEXT NOT NULL, id TEXT NOT NULL, from_address TEXT NOT NULL,"
              " subject TEXT NOT NULL, snippet TEXT NOT NULL, is_read INTEGER NOT NULL,"
              " sent_at INTEGER, account_id TEXT, account_email TEXT,"
              " has_attachments INTEGER NOT NULL, category TEXT NOT NULL, search_text TEXT NOT NULL)")
        && execute(_db, "DELETE FROM temp.incoming_rows");
    Statement stage(_db,
        "INSERT INTO temp.incoming_rows (scope, id, from_address, subject, snippet, is_read, sent_at,"
        " account_id, account_email, has_attachments, category, search_text)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    bool written = staged && bool(stage);
    for (qsizetype i = 0; written && i < rows.size(); ++i) {
        const MessageListItem &item = rows[i];
        stage.bind(1, scope);
        stage.bind(2, item.id);
        stage.bind(3, item.fromAddress);
        stage.bind(4, item.subject);
        stage.bind(5, item.snippet);
        stage.bind(6, qint64(item.isRead));
        if (item.sentAt && item.sentAt->isValid())
            stage.bind(7, item.sentAt->toMSecsSinceEpoch());
        else
            stage.bindNull(7);
        stage.bind(8, item.accountId);
        stage.bind(9, item.accountEmail);
        stage.bind(10, qint64(item.hasAttachments));
        stage.bind(11, item.category);
        stage.bind(12, mailSearchLine(mailSearchTexts(item)));
        written = stage.run();
    }
    // An update in place keeps the row's number, which the search index
    // knows it by (a replace would delete the row behind the index's back).
    // Rows go in in page order; `WHERE true` lets the upsert follow a SELECT.
    return written
        && execute(_db,
            "INSERT INTO list_rows (scope, id, from_address, subject, snippet, is_read, sent_at, account_id,"
            " account_email, has_attachments, category, search_text)"
            " SELECT scope, id, from_address, subject, snippet, is_read, sent_at, account_id,"
            " account_email, has_attachments, category, search_text FROM temp.incoming_rows WHERE true"
            " ORDER BY rowid"
            " ON CONFLICT (scope, id) DO UPDATE SET from_address = excluded.from_address,"
            " subject = excluded.subject, snippet = excluded.snippet, is_read = excluded.is_read,"
            " sent_at = excluded.sent_at, account_id = excluded.account_id,"
            " account_email = excluded.account_email, has_attachments = excluded.has_attachments,"
            " category = excluded.category, search_text = excluded.search_text")
        && execute(_db, "DELETE FROM temp.incoming_rows");
}

bool LocalMailStore::setRead(const QString &id, bool read)
{
    Statement update(_db, "UPDATE list_rows SET is_read = ?1 WHERE id = ?2");
    if (!update)
        return false;
    update.bind(1, qint64(read));
    update.bind(2, id);
    return update.run();
}
