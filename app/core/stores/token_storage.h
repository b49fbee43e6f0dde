#pragma once

#include "core/platform/secure_store.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// Keeps the session (bearer token and e-mail address) across runs: in the
// secure credential store, or, when that store fails, in owner-only files
// under the application's data folder.
class TokenStorage
{
public:
    static constexpr auto tokenKey = "ondrel_mail_token";
    static constexpr auto emailKey = "ondrel_mail_email";

    // <application data folder>/ondrel-mail
    static QString defaultFallbackDirectory();
    // Moves a session's fallback files from an older folder into `folder`
    // once: only when `folder` holds none of them yet. Best effort; a file
    // that cannot be moved stays where it is.
    static void adoptFallbackFiles(const QString &olderFolder, const QString &folder);

    TokenStorage(SecureStore &secureStore, QString fallbackDirectory = defaultFallbackDirectory());

    bool usingFallback() const { return _usingFallback; }
    const QString &fallbackDirectory() const { return _fallbackDirectory; }

    QCoro::Task<std::optional<QString>> readToken() { return _read(QString::fromLatin1(tokenKey)); }
    QCoro::Task<std::optional<QString>> readEmail() { return _read(QString::fromLatin1(emailKey)); }
    QCoro::Task<> writeToken(QString value) { return _write(QString::fromLatin1(tokenKey), std::move(value)); }
    QCoro::Task<> writeEmail(QString value) { return _write(QString::fromLatin1(emailKey), std::move(value)); }
    // Removes both entries; the result tells whether the token left the secure store.
    QCoro::Task<bool> clear();

    QString _fallbackPath(const QString &key) const;

private:
    QCoro::Task<std::optional<QString>> _read(QString key);
    QCoro::Task<> _write(QString key, QString value);
    QCoro::Task<bool> _delete(QString key);

    std::optional<QString> _readFallbackFile(const QString &key) const;
    void _writeFallbackFile(const QString &key, const QString &value) const;
    void _deleteFallbackFile(const QString &key) const;

    SecureStore &_secureStore;
    QString _fallbackDirectory;
    bool _usingFallback = false;
};
