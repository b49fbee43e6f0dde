#include "core/platform/file_protection.h"

// Non-Windows platforms: owner-only file permissions do the protecting.

QByteArray protectSecret(const QByteArray &plain)
{
    return plain;
}

std::optional<QByteArray> unprotectSecret(const QByteArray &stored)
{
    return stored;
}
