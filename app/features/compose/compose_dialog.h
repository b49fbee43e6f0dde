#pragma once

#include "core/lists/account_choice.h"
#include "core/lists/gadget_list_model.h"
#include "core/network/mail_models.h"
#include "core/stores/draft_store.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class MailRepository;

// Attachments of one message: at most this many files ...
constexpr qsizetype maxComposeAttachments = 10;
// ... and at most this many bytes of content in total (10 MiB).
constexpr qint64 maxComposeAttachmentBytes = 10'485'760;
// The message text: at most this many bytes in UTF-8 (1 MiB), as the service takes.
constexpr qint64 maxComposeBodyBytes = 1'048'576;

// The recipients of a To text: split at every "," and ";", each piece
// trimmed, empty pieces dropped. The addresses themselves are not checked.
QStringList splitRecipients(const QString &to);

// The subject of a reply: kept when it already begins with "re:" in any
// letter case, otherwise "Re: " in front.
QString replySubject(const QString &subject);

// A new idempotency key for a send: 12 bytes from the system's secure random
// source as 24 lower-case hexadecimal digits.
QString newMailSendKey();

// Describes one message as sent, as JSON text: [account id, [recipients],
// subject, body, answered message id or null, [attachments as sent]]. Two
// sends with the same fingerprint are the same message. The attachments are
// Base64-encoded here, so for large files call it off the UI thread.
QByteArray sendFingerprint(const QString &accountId, const QStringList &recipients, const QString &subject,
    const QString &body, const std::optional<QString> &replyToMessageId,
    const QList<SendAttachment> &attachments);

// What reading the picked files gave: the new attachments, or the error to
// show (then none of them is added).
struct PickedFiles
{
    QList<SendAttachment> attachments;
    QString error; // empty on success
    bool overLimit = false; // the error is the size limit
};

// Reads the picked files in order, each after checking that it still fits
// within the byte limit together with `presentBytes` (what is attached
// already); a file over the limit is refused before it is read. The name of
// each attachment is the file's name without its folders. Blocking: the
// composer runs it on a worker thread.
PickedFiles readPickedFiles(const QStringList &paths, qint64 presentBytes);

// Lets the user choose files to attach.
class FileChooser
{
public:
    virtual ~FileChooser() = default;
    // The chosen files' local paths, in order; empty when the user cancelled.
    // Throws when choosing failed.
    virtual QCoro::Task<QStringList> chooseFiles() = 0;
};

// The system's chooser for opening several files, shown by the dialog's view
// (a Qt Quick Dialogs FileDialog): chooseFiles asks the view to open it, and
// the view hands back what the user chose.
class QuickFileChooser : public QObject, public FileChooser
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the compose dialog state")

public:
    explicit QuickFileChooser(QObject *parent = nullptr);
    // A pick still open when the chooser goes away never answers: its
    // waiting operation is dropped with the dialog.
    ~QuickFileChooser() override;

    QCoro::Task<QStringList> chooseFiles() override;

    // From the view: the files the user chose, or cancelled.
    Q_INVOKABLE void accept(const QList<QUrl> &files);
    Q_INVOKABLE void cancel();

signals:
    // The view opens its file dialog.
    void openRequested();
    void answered(const QStringList &files);

private:
    bool _waiting = false;
};

// An attached file as the compose dialog lists it. Each property is a role
// of ComposeDialogState::attachmentRows.
struct ComposeAttachmentRow
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    // "12 KB"
    Q_PROPERTY(QString sizeLabel MEMBER sizeLabel)

public:
    QString name;
    QString sizeLabel;
    QString key; // the name and how many files of that name come before it

    struct KeyOf
    {
        const QString &operator()(const ComposeAttachmentRow &row) const { return row.key; }
    };
    bool operator==(const ComposeAttachmentRow &) const = default;
};

