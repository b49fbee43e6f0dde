#pragma once

// Saving a received attachment to the user's disk: a file name that stays
// inside the target folder, the folder itself, and a write that either
// replaces the file whole or leaves the disk as it was.

#include <QByteArray>
#include <QStandardPaths>
#include <QString>

#include <functional>

// The attachment's file name made safe to save: each of < > : " / \ | ? *
// becomes "_", and so does every control character (below U+0020, and
// U+007F). A name that would not name a file of its own inside the folder
// (empty, or made only of dots and spaces, such as "." or "..") becomes
// "attachment". A name that Windows reserves for a device ("CON", "nul.txt",
// "COM1.log" ...) gets a leading "_", so the bytes always reach a file.
QString sanitizedAttachmentName(const QString &filename);

// Where a standard folder lies, or "" when the platform reports none.
using StandardFolderLookup = std::function<QString(QStandardPaths::StandardLocation)>;

// The platform's answer (QStandardPaths::writableLocation).
QString systemStandardFolder(QStandardPaths::StandardLocation location);

// The folder attachments are saved to: the user's downloads folder, else the
// documents folder; "" when the platform knows neither.
QString attachmentTargetFolder(const StandardFolderLookup &lookup = systemStandardFolder);

// The outcome of a save: the full path written (native separators) on
// success, else the reason it failed: a key of the text table (never empty
// then) with the path it is about.
struct AttachmentSaveResult
{
    QString path;
    QString error;
    QString errorPath;
};

// Writes the bytes to the folder under the sanitised name, replacing a file
// of that name, and flushes them to disk. The folder is created when it is
// missing. The bytes go to a temporary file first that is renamed into place
// only when all of them were written, so a failure leaves no partial file and
// an existing file untouched.
AttachmentSaveResult saveAttachmentFile(
    const QString &folder, const QString &filename, const QByteArray &bytes);
