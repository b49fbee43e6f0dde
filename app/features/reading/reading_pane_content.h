#pragma once

#include "core/html/html_text.h"
#include "core/mail/mail_display.h"
#include "core/network/mail_models.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// The size of a file as the attachment cards show it: "512 B", "2 KB"
// (kilobytes rounded to whole ones), "1.5 MB" (one decimal, always a dot).
QString fileSizeLabel(qint64 bytes);

// The tooltip of a link chip: the whole link up to 200 characters, else its
// first 200 followed by "…".
QString linkChipTooltip(const QString &uri);

// Readable text as rich text for a Qt text item: the plain runs
// HTML-escaped with their line breaks kept, each link an inline chip (a
// tinted run holding a small icon, at-sign for mail links and a chain link
// otherwise, and the chip's label in the ink colour) whose href is the link.
QString linkChipRichText(const QList<MailTextSegment> &segments, const QColor &ink);

// What the card above the body shows: a verification code wins over an
// amount. A code is shown as found and copied without its hyphens and
// spaces; an amount is shown and copied as found.
struct SmartCard
{
    bool isCode = false;
    QString value;
    QString copyValue;
    friend bool operator==(const SmartCard &, const SmartCard &) = default;
};
std::optional<SmartCard> smartCardFor(QStringView subject, QStringView readableText);

// The attachments that are listed under the body: those without a
// Content-ID (the others are inline parts of the HTML body).
QList<MailAttachment> listedAttachments(const QList<MailAttachment> &attachments);

// "2 Attachments": the count, a space and the word in the language.
QString attachmentsTitle(QStringView language, qsizetype count);

// The listed attachments of the opened message, one row each.
class ReadingPaneAttachments : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        FilenameRole = Qt::UserRole + 1, // the attachment's file name
        SizeLabelRole,                   // fileSizeLabel of its size
        DownloadableRole,                // whether the card can be tapped to save it
        ContentTypeRole,                 // the MIME type, possibly empty
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setAttachments(const QList<MailAttachment> &attachments);
    const QList<MailAttachment> &attachments() const { return _attachments; }

private:
    QList<MailAttachment> _attachments;
};

// What the reading pane shows for the opened message, worked out once per
// message (and again when the language changes): the header texts, the smart
// card, the long-links note, the readable text with its link chips, and the
// listed attachments. The view binds to it; it holds no rule of its own.
class ReadingPaneContent : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the workspace state")
    Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY changed)
    Q_PROPERTY(QString messageId READ messageId NOTIFY changed)
    // The subject, or "(no subject)" in the interface language.
    Q_PROPERTY(QString subject READ subject NOTIFY changed)
    Q_PROPERTY(QString fullTime READ fullTime NOTIFY changed)
    Q_PROPERTY(QString fromAddress READ fromAddress NOTIFY changed)
    Q_PROPERTY(QString senderName READ senderName NOTIFY changed)
    Q_PROPERTY(QString senderEmail READ senderEmail NOTIFY changed)
    // Whether the bare address is shown under the name (it differs from it).
    Q_PROPERTY(bool showSenderEmail READ showSenderEmail NOTIFY changed)
    // "To: a@x, b@y", or "" without recipients.
    Q_PROPERTY(QString toLine READ toLine NOTIFY changed)
    Q_PROPERTY(bool hasHtml READ hasHtml NOTIFY changed)
    Q_PROPERTY(QString bodyHtml READ bodyHtml NOTIFY changed)
    Q_PROPERTY(QString readableText READ readableText NOTIFY changed)
    // The readable text as rich text with link chips; empty when there is none.
    Q_PROPERTY(QString readableRichText READ readableRichText NOTIFY changed)
    Q_PROPERTY(bool hasReadableText READ hasReadableText NOTIFY changed)
    // The ink of the link chips; the view keeps it at the theme's primary colour.
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY changed)
    Q_PROPERTY(bool hasCard READ hasCard NOTIFY changed)
    Q_PROPERTY(bool cardIsCode READ cardIsCode NOTIFY changed)
    Q_PROPERTY(QString cardValue READ cardValue NOTIFY changed)
    Q_PROPERTY(QString cardCopyValue READ cardCopyValue NOTIFY changed)
    Q_PROPERTY(int longLinks READ longLinks NOTIFY changed)
    // "{count} long tracking links shortened", or "" without long links.
    Q_PROPERTY(QString longLinksNote READ longLinksNote NOTIFY changed)
    // "2 Attachments", or "" when none is listed.
    Q_PROPERTY(QString attachmentsTitle READ attachmentsTitle NOTIFY changed)
    Q_PROPERTY(int attachmentCount READ attachmentCount NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *attachments READ attachmentsModel CONSTANT)

