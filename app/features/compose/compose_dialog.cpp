/*
 * Holds one message while it is written, keeps it as a draft, attaches files to it and sends it.
 * start() fills the fields and brings back a stored draft; after that each edit emits changed(),
 * which rebuilds the list models and hands the message to the draft store. Picking, reading and
 * sending are coroutines: _attaching and _sending keep them from overlapping, and a guarded
 * pointer is tested after each wait because the dialog may be gone. File reading and
 * fingerprinting run on worker threads, using only values passed to them. _attachments and
 * _attachmentPaths are parallel lists and must change together.
 */
#include "features/compose/compose_dialog.h"

#include "core/text/app_text.h"
#include "core/text/failure.h"
#include "core/mail/mail_display.h"
#include "core/network/mail_repository.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <array>
#include <exception>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

std::string utf8(const QString &text)
{
    return text.toStdString();
}

qint64 totalBytes(const QList<SendAttachment> &attachments)
{
    qint64 total = 0;
    for (const SendAttachment &attachment : attachments)
        total += attachment.bytes.size();
    return total;
}

} // namespace

QStringList splitRecipients(const QString &to)
{
    static const QRegularExpression separators(u"[,;]"_s);
    QStringList recipients;
    const QStringList pieces = to.split(separators);
    for (const QString &piece : pieces) {
        QString recipient = piece.trimmed();
        // "ann, ;bob;" splits into "ann", " ", "bob" and "", of which only "ann" and "bob" remain.
        if (!recipient.isEmpty())
            recipients.append(std::move(recipient));
    }
    return recipients;
}

QString replySubject(const QString &subject)
{
    // Only the very start counts: "RE: plan" is kept, while a subject with a blank before its
    // "re:" gets another prefix.
    if (subject.startsWith(u"re:"_s, Qt::CaseInsensitive))
        return subject;
    return u"Re: "_s + subject;
}

QString newMailSendKey()
{
    // Three words of 4 bytes give the 12 bytes, and two digits for each byte give the 24
    // characters.
    std::array<quint32, 3> words {};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), qsizetype(sizeof(words)));
    return QString::fromLatin1(bytes.toHex());
}

QByteArray sendFingerprint(const QString &accountId, const QStringList &recipients, const QString &subject,
    const QString &body, const std::optional<QString> &replyToMessageId,
    const QList<SendAttachment> &attachments)
{
    Json to = Json::array();
    for (const QString &recipient : recipients)
        to.push_back(utf8(recipient));
    Json files = Json::array();
    for (const SendAttachment &attachment : attachments)
        files.push_back(attachment.toJson());
    // A nested array keeps the fields apart, so text moved from the subject to the body gives a
    // different fingerprint. The order of recipients and of files counts as well.
    Json message = Json::array();
    message.push_back(utf8(accountId));
    message.push_back(std::move(to));
    message.push_back(utf8(subject));
    message.push_back(utf8(body));
    // A new message is marked by null, which no message id, not even an empty one, can equal.
    message.push_back(replyToMessageId ? Json(utf8(*replyToMessageId)) : Json(nullptr));
    message.push_back(std::move(files));
    const std::string text = message.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

// The result is all or nothing: each failure clears what was read before it. The running total
// first takes a file's measured size and is corrected to the bytes really read, so the next file
// is judged by true numbers.
PickedFiles readPickedFiles(const QStringList &paths, qint64 presentBytes)
{
    PickedFiles result;
    qint64 total = presentBytes;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        total += info.size();
        if (total > maxComposeAttachmentBytes) {
            result.attachments.clear();
            result.overLimit = true;
            return result;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            result.attachments.clear();
            result.error = info.fileName() + u": "_s + file.errorString();
            return result;
        }
        // The file may have grown since it was measured: never read past
        // what the limit still allows.
        const qint64 allowed = maxComposeAttachmentBytes - (total - info.size());
        // One byte more than allowed is requested, so that a file over the limit can be told from
        // one that fits exactly. With 10,000,000 bytes already counted, 485,760 are allowed and up
        // to 485,761 are read; getting that last byte means over the limit.
        QByteArray bytes = file.read(allowed + 1);
        if (bytes.size() > allowed) {
            result.attachments.clear();
            result.overLimit = true;
            return result;
        }
        // A failed read can return few bytes or none, which looks like a short file, so the error
        // state is asked separately.
        if (file.error() != QFileDevice::NoError) {
            result.attachments.clear();
            result.error = info.fileName() + u": "_s + file.errorString();
            return result;
        }
        // Replaces the measured size by the real one: a file measured at 500 bytes that gave 480
        // lowers the total by 20.
        total += bytes.size() - info.size();
        result.attachments.append(SendAttachment { info.fileName(), std::move(bytes) });
    }
    return result;
}

