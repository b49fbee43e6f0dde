#pragma once

#include <QByteArray>

#include <optional>
#include <stdexcept>

// Protection of the session fallback files. On Windows the bytes are
// encrypted for the current user (DPAPI, user scope). Elsewhere they are kept
// as they are and the file itself is made readable by its owner only.

// Throws FallbackFileError when the platform refuses to protect the data.
QByteArray protectSecret(const QByteArray &plain);
// Nothing when the bytes are not a protected blob of this user.
std::optional<QByteArray> unprotectSecret(const QByteArray &stored);

// A failure of the fallback file itself: it reaches the caller.
class FallbackFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
