/*
 * Turns the draft being edited into a JSON file and back, holding changes in memory until a
 * single-shot timer or an explicit flush writes them. The folder and the key together name the
 * file, and without either one nothing is stored. update() parks a change in _pending, flush()
 * takes it out, and _write() replaces or removes the file. _onDisk remembers the file's content,
 * so an unchanged draft costs no write.
 */
#include "core/stores/draft_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr QFileDevice::Permissions ownerOnlyFolder
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A draft holds text and file paths only: anything larger is not ours.
constexpr qint64 maxDraftFileBytes = 16 * 1024 * 1024;

// Stored in each file and compared on reading: raising it makes drafts already on disk load as
// none.
constexpr int draftFormat = 1;

QByteArray toJson(const Draft &draft)
{
    QJsonArray paths;
    for (const QString &path : draft.attachmentPaths)
        paths.append(path);
    const QJsonObject object {
        { u"format"_s, draftFormat },
        { u"accountId"_s, draft.accountId },
        { u"to"_s, draft.to },
        { u"subject"_s, draft.subject },
        { u"body"_s, draft.body },
        { u"attachments"_s, paths },
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<Draft> fromJson(const QByteArray &bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // A missing or non-numeric format reads as 0, which is not 1, so such a file is refused too.
    if (object.value(u"format"_s).toInt() != draftFormat)
        return std::nullopt;
    Draft draft;
    draft.accountId = object.value(u"accountId"_s).toString();
    draft.to = object.value(u"to"_s).toString();
    draft.subject = object.value(u"subject"_s).toString();
    draft.body = object.value(u"body"_s).toString();
    const QJsonArray paths = object.value(u"attachments"_s).toArray();
    for (const QJsonValue &path : paths) {
        if (path.isString() && !path.toString().isEmpty())
            draft.attachmentPaths.append(path.toString());
    }
    return draft;
}

} // namespace

QString DraftStore::composerKey()
{
    return u"compose"_s;
}

QString DraftStore::replyKey(const QString &messageId)
{
    // The hex digest has no path separators, whatever the id holds. Its first 32 of 64 characters
    // give a file name such as draft-reply-<32 hex digits>.json.
    const QByteArray digest
        = QCryptographicHash::hash(messageId.toUtf8(), QCryptographicHash::Sha256).toHex();
    return u"reply-"_s + QString::fromLatin1(digest.left(32));
}

DraftStore::DraftStore(QObject *parent)
    : QObject(parent)
{
    _timer.setSingleShot(true);
    _timer.setInterval(defaultSaveDelay);
    connect(&_timer, &QTimer::timeout, this, &DraftStore::flush);
}

DraftStore::~DraftStore()
{
    flush();
}

void DraftStore::setFolder(const QString &folder)
{
    if (_folder == folder)
        return;
    // Must come before the assignment: path() is built from _folder, so a later flush would put
    // the old draft in the new folder.
    flush();
    _folder = folder;
    _onDisk.reset();
}

void DraftStore::setKey(const QString &key)
{
    if (_key == key)
        return;
    flush();
    _key = key;
    _onDisk.reset();
}

QString DraftStore::path() const
{
    if (_folder.isEmpty() || _key.isEmpty())
        return QString();
    return QDir(_folder).filePath(u"draft-"_s + _key + u".json"_s);
}

std::optional<Draft> DraftStore::load()
{
    // The pending change is newer than the file, so it wins; a pending blank draft means the file
    // is about to go.
    if (_pending)
        return isEmpty(*_pending) ? std::nullopt : _pending;
    const QString file = path();
    if (file.isEmpty())
        return std::nullopt;
    QFile input(file);
    if (!input.exists())
        _onDisk = Draft {};
    if (!input.open(QIODevice::ReadOnly) || input.size() > maxDraftFileBytes)
        return std::nullopt;
    std::optional<Draft> draft = fromJson(input.readAll());
    _onDisk = draft.value_or(Draft {});
    if (draft && isEmpty(*draft))
        return std::nullopt;
    return draft;
}

void DraftStore::update(const Draft &draft)
{
    if (path().isEmpty())
        return;
    // Whitespace alone with an account set becomes a plain Draft, so it compares equal to the
    // empty _onDisk of a missing file.
    const Draft stored = isEmpty(draft) ? Draft {} : draft;
    // Skipped only with nothing pending: typing back to the stored text must still replace an
    // older pending change.
    if (!_pending && _onDisk && *_onDisk == stored)
        return;
    if (_pending && *_pending == stored)
        return;
    _pending = stored;
    // A running timer is not restarted: at 2000 ms, changes at 0, 1500 and 1900 give one write at
    // 2000, holding the last.
    if (!_timer.isActive())
        _timer.start();
}

bool DraftStore::flush()
{
    _timer.stop();
    if (!_pending)
        return true;
    const Draft draft = *std::exchange(_pending, std::nullopt);
    const bool written = _write(draft);
    if (written)
        emit saved();
    return written;
}

void DraftStore::discard()
{
    // Timer and pending change go first, or a later timeout would write the discarded draft back.
    _timer.stop();
    _pending.reset();
    _write(Draft {});
}

bool DraftStore::isEmpty(const Draft &draft)
{
    const auto blank = [](const QString &text) { return text.trimmed().isEmpty(); };
    // The account is not counted, so choosing a mailbox alone keeps no draft.
    return blank(draft.to) && blank(draft.subject) && blank(draft.body) && draft.attachmentPaths.isEmpty();
}

bool DraftStore::_write(const Draft &draft)
{
    const QString file = path();
    if (file.isEmpty())
        return false;
    if (isEmpty(draft)) {
        const bool removed = !QFile::exists(file) || QFile::remove(file);
        if (removed)
            _onDisk = Draft {};
        return removed;
    }
    // The folder is the user's, made when the user signed in and removed
    // when they sign out: never made again here, so a change still pending
    // at sign-out cannot bring back a folder of the signed-out user.
    if (!QFileInfo(_folder).isDir())
        return false;
    QFile::setPermissions(_folder, ownerOnlyFolder);
    QSaveFile output(file);
    if (!output.open(QIODevice::WriteOnly))
        return false;
    // Set before any text is written, so the temporary file is never readable by others while it
    // holds the draft.
    output.setPermissions(ownerOnlyFile);
    const QByteArray bytes = toJson(draft);
    if (output.write(bytes) != bytes.size() || !output.commit())
        return false;
    // A file left from an older build may have other modes: the committed
    // file is owner-only whatever it replaced.
    QFile::setPermissions(file, ownerOnlyFile);
    // Recorded only after the commit, so after a failed write the same text still counts as a
    // change.
    _onDisk = draft;
    return true;
}
