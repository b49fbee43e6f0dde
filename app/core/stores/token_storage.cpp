/*
 * Stores and retrieves the session's two entries, trying the secure store first and one file per
 * key second. A read turns to the file when the secure store fails or has no value; a write does
 * so only on failure, and a successful one deletes the file so that no outdated copy remains.
 * Secure store errors are logged and absorbed here, while trouble with the files is thrown as
 * FallbackFileError. _usingFallback tells which place served the last write or the last read that
 * found a value.
 */
#include "core/stores/token_storage.h"

#include "core/platform/file_protection.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions ownerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Only the secure store's own error text ever reaches the log.
void logSecureStoreProblem(const QString &message)
{
    qDebug().noquote() << message;
}

} // namespace

QString TokenStorage::defaultFallbackDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(u"ondrel-mail"_s);
}

void TokenStorage::adoptFallbackFiles(const QString &olderFolder, const QString &folder)
{
    const QStringList keys{QString::fromLatin1(tokenKey), QString::fromLatin1(emailKey)};
    const QDir older(olderFolder);
    const QDir target(folder);
    // The empty path needs its own test because QDir takes it as the current directory, which does
    // exist.
    if (olderFolder.isEmpty() || older.absolutePath() == target.absolutePath() || !older.exists())
        return;
    // The two files count as one session: either of them in the target stops the whole move, so a
    // token is not paired with the address of another session.
    for (const QString &key : keys)
        if (QFile::exists(target.filePath(key)))
            return; // a newer session is already there
    bool any = false;
    for (const QString &key : keys)
        any = any || QFile::exists(older.filePath(key));
    if (!any)
        return;
    if (!target.exists()) {
        const QFileInfo info(folder);
        // Parent folders get default permissions; the last one is made separately so that it is
        // owner-only from the moment it exists.
        if (!QDir().mkpath(info.absolutePath()) || !QDir().mkdir(info.absoluteFilePath(), ownerOnlyFolder))
            return;
    }
    QFile::setPermissions(folder, ownerOnlyFolder);
    for (const QString &key : keys) {
        // Each key moves on its own, so one that is absent or cannot be moved does not hold back
        // the other. rename() does not overwrite an existing file.
        if (QFile::exists(older.filePath(key)) && QFile::rename(older.filePath(key), target.filePath(key)))
            QFile::setPermissions(target.filePath(key), ownerOnlyFile);
    }
    QDir().rmdir(older.absolutePath()); // only when nothing else is left in it
}

TokenStorage::TokenStorage(SecureStore &secureStore, QString fallbackDirectory)
    : _secureStore(secureStore)
    , _fallbackDirectory(std::move(fallbackDirectory))
{
}

QString TokenStorage::_fallbackPath(const QString &key) const
{
    return QDir(_fallbackDirectory).filePath(key);
}

QCoro::Task<bool> TokenStorage::clear()
{
    // The address is removed even when the token's removal could not be confirmed; its own result
    // is dropped.
    const bool tokenGone = co_await _delete(QString::fromLatin1(tokenKey));
    co_await _delete(QString::fromLatin1(emailKey));
    co_return tokenGone;
}

QCoro::Task<std::optional<QString>> TokenStorage::_read(QString key)
{
    try {
        std::optional<QString> value = co_await _secureStore.read(key);
        if (value) {
            _usingFallback = false;
            co_return value;
        }
    } catch (const SecureStoreError &error) {
        logSecureStoreProblem(u"Secure storage read failed ("_s + error.text()
                              + u"); checking local fallback file."_s);
    }
    // Reached after an error and also when the secure store simply has no such key. With no file
    // either, the result is empty and _usingFallback keeps its former value.
    std::optional<QString> fromFile = _readFallbackFile(key);
    if (fromFile)
        _usingFallback = true;
    co_return fromFile;
}

