#pragma once

#include "core/stores/draft_store.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The selected range of the reply draft, in UTF-16 units; start == end when
// only the caret is placed.
struct DraftSelection
{
    qsizetype start = 0;
    qsizetype end = 0;
    friend bool operator==(const DraftSelection &, const DraftSelection &) = default;
};

// One change of the draft: replace [start, end) by `replacement`, then place
// the caret at `caret` with nothing selected. Applying it through the text
// field's own remove/insert keeps the field's undo history.
struct DraftEdit
{
    qsizetype start = 0;
    qsizetype end = 0;
    QString replacement;
    qsizetype caret = 0;

    QString applyTo(const QString &draft) const;
    friend bool operator==(const DraftEdit &, const DraftEdit &) = default;
};

// The range an editing operation works on: the selection when the field has
// a valid one (inside the draft; a reversed one is put in order), otherwise
// (the field was never focused) the empty range at the end of the draft.
DraftSelection draftRange(const QString &draft, const std::optional<DraftSelection> &selection);

// Puts text in place of the range, caret directly after it.
DraftEdit draftInsert(const QString &draft, const std::optional<DraftSelection> &selection, const QString &text);

// Wraps the range in the marker on both sides, caret after the closing one.
// An empty range gets the marker twice ("****" for bold).
DraftEdit draftSurround(const QString &draft, const std::optional<DraftSelection> &selection, const QString &marker);

// The reply box under an opened message: the editing rules of its toolbar and
// quick replies, the hand-over of the draft to the composer, and keeping the
// draft on disk per message so that it comes back when the message is shown
// again. The text itself lives in the view's text field; the view passes it
// in with its selection and applies the edit it gets back, and reports every
// change (edited).
class ReplyDraftState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The draft is with the composer: the send button is disabled.
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    // Where drafts are kept (the signed-in user's folder); "" keeps none.
    Q_PROPERTY(QString draftFolder READ draftFolder WRITE setDraftFolder NOTIFY draftFolderChanged)
    // The message answered; a new one brings back its own kept draft.
    Q_PROPERTY(QString messageId READ messageId WRITE setMessageId NOTIFY messageIdChanged)

public:
    explicit ReplyDraftState(QObject *parent = nullptr);

    bool sending() const { return _sending; }
    const QString &draftFolder() const { return _drafts.folder(); }
    void setDraftFolder(const QString &folder);
    const QString &messageId() const { return _messageId; }
    void setMessageId(const QString &messageId);
    DraftStore &drafts() { return _drafts; }

    // {start, end, replacement, caret} of the edit. `focused` tells whether
    // the field has ever had the keyboard focus (else its selection means
    // nothing and the range is the end of the draft).
    Q_INVOKABLE QVariantMap insertEdit(const QString &draft, int selectionStart, int selectionEnd, bool focused,
                                       const QString &text) const;
    Q_INVOKABLE QVariantMap surroundEdit(const QString &draft, int selectionStart, int selectionEnd, bool focused,
                                         const QString &marker) const;

    // Hands the draft to the composer (sendRequested), even when it is empty:
    // the composer checks it. Nothing happens while a hand-over is running.
    Q_INVOKABLE void send(const QString &draft);
    // The composer has closed: clears the draft (clearDraft) when the reply
    // was sent, and enables the send button again either way.
    Q_INVOKABLE void finish(bool sent);
    // The same, with the text the composer was left with: an unsent reply
    // goes on from there (draftLoaded), with what else the composer kept.
    Q_INVOKABLE void composerClosed(bool sent, const QString &body);
    // The draft's text changed; it is kept a moment later.
    Q_INVOKABLE void edited(const QString &draft);

signals:
    void sendingChanged();
    void draftFolderChanged();
    void messageIdChanged();
    void sendRequested(const QString &draft);
    void clearDraft();
    // The field shows this text: the kept draft of the message now shown.
    void draftLoaded(const QString &draft);
    // What the user left unsent for this message came back from disk.
    void draftRestored();

private:
    void _setSending(bool sending);
    void _load(bool evenWhenNone);

    bool _sending = false;
    QString _messageId;
    Draft _draft; // as kept: the text, and what the composer added to it
    DraftStore _drafts;
};