public:
    explicit ReadingPaneContent(QObject *parent = nullptr);
    ~ReadingPaneContent() override;

    // A new message (or none); recomputes everything and emits changed.
    void setMessage(const std::optional<MailMessage> &message);
    void setTimeContext(const TimeLabelContext &context);
    const std::optional<MailMessage> &message() const;

    // Bytes of an attachment (inline images): the workspace's repository.
    using AttachmentLoader = std::function<QCoro::Task<QByteArray>(MailAttachment)>;
    void setAttachmentLoader(AttachmentLoader loader);
    // Empty bytes while no loader is set.
    QCoro::Task<QByteArray> loadAttachment(const MailAttachment &attachment) const;

    // The listed attachment of a row of the attachments model.
    std::optional<MailAttachment> listedAttachment(int row) const;

    bool hasMessage() const { return _message.has_value(); }
    QString messageId() const { return _message ? _message->id : QString(); }
    const QString &subject() const { return _subject; }
    const QString &fullTime() const { return _fullTime; }
    QString fromAddress() const { return _message ? _message->fromAddress : QString(); }
    const QString &senderName() const { return _senderName; }
    const QString &senderEmail() const { return _senderEmail; }
    bool showSenderEmail() const { return _message && _senderName != _senderEmail; }
    const QString &toLine() const { return _toLine; }
    bool hasHtml() const { return _hasHtml; }
    QString bodyHtml() const { return _message ? _message->bodyHtml : QString(); }
    const QString &readableText() const { return _readableText; }
    const QString &readableRichText() const { return _readableRichText; }
    bool hasReadableText() const { return !_readableText.isEmpty(); }
    QColor linkColor() const { return _linkColor; }
    void setLinkColor(const QColor &color);
    bool hasCard() const { return _card.has_value(); }
    bool cardIsCode() const { return _card && _card->isCode; }
    QString cardValue() const { return _card ? _card->value : QString(); }
    QString cardCopyValue() const { return _card ? _card->copyValue : QString(); }
    int longLinks() const { return _longLinks; }
    const QString &longLinksNote() const { return _longLinksNote; }
    const QString &attachmentsTitle() const { return _attachmentsTitle; }
    int attachmentCount() const { return int(_attachments.attachments().size()); }
    QAbstractListModel *attachmentsModel() { return &_attachments; }

    // For the view: the tooltip of a hovered link chip, and the copy button.
    Q_INVOKABLE QString linkTooltip(const QString &uri) const { return linkChipTooltip(uri); }
    Q_INVOKABLE void copyToClipboard(const QString &text) const;

signals:
    void changed();

private:
    void _rebuild();        // everything worked out from the message
    void _rebuildTexts();   // the parts that depend on the language and clock
    void _rebuildRichText(); // the parts that depend on the link colour

    std::optional<MailMessage> _message;
    TimeLabelContext _context;
    AttachmentLoader _loader;
    QColor _linkColor = QColor(0x6750A4);
    QList<MailTextSegment> _segments;
    ReadingPaneAttachments _attachments;

    QString _subject;
    QString _fullTime;
    QString _senderName;
    QString _senderEmail;
    QString _toLine;
    bool _hasHtml = false;
    QString _readableText;
    QString _readableRichText;
    std::optional<SmartCard> _card;
    int _longLinks = 0;
    QString _longLinksNote;
    QString _attachmentsTitle;
};
