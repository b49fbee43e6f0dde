#include "database.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ondrel::service {

Statement::Statement(sqlite3 *db, std::string_view sql)
    : _db(db)
{
    // When preparing fails SQLite leaves the handle null, so nothing leaks although the destructor
    // does not run after a throwing constructor.
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &_statement, nullptr) != SQLITE_OK)
        fail("prepare");
}

Statement::~Statement()
{
    sqlite3_finalize(_statement);
}

// Leaves the source with a null handle, which sqlite3_finalize ignores, so the statement is
// finalized once.
Statement::Statement(Statement &&other) noexcept
    : _db(std::exchange(other._db, nullptr))
    , _statement(std::exchange(other._statement, nullptr))
{
}

void Statement::fail(const char *what) const
{
    throw DatabaseError(std::string("SQLite ") + what + ": " + sqlite3_errmsg(_db));
}

Statement &Statement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(_statement, index, value) != SQLITE_OK)
        fail("bind");
    return *this;
}

Statement &Statement::bind(int index, std::string_view value)
{
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's buffer may be gone by
    // the time the statement is stepped.
    if (sqlite3_bind_text64(_statement, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8)
        != SQLITE_OK)
        fail("bind");
    return *this;
}

Statement &Statement::bind(int index, const crypto::Bytes &value)
{
    // SQLite stores NULL for a null pointer; an empty value must stay an empty blob.
    const int rc = value.empty()
        ? sqlite3_bind_zeroblob(_statement, index, 0)
        : sqlite3_bind_blob64(_statement, index, value.data(), value.size(), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        fail("bind");
    return *this;
}

Statement &Statement::bind(int index, std::nullptr_t)
{
    if (sqlite3_bind_null(_statement, index) != SQLITE_OK)
        fail("bind");
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail("step");
}

void Statement::run()
{
    // Steps to the end and discards any rows, because a statement stopped halfway would stay
    // active.
    while (step()) { }
}

Statement &Statement::reset()
{
    // sqlite3_reset repeats the error of the last step, which step() has already thrown, so its
    // result is ignored.
    sqlite3_reset(_statement);
    // Without this, a parameter not bound again would keep the previous row's value; now it
    // becomes NULL.
    sqlite3_clear_bindings(_statement);
    return *this;
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(_statement, column) == SQLITE_NULL;
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(_statement, column);
}

std::optional<std::int64_t> Statement::optionalInteger(int column) const
{
    // SQLite reads NULL as the integer 0, so the type has to be tested before the value is
    // fetched.
    if (isNull(column))
        return std::nullopt;
    return integer(column);
}

std::string Statement::text(int column) const
{
    // Must come before sqlite3_column_bytes: this call may convert the value to UTF-8 text, and
    // the size has to be that of the converted form. The result is copied because the pointer is
    // valid only until the next step, reset or finalize.
    const auto *data = sqlite3_column_text(_statement, column);
    const int size = sqlite3_column_bytes(_statement, column);
    return data ? std::string(reinterpret_cast<const char *>(data), static_cast<std::size_t>(size))
                : std::string();
}

std::optional<std::string> Statement::optionalText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

crypto::Bytes Statement::blob(int column) const
{
    // The pointer is null for a zero-length blob as well as for NULL, so both come back empty;
    // isNull tells them apart.
    const auto *data = static_cast<const unsigned char *>(sqlite3_column_blob(_statement, column));
    const int size = sqlite3_column_bytes(_statement, column);
    return data ? crypto::Bytes(data, data + size) : crypto::Bytes();
}

void Connection::executeScript(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // Copied before sqlite3_free releases the message. Statements that ran before the failing
        // one stay in effect unless the script runs in a transaction.
        std::string text = message ? message : sqlite3_errmsg(_db);
        sqlite3_free(message);
        throw DatabaseError("SQLite: " + text);
    }
}

// Read this in the same callback as the INSERT; once the lock is released, another thread's insert
// can replace the value.
std::int64_t Connection::lastInsertId() const
{
    return sqlite3_last_insert_rowid(_db);
}

int Connection::changes() const
{
    return sqlite3_changes(_db);
}

std::int64_t Connection::totalChanges() const
{
    return sqlite3_total_changes64(_db);
}

Database::Database(const std::string &path, const std::vector<Migration> &migrations)
{
    // The file is made here so that a new one starts with mode 0600 and not SQLite's default; an
    // existing file keeps its permissions. The descriptor is closed before SQLite opens the file,
    // since closing it later would drop the process's POSIX locks on it.
    if (path != ":memory:") {
        // The file holds password hashes and authenticator secrets: owner only.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            throw DatabaseError("cannot open " + path + ": " + std::strerror(errno));
        ::close(fd);
    }
    if (sqlite3_open_v2(
            path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails; it supplies the message and
        // still has to be closed.
        std::string message = _db ? sqlite3_errmsg(_db) : "out of memory";
        sqlite3_close(_db);
        throw DatabaseError("cannot open " + path + ": " + message);
    }
    // The destructor does not run when a constructor throws, so the connection is closed in the
    // handler.
    try {
        sqlite3_busy_timeout(_db, 5000);
        Connection connection(_db);
        // SQLite keeps this setting per connection and ignores it inside a transaction, so it is
        // set on each opening, before migrate starts one.
        connection.executeScript("PRAGMA foreign_keys = ON");
        if (path != ":memory:")
            connection.executeScript("PRAGMA journal_mode = WAL");
        connection.executeScript("PRAGMA synchronous = NORMAL");
        migrate(migrations);
    } catch (...) {
        sqlite3_close(_db);
        throw;
    }
}

Database::~Database()
{
    sqlite3_close(_db);
}

int Database::schemaVersion()
{
    return run([](Connection &connection) {
        auto statement = connection.prepare("PRAGMA user_version");
        return statement.step() ? static_cast<int>(statement.integer(0)) : 0;
    });
}

void Database::migrate(const std::vector<Migration> &migrations)
{
    // The loop below finds a step at index version - 1, which is right only if the numbers match
    // the positions.
    for (std::size_t i = 0; i < migrations.size(); ++i) {
        if (migrations[i].version != static_cast<int>(i) + 1)
            throw DatabaseError("schema migrations must be numbered 1, 2, 3, ... without gaps");
    }
    const int current = schemaVersion();
    const int latest = static_cast<int>(migrations.size());
    if (current > latest)
        throw DatabaseError("the database has schema version " + std::to_string(current)
            + ", newer than this program knows (" + std::to_string(latest) + ")");
    // At version 2 with four migrations known, this runs steps 3 and 4. Each step commits together
    // with its new user_version, so if step 4 fails the database stays at 3 and the next opening
    // resumes there. Scripts must not contain their own BEGIN or COMMIT.
    for (int version = current + 1; version <= latest; ++version) {
        transaction([&](Connection &connection) {
            connection.executeScript(migrations[static_cast<std::size_t>(version) - 1].sql);
            // PRAGMA takes no parameters; the version is our own integer.
            connection.executeScript(("PRAGMA user_version = " + std::to_string(version)).c_str());
        });
    }
}

void Database::rollback() noexcept
{
    // The result is ignored because SQLite may already have rolled back by itself after some
    // errors, and the exception being handled must reach the caller.
    sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace ondrel::service