// -- QuickFileChooser ---------------------------------------------------------

QuickFileChooser::QuickFileChooser(QObject *parent)
    : QObject(parent)
{
}

QuickFileChooser::~QuickFileChooser() = default;

QCoro::Task<QStringList> QuickFileChooser::chooseFiles()
{
    // A second pick while one is open gets an empty list, the same answer as a cancelled one, and
    // opens no further dialog.
    if (_waiting)
        co_return QStringList();
    _waiting = true;
    // Listening for answered() begins only after this emission, so the view has to answer later,
    // not from within its handler.
    emit openRequested();
    // The answer arrives queued on the chooser: when the chooser goes away
    // first, it never comes and the waiting pick is dropped.
    QStringList files = co_await qCoro(this, &QuickFileChooser::answered);
    co_return files;
}

void QuickFileChooser::accept(const QList<QUrl> &files)
{
    if (!_waiting)
        return;
    QStringList paths;
    // A URL that is not a local file is passed on as its full text instead of being dropped.
    for (const QUrl &url : files)
        paths.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
    // Cleared before answered() goes out, so a pick started in response to it is not refused. A
    // late second accept() or cancel() finds no pick waiting and does nothing.
    _waiting = false;
    emit answered(paths);
}

void QuickFileChooser::cancel()
{
    if (!_waiting)
        return;
    _waiting = false;
    emit answered(QStringList());
}

// -- ComposeDialogState --------------------------------------------------------

ComposeDialogState::ComposeDialogState(QObject *parent)
    : QObject(parent)
    , _systemChooser(new QuickFileChooser(this))
{
    // Every change of the mailboxes or the files passes through changed().
    connect(this, &ComposeDialogState::changed, this, &ComposeDialogState::_updateRows);
    // ... and so does every change worth keeping as a draft.
    connect(this, &ComposeDialogState::changed, this, &ComposeDialogState::_keepDraft);
}

ComposeDialogState::~ComposeDialogState() = default;

void ComposeDialogState::start(
    QList<MailAccount> accounts, std::optional<MailMessage> replyTo, const QString &initialBody)
{
    _accounts = std::move(accounts);
    _replyTo = std::move(replyTo);
    if (_replyTo) {
        // A reply goes out from the mailbox that holds the answered message, and chooseAccount()
        // refuses to change it.
        _accountId = _replyTo->accountId;
        _to = senderEmail(_replyTo->fromAddress);
        _subject = replySubject(_replyTo->subject);
    } else {
        _accountId = _accounts.isEmpty() ? QString() : _accounts.first().id;
        _to.clear();
        _subject.clear();
    }
    _body = initialBody;
    _attachments.clear();
    _attachmentPaths.clear();
    _draftRestored = false;

    // What was left unsent last time comes back. A reply's text is the reply
    // panel's, which keeps the same draft: the panel's is the newer.
    _drafts.setKey(_replyTo ? DraftStore::replyKey(_replyTo->id) : DraftStore::composerKey());
    QStringList restoredPaths;
    // Loaded before changed() is emitted, since that signal runs _keepDraft(), which would hand
    // the bare start values to the store first.
    if (const std::optional<Draft> draft = _drafts.load()) {
        restoredPaths = draft->attachmentPaths;
        if (_replyTo) {
            // A draft the reply panel wrote alone has no recipients or
            // subject: the reply's own stay then.
            const bool ownTo = !draft->to.isEmpty() && draft->to != _to;
            const bool ownSubject = !draft->subject.isEmpty() && draft->subject != _subject;
            if (ownTo)
                _to = draft->to;
            if (ownSubject)
                _subject = draft->subject;
            // A draft with nothing but body text does not set the flag for a reply, because its
            // body is not taken from here.
            _draftRestored = ownTo || ownSubject || !restoredPaths.isEmpty();
        } else {
            // The stored mailbox is used only if it is still in the list; otherwise the first one
            // stays selected.
            for (const MailAccount &account : std::as_const(_accounts)) {
                if (account.id == draft->accountId)
                    _accountId = account.id;
            }
            _to = draft->to;
            _subject = draft->subject;
            _body = draft->body;
            _draftRestored = true; // the store keeps no empty draft
        }
    }
    emit changed();
    if (!restoredPaths.isEmpty())
        _restoreAttachments(std::move(restoredPaths));
}

