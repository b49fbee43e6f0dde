#include "core/mail/attachment_saving.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

bool isForbiddenNameCharacter(char16_t c)
{
    switch (c) {
    case u'<':
    case u'>':
    case u':':
    case u'"':
    case u'/':
    case u'\\':
    case u'|':
    case u'?':
    case u'*':
        return true;
    default:
        return c < 0x20 || c == 0x7F;
    }
}

// Names Windows gives to devices in every folder, whatever the extension:
// a file saved as "nul.txt" would be written to the device, not to disk.
bool isDeviceName(const QString &name)
{
    const QString stem = name.section(u'.', 0, 0).trimmed().toUpper();
    static const QStringList devices = { u"CON"_s, u"PRN"_s, u"AUX"_s, u"NUL"_s, u"CONIN$"_s, u"CONOUT$"_s };
    if (devices.contains(stem))
        return true;
    return stem.size() == 4 && (stem.startsWith(u"COM"_s) || stem.startsWith(u"LPT"_s)) && stem.at(3) >= u'1'
        && stem.at(3) <= u'9';
}

} // namespace

QString sanitizedAttachmentName(const QString &filename)
{
    QString name = filename;
    bool onlyDotsAndSpaces = true;
    for (QChar &c : name) {
        if (isForbiddenNameCharacter(c.unicode()))
            c = u'_';
        if (c != u'.' && c != u' ')
            onlyDotsAndSpaces = false;
    }
    if (onlyDotsAndSpaces)
        return u"attachment"_s;
    if (isDeviceName(name))
        return u'_' + name;
    return name;
}

QString systemStandardFolder(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location);
}

QString attachmentTargetFolder(const StandardFolderLookup &lookup)
{
    const QString downloads = lookup(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty())
        return downloads;
    return lookup(QStandardPaths::DocumentsLocation);
}

AttachmentSaveResult saveAttachmentFile(
    const QString &folder, const QString &filename, const QByteArray &bytes)
{
    AttachmentSaveResult result;
    if (folder.isEmpty()) {
        result.error = u"saveNoFolder"_s;
        return result;
    }
    const QString absoluteFolder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString path = absoluteFolder + u'/' + sanitizedAttachmentName(filename);
    const QString shownPath = QDir::toNativeSeparators(path);

    if (!QDir().mkpath(absoluteFolder)) {
        result.error = u"saveFolderNotCreated"_s;
        result.errorPath = QDir::toNativeSeparators(absoluteFolder);
        return result;
    }
    if (QFileInfo(path).isDir()) {
        result.error = u"saveFolderInTheWay"_s;
        result.errorPath = shownPath;
        return result;
    }

    QSaveFile file(path);
    // Without a temporary file (a folder that allows no new files) the write
    // would go straight into the target; a failure must never leave half a file.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = u"saveNotWritten"_s;
        result.errorPath = shownPath;
        return result;
    }
    if (file.write(bytes) != bytes.size()) {
        result.error = u"saveNotWritten"_s;
        result.errorPath = shownPath;
        file.cancelWriting();
        return result;
    }
    // commit() flushes, syncs to disk and renames the temporary file into place.
    if (!file.commit()) {
        result.error = u"saveNotWritten"_s;
        result.errorPath = shownPath;
        return result;
    }
    result.path = shownPath;
    return result;
}
