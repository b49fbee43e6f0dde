#pragma once

#include "core/messages/visible_messages.h"
#include "core/network/mail_models.h"

#include <QDateTime>
#include <QHash>

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct sqlite3;

// The signed-in user's mail as the client fetched it, kept between runs: one
// SQLite database per user under the profile folder, in a folder only its
// owner may enter (0700) and a file only its owner may read (0600). The
// user's folder is named after a digest of the address, never the address
// itself. Every write is one transaction, so a killed client leaves the
// store as it was before or after a write, never between. The schema grows
// by numbered migrations (the database's user_version).
class LocalMailStore
{
public:
    // The scope a list row was fetched for: the unified inbox or one folder.
    static QString inboxScope();
    static QString folderScope(const QString &folderId);

    // The store of `email` under `profileFolder`, made when missing. A
    // database that cannot be opened, or that fails its integrity check
    // after a run that did not close it, is moved aside (kept for
    // inspection, never read again) and made anew. Nothing when no database
    // can be made there at all.
    static std::unique_ptr<LocalMailStore> open(const QString &profileFolder, const QString &email);
    // Deletes every file of `email`'s store; true when nothing of it is left.
    static bool remove(const QString &profileFolder, const QString &email);
    // The folder that holds `email`'s store.
    static QString userFolder(const QString &profileFolder, const QString &email);
    // The schema version this build writes.
    static int schemaVersion();

    ~LocalMailStore();
    LocalMailStore(const LocalMailStore &) = delete;
    LocalMailStore &operator=(const LocalMailStore &) = delete;

    QString path() const { return _path; }

    // The newest `limit` rows of a scope, newest first (rows without a time last).
    QList<MessageListItem> rows(const QString &scope, int limit) const;
    qsizetype rowCount(const QString &scope) const;

    // The first `limit` stored rows of a scope that the list would show for
    // this filter (its search, choices and order), in the list's order;
    // `more` when rows past them pass too.
    struct Selection
    {
        QList<MessageListItem> rows;
        bool more = false;
    };
    Selection select(const QString &scope, const MailListFilter &filter, int limit) const;

    // The scope's stored unread rows: all, with attachments, and by category.
    struct UnreadCounts
    {
        int all = 0;
        int withAttachments = 0;
        QHash<QString, int> byCategory;
    };
    UnreadCounts unreadCounts(const QString &scope) const;
    // Puts rows into a scope, replacing stored rows of the same id there.
    bool putRows(const QString &scope, const QList<MessageListItem> &rows);
    // Where the background fill of a scope stands: the cursor of the next
    // older page (none when the service has no more) and the oldest row's time.
    struct FillState
    {
        std::optional<QString> cursor;
        std::optional<QDateTime> oldest;
        bool operator==(const FillState &) const = default;
    };
    std::optional<FillState> fillState(const QString &scope) const;
    // A page of the fill and where the fill then stands, in one transaction:
    // a fill cut off at any moment goes on from the last page stored.
    bool putFillPage(const QString &scope, const QList<MessageListItem> &rows, const FillState &state);
    // The service's last answer of a kind ("accounts", "folders", "message")
    // for a key (none, a mailbox id, a message id), kept to be read offline.
    bool keep(const QString &kind, const QString &key, const QByteArray &json);
    std::optional<QByteArray> kept(const QString &kind, const QString &key) const;
    // A read mark the service confirmed, in every scope that holds the message.
    bool setRead(const QString &id, bool read);

private:
    LocalMailStore(sqlite3 *db, QString path);
    bool _inTransaction(const std::function<bool()> &write);
    bool _writeRows(const QString &scope, const QList<MessageListItem> &rows);

    sqlite3 *_db;
    QString _path;
};