void ComposeDialogState::_keepDraft()
{
    // While restored files are being read, _attachmentPaths does not hold them yet, so the message
    // in that state is not handed over. After delivery the fields are still filled but must not
    // become a draft again.
    if (_restoring || _delivered)
        return;
    if (!hasUnsentContent()) {
        // An empty draft replaces what was kept when the user has cleared everything. For a reply,
        // a changed recipient or subject alone does not count as content.
        _drafts.update(Draft {});
        return;
    }
    _drafts.update(Draft { _accountId, _to, _subject, _body, _attachmentPaths });
}

void ComposeDialogState::closeUnsent()
{
    // Said only when it is true: there is something to keep, and the write
    // went through.
    if (!_delivered && hasUnsentContent() && keepForClosing())
        emit notice(_text(u"draftSaved"));
}

// Hands over the current state first, so that flush() writes the latest text. A failed write still
// gives true when there is nothing unsent to lose.
bool ComposeDialogState::keepForClosing()
{
    if (_delivered)
        return true;
    _keepDraft();
    // An empty path means there is nowhere to write, so it counts as not written.
    const bool written = !_drafts.path().isEmpty() && _drafts.flush();
    return written || !hasUnsentContent();
}

void ComposeDialogState::discardDraft()
{
    if (_sending)
        return;
    if (!_replyTo) {
        _to.clear();
        _subject.clear();
    }
    _body.clear();
    _attachments.clear();
    _attachmentPaths.clear();
    _draftRestored = false;
    // Comes after the fields are cleared and before changed(): the _keepDraft() run by that signal
    // then finds nothing unsent and hands over an empty draft.
    _drafts.discard();
    emit changed();
}

QCoro::Task<> ComposeDialogState::_restoreAttachments(QStringList paths)
{
    if (_attaching || _sending)
        co_return;
    // Blocks attaching, sending and removing until the lists are filled, so a message cannot leave
    // without its restored files.
    _attaching = true;
    _restoring = true;
    emit changed();

    QPointer<ComposeDialogState> self(this);
    // The count starts at 0 because start() has emptied the attachments. The paths are a copy
    // owned by the coroutine and stay valid across the wait.
    QFuture<PickedFiles> reading = QtConcurrent::run(readPickedFiles, paths, qint64(0));
    const PickedFiles picked = co_await std::move(reading);
    if (!self)
        co_return;
    if (picked.overLimit)
        _setError(_text(u"attachmentLimits"));
    else if (!picked.error.isEmpty())
        _setError(picked.error);
    else if (picked.attachments.size() <= maxComposeAttachments) {
        // Both lists are replaced together, and only on success; after a failed read the restored
        // text stays without files.
        _attachments = picked.attachments;
        _attachmentPaths = paths;
    }
    _restoring = false;
    _attaching = false;
    emit changed();
}

