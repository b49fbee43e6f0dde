/*
 * Computes text edits for a reply field and carries its draft between that field, the draft store
 * and a composer. The edit functions are pure: they settle a range, then return the replacement
 * and caret for the view to apply. ReplyDraftState mirrors the field's text in _draft, and edited
 * passes changes on to the store. send locks the state through _sending until finish,
 * composerClosed or a new message id releases it, and edits reported in between are ignored.
 */
#include "features/reading/reply_draft.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QVariantMap editMap(const DraftEdit &edit)
{
    // The offsets are narrowed to int, a plain number type for QML.
    return QVariantMap{
        {u"start"_s, int(edit.start)},
        {u"end"_s, int(edit.end)},
        {u"replacement"_s, edit.replacement},
        {u"caret"_s, int(edit.caret)},
    };
}

std::optional<DraftSelection> fieldSelection(int start, int end, bool focused)
{
    if (!focused)
        return std::nullopt;
    return DraftSelection{start, end};
}

} // namespace

QString DraftEdit::applyTo(const QString &draft) const
{
    QString result = draft;
    // Needs a range that lies inside this draft, such as one draftRange returned for the same
    // text.
    result.replace(start, end - start, replacement);
    return result;
}

DraftSelection draftRange(const QString &draft, const std::optional<DraftSelection> &selection)
{
    const qsizetype length = draft.size();
    if (selection) {
        const qsizetype start = std::min(selection->start, selection->end);
        const qsizetype end = std::max(selection->start, selection->end);
        // A selection that no longer fits is dropped, not clamped: 2 to 9 in a draft of 5 units
        // becomes 5 to 5.
        if (start >= 0 && end <= length)
            return DraftSelection{start, end};
    }
    return DraftSelection{length, length};
}

DraftEdit draftInsert(const QString &draft, const std::optional<DraftSelection> &selection, const QString &text)
{
    const DraftSelection range = draftRange(draft, selection);
    return DraftEdit{range.start, range.end, text, range.start + text.size()};
}

DraftEdit draftSurround(const QString &draft, const std::optional<DraftSelection> &selection, const QString &marker)
{
    const DraftSelection range = draftRange(draft, selection);
    const QString wrapped = marker + QStringView(draft).sliced(range.start, range.end - range.start) + marker;
    // With "world" selected at 6 to 11 and the marker "**", the replacement has 9 units and the
    // caret lands at 15.
    return DraftEdit{range.start, range.end, wrapped, range.start + wrapped.size()};
}

ReplyDraftState::ReplyDraftState(QObject *parent)
    : QObject(parent)
{
}

QVariantMap ReplyDraftState::insertEdit(const QString &draft, int selectionStart, int selectionEnd, bool focused,
                                        const QString &text) const
{
    return editMap(draftInsert(draft, fieldSelection(selectionStart, selectionEnd, focused), text));
}

QVariantMap ReplyDraftState::surroundEdit(const QString &draft, int selectionStart, int selectionEnd, bool focused,
                                          const QString &marker) const
{
    return editMap(draftSurround(draft, fieldSelection(selectionStart, selectionEnd, focused), marker));
}

void ReplyDraftState::setDraftFolder(const QString &folder)
{
    if (folder == _drafts.folder())
        return;
    _drafts.setFolder(folder);
    // When the new folder has no draft for this message, the field's text is left alone.
    _load(false);
    emit draftFolderChanged();
}

void ReplyDraftState::setMessageId(const QString &messageId)
{
    if (messageId == _messageId)
        return;
    _messageId = messageId;
    // A hand-over of the previous message must not block the reply to this one. The load then
    // replaces the field's text even when nothing was kept, so no text carries over between
    // messages.
    _setSending(false);
    _load(true);
    emit messageIdChanged();
}

void ReplyDraftState::_load(bool evenWhenNone)
{
    // Setting the key first writes what is pending for the previous message.
    _drafts.setKey(_messageId.isEmpty() ? QString() : DraftStore::replyKey(_messageId));
    const std::optional<Draft> kept = _drafts.load();
    if (!kept && !evenWhenNone)
        return;
    // Set before the signal, so a field that reports the loaded text back through edited finds it
    // equal and nothing is written.
    _draft = kept.value_or(Draft {});
    emit draftLoaded(_draft.body);
    if (kept)
        emit draftRestored();
}

void ReplyDraftState::edited(const QString &draft)
{
    // While the composer has the draft, the composer keeps it.
    if (_sending || draft == _draft.body)
        return;
    _draft.body = draft;
    // Blank text without attachments is stored as an empty draft; with attachments the draft is
    // kept whole.
    _drafts.update(draft.trimmed().isEmpty() && _draft.attachmentPaths.isEmpty() ? Draft {} : _draft);
}

void ReplyDraftState::send(const QString &draft)
{
    if (_sending)
        return;
    // Must come before _setSending(true), because edited ignores changes while sending.
    edited(draft);
    // The composer reads the kept draft: it must be on disk first.
    _drafts.flush();
    _setSending(true);
    emit sendRequested(draft);
}

void ReplyDraftState::finish(bool sent)
{
    if (sent) {
        _drafts.discard();
        _draft = Draft {};
        emit clearDraft();
    }
    // Released last, so edits the view reports while handling clearDraft are still ignored.
    _setSending(false);
}

void ReplyDraftState::composerClosed(bool sent, const QString &body)
{
    if (!sent) {
        // The composer kept what it had on disk; the field goes on from its text.
        _draft = _drafts.load().value_or(Draft {});
        // The stored draft supplies the rest, such as attachment paths, while the composer's
        // closing text replaces its body.
        _draft.body = body;
        emit draftLoaded(body);
    }
    finish(sent);
}

void ReplyDraftState::_setSending(bool sending)
{
    if (_sending == sending)
        return;
    _sending = sending;
    emit sendingChanged();
}
