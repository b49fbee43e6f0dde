/*
 * Encrypts and decrypts session bytes for the current Windows user through DPAPI. Failing to
 * protect throws, while failing to unprotect returns nothing, so the caller can tell unreadable
 * bytes from an empty secret.
 */
#include "core/platform/file_protection.h"

#include "core/platform/win32/dpapi.h"

#include <string>

QByteArray protectSecret(const QByteArray &plain)
{
    std::string blob;
    if (!protectForCurrentUser(plain.toStdString(), blob))
        throw FallbackFileError("the session could not be protected for this user");
    return QByteArray::fromStdString(blob);
}

std::optional<QByteArray> unprotectSecret(const QByteArray &stored)
{
    std::string plain;
    if (!unprotectForCurrentUser(stored.toStdString(), plain))
        return std::nullopt;
    return QByteArray::fromStdString(plain);
}