QCoro::Task<> TokenStorage::_write(QString key, QString value)
{
    try {
        co_await _secureStore.write(key, value);
        _usingFallback = false;
        _deleteFallbackFile(key);
        co_return;
    } catch (const SecureStoreError &error) {
        logSecureStoreProblem(u"Secure storage write failed ("_s + error.text() + u"); falling back to local file."_s);
    }
    _usingFallback = true;
    _writeFallbackFile(key, value);
}

QCoro::Task<bool> TokenStorage::_delete(QString key)
{
    bool deleted = false;
    // One retry after a failure: the loop ends at the first success or after attempts 0 and 1.
    for (int attempt = 0; attempt < 2 && !deleted; ++attempt) {
        try {
            co_await _secureStore.remove(key);
            deleted = true;
        } catch (const SecureStoreError &error) {
            logSecureStoreProblem(u"Secure storage delete failed (attempt "_s + QString::number(attempt) + u", "_s
                                  + error.text() + u")."_s);
        }
    }
    bool gone = false;
    if (deleted) {
        try {
            // Reads the key back, since only a confirmed absence counts as gone. An error during
            // this check leaves the answer at false.
            gone = !(co_await _secureStore.read(key)).has_value();
        } catch (const SecureStoreError &) {
            gone = false;
        }
    }
    // Runs whatever the secure store answered; otherwise a later _read() would find the entry
    // again in the file.
    _deleteFallbackFile(key);
    co_return gone;
}

std::optional<QString> TokenStorage::_readFallbackFile(const QString &key) const
{
    QFile file(_fallbackPath(key));
    if (!file.exists())
        return std::nullopt;
    // A missing file means no value, but one that exists and cannot be opened throws, so callers
    // can tell "no session" from "session unreadable".
    if (!file.open(QIODevice::ReadOnly))
        throw FallbackFileError("the session fallback file cannot be read: " + file.errorString().toStdString());
    const QByteArray stored = file.readAll();
    // A file that is not a protected blob (written by hand, or damaged) is
    // taken as plain text rather than refusing to start.
    const QByteArray plain = unprotectSecret(stored).value_or(stored);
    return QString::fromUtf8(plain);
}

void TokenStorage::_writeFallbackFile(const QString &key, const QString &value) const
{
    QDir folder(_fallbackDirectory);
    if (!folder.exists()) {
        const QFileInfo info(_fallbackDirectory);
        if (!QDir().mkpath(info.absolutePath()) || !QDir().mkdir(info.absoluteFilePath(), ownerOnlyFolder))
            throw FallbackFileError("the session fallback folder cannot be created");
    }
    // Owner-only whenever a secret is written, not only when the folder is
    // made: an older or hand-made folder may be open to others.
    QFile::setPermissions(_fallbackDirectory, ownerOnlyFolder);
    // Written beside the target and renamed over it: a crash leaves either the
    // old file or the new one, never half a token.
    QSaveFile file(_fallbackPath(key));
    if (!file.open(QIODevice::WriteOnly))
        throw FallbackFileError("the session fallback file cannot be written: " + file.errorString().toStdString());
    // Set while the file is still empty, so the secret is not first written under wider default
    // permissions.
    file.setPermissions(ownerOnlyFile);
    const QByteArray protectedValue = protectSecret(value.toUtf8());
    // commit() does the rename. After a short write it is not called, and QSaveFile drops its
    // temporary file, leaving the earlier one in place.
    if (file.write(protectedValue) != protectedValue.size() || !file.commit())
        throw FallbackFileError("the session fallback file cannot be written: " + file.errorString().toStdString());
    QFile::setPermissions(_fallbackPath(key), ownerOnlyFile);
}

void TokenStorage::_deleteFallbackFile(const QString &key) const
{
    QFile file(_fallbackPath(key));
    // A file that is already absent counts as deleted, so the call can be repeated.
    if (file.exists() && !file.remove())
        throw FallbackFileError("the session fallback file cannot be deleted: " + file.errorString().toStdString());
}
