#pragma once

#include "crypto.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ondrel::service {

class DatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One prepared statement. Values are always bound as parameters ("?"), never
// pasted into the SQL text.
class Statement
{
public:
    Statement(sqlite3 *db, std::string_view sql);
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&) = delete;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Parameters are numbered from 1.
    Statement &bind(int index, std::int64_t value);
    Statement &bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement &bind(int index, std::string_view value);
    Statement &bind(int index, const std::string &value) { return bind(index, std::string_view(value)); }
    Statement &bind(int index, const char *value) { return bind(index, std::string_view(value)); }
    Statement &bind(int index, const crypto::Bytes &value);
    Statement &bind(int index, std::nullptr_t);
    template <typename T> Statement &bind(int index, const std::optional<T> &value)
    {
        return value ? bind(index, *value) : bind(index, nullptr);
    }

    template <typename... Args> Statement &bindAll(const Args &...args)
    {
        int index = 0;
        (bind(++index, args), ...);
        return *this;
    }

    // Advances to the next row: true when there is one, false when done.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    // Makes the statement ready to run again with new parameters, so one
    // prepared statement can serve many rows (bulk inserts).
    Statement &reset();

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    std::optional<std::int64_t> optionalInteger(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    crypto::Bytes blob(int column) const;

private:
    [[noreturn]] void fail(const char *what) const;

    sqlite3 *_db = nullptr;
    sqlite3_stmt *_statement = nullptr;
};

// Access to the open connection, handed to the callbacks of Database::run and
// Database::transaction while they hold the connection's lock. Do not keep it.
class Connection
{
public:
    explicit Connection(sqlite3 *db)
        : _db(db)
    {
    }

    Statement prepare(std::string_view sql) { return Statement(_db, sql); }

    template <typename... Args> void execute(std::string_view sql, const Args &...args)
    {
        prepare(sql).bindAll(args...).run();
    }

    // Runs fixed SQL text that may hold several statements (schema changes only).
    void executeScript(const char *sql);

    std::int64_t lastInsertId() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;
    // Rows changed on this connection since it was opened: grows with every
    // write, so an unchanged value means unchanged data.
    std::int64_t totalChanges() const;

private:
    sqlite3 *_db;
};

// One numbered schema step. The database's "user_version" is the number of the
// last step applied; a new step is appended with the next number and never edited
// once released.
struct Migration
{
    int version;
    const char *sql;
};

// The service's SQLite database: one connection shared by all request threads
// and guarded by a mutex. Opening it applies the pending migrations.
class Database
{
public:
    // `path` is a file (created with owner-only permissions when missing) or
    // ":memory:". Throws DatabaseError when it cannot be opened or migrated.
    explicit Database(const std::string &path, const std::vector<Migration> &migrations);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Runs `work(Connection&)` while holding the connection.
    template <typename Work> auto run(Work &&work)
    {
        std::lock_guard lock(_mutex);
        Connection connection(_db);
        return work(connection);
    }

    // Runs `work(Connection&)` inside a transaction: committed when `work`
    // returns, rolled back when it throws.
    template <typename Work> auto transaction(Work &&work)
    {
        std::lock_guard lock(_mutex);
        Connection connection(_db);
        connection.executeScript("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(work(connection))>) {
                work(connection);
                connection.executeScript("COMMIT");
            } else {
                auto result = work(connection);
                connection.executeScript("COMMIT");
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

    // The schema version the database is at after opening.
    int schemaVersion();

private:
    void migrate(const std::vector<Migration> &migrations);
    void rollback() noexcept;

    std::recursive_mutex _mutex;
    sqlite3 *_db = nullptr;
};

} // namespace ondrel::service