void ComposeDialogState::setLanguage(const QString &language)
{
    if (_language == language)
        return;
    // Texts made on request follow the new language, but an error already stored keeps its
    // wording.
    _language = language;
    emit changed();
}

void ComposeDialogState::setTo(const QString &to)
{
    if (_to == to)
        return;
    _to = to;
    emit changed();
}

void ComposeDialogState::setSubject(const QString &subject)
{
    if (_subject == subject)
        return;
    _subject = subject;
    emit changed();
}

void ComposeDialogState::setBody(const QString &body)
{
    if (_body == body)
        return;
    _body = body;
    emit changed();
}

// Rebuilds both models from scratch; it runs on each changed(), so no caller has to refresh them.
void ComposeDialogState::_updateRows()
{
    QList<AccountChoice> choices;
    choices.reserve(_accounts.size());
    for (const MailAccount &account : std::as_const(_accounts))
        choices.append({ account.id, account.emailAddress });
    _accountChoices.setRows(choices);

    QList<ComposeAttachmentRow> rows;
    rows.reserve(_attachments.size());
    QHash<QString, int> seen;
    for (const SendAttachment &attachment : std::as_const(_attachments)) {
        // Numbers files of equal name so that their keys differ: two "a.pdf" get 0 and 1. The
        // separator keeps name and number apart, as "a1" with 0 and "a" with 10 would otherwise
        // both read "a10".
        const int before = seen[attachment.filename]++;
        rows.append({ attachment.filename, kilobyteSizeLabel(attachment.bytes.size()),
            attachment.filename + u'\x1f' + QString::number(before) });
    }
    _attachmentRows.setRows(rows);
}

int ComposeDialogState::accountIndex() const
{
    // With no mailbox chosen the answer is -1, as it is for an id missing from the list, which can
    // happen when the answered message's mailbox is not among the accounts.
    if (_accountId.isEmpty())
        return -1;
    for (qsizetype row = 0; row < _accounts.size(); ++row)
        if (_accounts[row].id == _accountId)
            return int(row);
    return -1;
}

void ComposeDialogState::chooseAccount(int row)
{
    if (_replyTo || _sending || row < 0 || row >= _accounts.size())
        return;
    const QString &id = _accounts[row].id;
    if (_accountId == id)
        return;
    _accountId = id;
    emit changed();
}

void ComposeDialogState::removeAttachment(int row)
{
    if (_sending || _attaching || row < 0 || row >= _attachments.size())
        return;
    // The same row leaves both lists, so each later file keeps its own path.
    _attachments.removeAt(row);
    if (row < _attachmentPaths.size())
        _attachmentPaths.removeAt(row);
    emit changed();
}

MailRepository *ComposeDialogState::_repo() const
{
    return _repository;
}

void ComposeDialogState::_setError(std::optional<QString> error)
{
    // Emits nothing itself: callers follow it with changed(), often after clearing a flag, so the
    // view sees both at once.
    _error = std::move(error);
}

QString ComposeDialogState::_text(QStringView key) const
{
    return appText(_language, key);
}