// The compose dialog: a new message or a reply, the sending mailbox,
// attachments, and the send with an idempotency key that stays the same
// while the user retries an unchanged message.
class ComposeDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The language of the texts the state makes (errors, the sent notice).
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
    Q_PROPERTY(bool isReply READ isReply NOTIFY changed)
    Q_PROPERTY(QString to READ to WRITE setTo NOTIFY changed)
    Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY changed)
    Q_PROPERTY(QString body READ body WRITE setBody NOTIFY changed)
    Q_PROPERTY(QString accountId READ accountId NOTIFY changed)
    // The From drop-down's mailboxes (roles: AccountChoice).
    Q_PROPERTY(QAbstractItemModel *accountChoices READ accountChoiceModel CONSTANT)
    // The row of accountId in accountChoices, -1 when none.
    Q_PROPERTY(int accountIndex READ accountIndex NOTIFY changed)
    Q_PROPERTY(bool hasAccounts READ hasAccounts NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(bool attaching READ attaching NOTIFY changed)
    // Send is offered: not sending, not attaching, and some mailbox exists.
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    // Something the user wrote or attached would be lost if the dialog went
    // away now (the text a reply starts with does not count).
    Q_PROPERTY(bool hasUnsentContent READ hasUnsentContent NOTIFY changed)
    // The dialog opened with what the user had left unsent last time.
    Q_PROPERTY(bool draftRestored READ draftRestored NOTIFY changed)
    // The attached files, in the order added (roles: ComposeAttachmentRow).
    Q_PROPERTY(QAbstractItemModel *attachmentRows READ attachmentRowModel CONSTANT)
    Q_PROPERTY(QuickFileChooser *systemChooser READ systemChooser CONSTANT)

public:
    explicit ComposeDialogState(QObject *parent = nullptr);
    ~ComposeDialogState() override;

    // The start values: the mailboxes in the workspace's order, the message
    // being answered (none for a new message) and the first body text.
    void start(QList<MailAccount> accounts, std::optional<MailMessage> replyTo, const QString &initialBody);

    // The repository to send through.
    void setRepository(MailRepository *repository) { _repository = repository; }
    // The chooser to pick files with; without one, the system's.
    void setFileChooser(FileChooser *chooser) { _chooser = chooser; }
    // Where the unsent message is kept (the signed-in user's folder); set
    // before start(), which brings back what is kept there. "" keeps nothing.
    void setDraftFolder(const QString &folder) { _drafts.setFolder(folder); }
    DraftStore &drafts() { return _drafts; }

    const QString &language() const { return _language; }
    void setLanguage(const QString &language);
    bool isReply() const { return _replyTo.has_value(); }
    const QString &to() const { return _to; }
    void setTo(const QString &to);
    const QString &subject() const { return _subject; }
    void setSubject(const QString &subject);
    const QString &body() const { return _body; }
    void setBody(const QString &body);
    const QString &accountId() const { return _accountId; }
    const GadgetListModel<AccountChoice> &accountChoices() const { return _accountChoices; }
    QAbstractItemModel *accountChoiceModel() { return &_accountChoices; }
    int accountIndex() const;
    bool hasAccounts() const { return !_accounts.isEmpty(); }
    QString error() const { return _error.value_or(QString()); }
    bool sending() const { return _sending; }
    bool attaching() const { return _attaching; }
    bool canSend() const { return !_sending && !_attaching && !_accounts.isEmpty(); }
    bool hasUnsentContent() const
    {
        const auto written = [](const QString &text) { return !text.trimmed().isEmpty(); };
        return written(body()) || !_attachments.isEmpty()
            || (!isReply() && (written(to()) || written(subject())));
    }
    bool draftRestored() const { return _draftRestored; }
    const GadgetListModel<ComposeAttachmentRow> &attachmentRows() const { return _attachmentRows; }
    QAbstractItemModel *attachmentRowModel() { return &_attachmentRows; }
    QuickFileChooser *systemChooser() const { return _systemChooser; }

    const QList<SendAttachment> &attachments() const { return _attachments; }
    const QStringList &attachmentPaths() const { return _attachmentPaths; }
    const QByteArray &sendFingerprint() const { return _sendFingerprint; }
    const QString &sendKey() const { return _sendKey; }

    // The From drop-down: the mailbox of that row. Ignored for a reply and
    // while sending.
    Q_INVOKABLE void chooseAccount(int row);
    Q_INVOKABLE void removeAttachment(int row);
    Q_INVOKABLE void attach() { _attach(); }
    Q_INVOKABLE void send() { _send(); }
    // The dialog closed without sending: what was written is kept, and the
    // notice says so.
    Q_INVOKABLE void closeUnsent();
    // The window is closing: what was written is written to disk now.
    // True when nothing would be lost (nothing unsent, or it is on disk).
    Q_INVOKABLE bool keepForClosing();
    // Throws the kept message away: the fields empty (a reply keeps its
    // recipient and subject) and the stored draft removed.
    Q_INVOKABLE void discardDraft();

    // The operations behind attach and send; tests wait for them.
    QCoro::Task<> _attach();
    QCoro::Task<> _send();
    // Reads the files a restored draft had attached.
    QCoro::Task<> _restoreAttachments(QStringList paths);

signals:
    void changed();
    // A short message for the workspace's notice bar.
    void notice(const QString &text);
    // The message was accepted: the dialog closes with the result true.
    void sent();

private:
    void _updateRows();
    void _keepDraft(); // hands the message as it is now to the draft store
    MailRepository *_repo() const;
    void _setError(std::optional<QString> error);
    QString _text(QStringView key) const;

    MailRepository *_repository = nullptr;
    FileChooser *_chooser = nullptr;
    QuickFileChooser *_systemChooser = nullptr; // a child: goes after the state's guards are cleared
    QString _language = QStringLiteral("en");

    QList<MailAccount> _accounts;
    std::optional<MailMessage> _replyTo;
    QString _to;
    QString _subject;
    QString _body;
    QString _accountId;
    QByteArray _sendFingerprint;
    QString _sendKey;
    std::optional<QString> _error;
    bool _sending = false;
    bool _attaching = false;
    QList<SendAttachment> _attachments;
    QStringList _attachmentPaths; // where each attachment was read from
    bool _draftRestored = false;
    bool _restoring = false; // a restored draft's files are being read
    bool _delivered = false; // sent: nothing is kept any more
    DraftStore _drafts;
    GadgetListModel<AccountChoice> _accountChoices;
    GadgetListModel<ComposeAttachmentRow> _attachmentRows;
};