QCoro::Task<> ComposeDialogState::_attach()
{
    if (_attaching || _sending)
        co_return;
    // Set before the chooser opens, so sending and a second pick are refused for as long as it is
    // open.
    _attaching = true;
    _setError(std::nullopt);
    emit changed();

    QPointer<ComposeDialogState> self(this);
    try {
        FileChooser *chooser = _chooser ? _chooser : static_cast<FileChooser *>(_systemChooser);
        const QStringList paths = co_await chooser->chooseFiles();
        if (!self)
            co_return;
        if (!paths.isEmpty()) {
            // Checked before any file is read: with 8 attached, picking 3 makes 11, over the limit
            // of 10, and none is added.
            if (_attachments.size() + paths.size() > maxComposeAttachments) {
                _setError(_text(u"attachmentLimits"));
            } else {
                // Reading (and later encoding) 10 MiB must not stall the
                // window: the files are read on a worker thread.
                const qint64 present = totalBytes(_attachments);
                const PickedFiles picked = co_await QtConcurrent::run(readPickedFiles, paths, present);
                if (!self)
                    co_return;
                if (picked.overLimit) {
                    _setError(_text(u"attachmentLimits"));
                } else if (!picked.error.isEmpty()) {
                    _setError(picked.error);
                } else if (totalBytes(_attachments) + totalBytes(picked.attachments)
                        > maxComposeAttachmentBytes
                    || _attachments.size() + picked.attachments.size() > maxComposeAttachments) {
                    _setError(_text(u"attachmentLimits"));
                } else {
                    // A successful read gives one attachment for each path in the same order, so
                    // appending both keeps the lists parallel.
                    _attachments.append(picked.attachments);
                    _attachmentPaths.append(paths);
                }
            }
        }
    } catch (...) {
        if (!self)
            co_return;
        _setError(failureText(Failure::ofCurrent(Failure::Action::AttachFiles), _language));
    }
    if (!self)
        co_return;
    // Cancelled picks, errors and successes all end here; leaving the flag set would block sending
    // for good.
    _attaching = false;
    emit changed();
}

QCoro::Task<> ComposeDialogState::_send()
{
    if (_sending || _attaching)
        co_return;
    const QStringList recipients = splitRecipients(_to);
    // The subject may be empty. The body is trimmed only for this test and is sent as written.
    if (_accountId.isEmpty() || recipients.isEmpty() || _body.trimmed().isEmpty()) {
        _setError(_text(u"mailSendRequired"));
        emit changed();
        co_return;
    }
    // The limit is in UTF-8 bytes, not characters: 600,000 letters "é" take 1,200,000 bytes and
    // are refused.
    if (_body.toUtf8().size() > maxComposeBodyBytes) {
        _setError(_text(u"mailBodyTooLong"));
        emit changed();
        co_return;
    }

    // Everything is disabled while sending, so the message cannot change
    // between the fingerprint and the request.
    _sending = true;
    _setError(std::nullopt);
    emit changed();

    QPointer<ComposeDialogState> self(this);
    OutgoingDraft draft;
    draft.accountId = _accountId;
    draft.to = recipients;
    draft.subject = _subject;
    draft.bodyText = _body;
    if (_replyTo)
        draft.replyToMessageId.emplace(_replyTo->id);
    draft.attachments = _attachments;
    try {
        // The fingerprint holds the attachments in Base64: made off the UI thread.
        const QByteArray fingerprint = co_await QtConcurrent::run(::sendFingerprint, draft.accountId,
            draft.to, draft.subject, draft.bodyText, draft.replyToMessageId, draft.attachments);
        if (!self)
            co_return;
        // An unchanged message keeps its key, so a retry after a lost answer can be recognised as
        // the same send. Changing one letter changes the fingerprint and brings a new key.
        if (fingerprint != _sendFingerprint) {
            _sendFingerprint = fingerprint;
            _sendKey = newMailSendKey();
        }
        draft.idempotencyKey = _sendKey;

        MailRepository *repository = _repo();
        // Thrown inside the try block, so a missing repository ends in the same error text and
        // cleanup as a failed request.
        if (!repository)
            throw std::runtime_error("no mail repository");
        // The draft is moved away here and must not be used afterwards; the fields stay in the
        // state for a retry.
        co_await repository->sendMessage(std::move(draft));
        if (!self)
            co_return;
        _sending = false;
        // Set before changed(), whose _keepDraft() would otherwise store the message just sent as
        // a new draft.
        _delivered = true;
        _drafts.discard();
        emit changed();
        emit notice(_text(u"mailSent"));
        // Comes last, with an immediate return, because a receiver may close the dialog and
        // destroy this state.
        emit sent();
        co_return;
    } catch (...) {
        if (!self)
            co_return;
        // Fingerprint and key are kept on failure, which is what lets the next attempt reuse them.
        _setError(failureText(Failure::ofCurrent(Failure::Action::Send), _language));
    }
    if (!self)
        co_return;
    _sending = false;
    emit changed();
}
