/*
 * Turns an opened mail message into the strings, link chips and attachment rows that a view can
 * bind to. The free functions format the single pieces, and ReadingPaneContent keeps their results
 * in layers. setMessage runs _rebuild, which derives the language-independent parts and then calls
 * _rebuildTexts and _rebuildRichText; a new time context or link colour reruns just its own layer.
 * Those two layers read the stored message, segments, link count and attachment rows, so these
 * must be filled first. The changed signal follows the rebuilding, so what is bound to it reads a
 * finished state.
 */
#include "features/reading/reading_pane_content.h"

#include "core/text/app_text.h"
#include "core/mail/mail_intelligence.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kilobyte = 1024;
constexpr qint64 megabyte = 1024 * 1024;
// Counted in UTF-16 units, as QString::size does, so a character outside the basic plane takes
// two.
constexpr qsizetype tooltipLength = 200;

// The chip icons: Icons.link and Icons.at of the icon set (24-unit grid,
// round strokes of width 2).
constexpr auto linkIconPath = u"M10 7H7a5 5 0 0 0 0 10h3 M14 7h3a5 5 0 0 1 0 10h-3 M8 12h8";
constexpr auto atIconPath = u"M16 12a4 4 0 1 0-1.2 2.85 M16 8.5v4.5a2.5 2.5 0 0 0 5 0v-1a9 9 0 1 0-3.5 7.1";

// An icon as an inline SVG image in the given colour. Drawn at twice the size
// it is shown at, so it stays sharp on high-density screens.
QString iconImageSource(QStringView path, const QColor &ink)
{
    // The path goes into the markup unescaped, so it must hold no quotes or angle brackets. HexRgb
    // drops any alpha of the ink.
    const QString svg = u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"28\" height=\"28\" viewBox=\"0 0 24 24\""
                        " fill=\"none\" stroke=\""_s
        + ink.name(QColor::HexRgb)
        + u"\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\"><path d=\""_s + path
        + u"\"/></svg>"_s;
    // Base64 keeps the quotes and the # of the colour out of the URL, where they would end the src
    // attribute or start a fragment.
    return u"data:image/svg+xml;base64,"_s + QString::fromLatin1(svg.toUtf8().toBase64());
}

QString escapedRun(const QString &text)
{
    // Escaping comes first, otherwise the <br> tags added below would be escaped too. CRLF is
    // folded before a lone CR, so "a\r\nb" gets one break and not two.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(u"\r\n"_s, u"\n"_s);
    escaped.replace(u'\r', u'\n');
    escaped.replace(u"\n"_s, u"<br>"_s);
    return escaped;
}

bool isMailLink(const QString &uri)
{
    return uri.startsWith(u"mailto:", Qt::CaseInsensitive);
}

} // namespace

QString fileSizeLabel(qint64 bytes)
{
    if (bytes < kilobyte)
        return QString::number(bytes) + u" B"_s;
    // Doubling both sides gives the rounding in integers: 1536 bytes become (3072 + 1024) / 2048 =
    // 2 KB.
    if (bytes < megabyte) // whole kilobytes, halves rounded up
        return QString::number((2 * bytes + kilobyte) / (2 * kilobyte)) + u" KB"_s;
    // Tenths of a megabyte, halves rounded up, in integers so no binary
    // fraction tips a half the wrong way.
    const qint64 tenths = bytes / megabyte * 10 + (bytes % megabyte * 20 + megabyte) / (2 * megabyte);
    // For 1572864 bytes the whole part gives 10 and the remainder 5, so tenths is 15 and the label
    // "1.5 MB". A remainder that rounds up to 10 tenths carries into the whole part, as in "2.0
    // MB".
    return QString::number(tenths / 10) + u'.' + QString::number(tenths % 10) + u" MB"_s;
}

QString linkChipTooltip(const QString &uri)
{
    if (uri.size() <= tooltipLength)
        return uri;
    qsizetype cut = tooltipLength;
    // The early return guarantees more than 200 units here, so reading at(cut) stays in range. A
    // pair split by the cut is left out whole, which leaves 199 units.
    if (uri.at(cut - 1).isHighSurrogate() && uri.at(cut).isLowSurrogate())
        --cut; // never half a character
    return uri.first(cut) + u'…';
}

QString linkChipRichText(const QList<MailTextSegment> &segments, const QColor &ink)
{
    if (segments.isEmpty())
        return {};
    const QString inkName = ink.name(QColor::HexRgb);
    // The chip's background is the ink itself at 10% opacity, so it follows the link colour.
    const QString tint = u"rgba(%1,%2,%3,10%)"_s.arg(ink.red()).arg(ink.green()).arg(ink.blue());
    const QString linkIcon = iconImageSource(linkIconPath, ink);
    const QString atIcon = iconImageSource(atIconPath, ink);

    QString html = u"<div style=\"white-space:pre-wrap; line-height:150%\">"_s;
    for (const MailTextSegment &segment : segments) {
        if (!segment.isLink) {
            html += escapedRun(segment.text);
            continue;
        }
        // The href carries the full link while the visible text is the label. Both are escaped: a
        // quote in the link would otherwise close the attribute. The non-breaking spaces pad the
        // chip and stay inside its tinted span.
        html += u"<a href=\""_s + segment.text.toHtmlEscaped() + u"\" style=\"color:"_s + inkName
            + u"; text-decoration:none\"><span style=\"background-color:"_s + tint
            + u"; font-size:14px; font-weight:500\">&nbsp;<img src=\""_s
            + (isMailLink(segment.text) ? atIcon : linkIcon)
            + u"\" width=\"14\" height=\"14\" style=\"vertical-align:middle\">&nbsp;"_s
            + segment.label.toHtmlEscaped() + u"&nbsp;</span></a>"_s;
    }
    html += u"</div>"_s;
    return html;
}

std::optional<SmartCard> smartCardFor(QStringView subject, QStringView readableText)
{
    if (const std::optional<QString> code = extractVerificationCode(subject, readableText)) {
        // The shown value keeps its grouping; a code found as "123-456" is copied as "123456".
        QString copy = *code;
        copy.remove(u'-');
        copy.remove(u' ');
        return SmartCard { true, *code, copy };
    }
    if (const std::optional<QString> amount = extractAmount(subject, readableText))
        return SmartCard { false, *amount, *amount };
    return std::nullopt;
}

QList<MailAttachment> listedAttachments(const QList<MailAttachment> &attachments)
{
    // The message's order is kept. Row numbers of the model refer to this filtered list, not to
    // all attachments of the message.
    QList<MailAttachment> listed;
    for (const MailAttachment &attachment : attachments)
        if (attachment.contentId.isEmpty())
            listed.append(attachment);
    return listed;
}

QString attachmentsTitle(QStringView language, qsizetype count)
{
    return appPluralText(language, u"attachmentCount", count);
}

// ---- ReadingPaneAttachments ----

int ReadingPaneAttachments::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(_attachments.size());
}

QVariant ReadingPaneAttachments::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MailAttachment &attachment = _attachments.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case FilenameRole:
        return attachment.filename;
    case SizeLabelRole:
        return fileSizeLabel(attachment.sizeBytes);
    case DownloadableRole:
        return attachment.downloadable;
    case ContentTypeRole:
        return attachment.contentType;
    default:
        return {};
    }
}

QHash<int, QByteArray> ReadingPaneAttachments::roleNames() const
{
    return {
        {FilenameRole, "filename"},
        {SizeLabelRole, "sizeLabel"},
        {DownloadableRole, "downloadable"},
        {ContentTypeRole, "contentType"},
    };
}

void ReadingPaneAttachments::setAttachments(const QList<MailAttachment> &attachments)
{
    // An equal list causes no model reset, so the views keep their delegates and scroll position.
    if (attachments == _attachments)
        return;
    beginResetModel();
    _attachments = attachments;
    endResetModel();
}

// ---- ReadingPaneContent ----

ReadingPaneContent::ReadingPaneContent(QObject *parent)
    : QObject(parent)
{
    // Texts are built in English until setTimeContext supplies another language.
    _context.language = u"en"_s;
}

ReadingPaneContent::~ReadingPaneContent() = default;

void ReadingPaneContent::setMessage(const std::optional<MailMessage> &message)
{
    // An equal message neither rebuilds nor signals, so setting the same one again costs a
    // comparison.
    if (message == _message)
        return;
    _message = message;
    _rebuild();
    emit changed();
}

void ReadingPaneContent::setTimeContext(const TimeLabelContext &context)
{
    // There is no equality check here, so each call rebuilds the texts and signals. Segments, card
    // and attachment rows don't depend on the context and stay as they are.
    _context = context;
    _rebuildTexts();
    emit changed();
}

const std::optional<MailMessage> &ReadingPaneContent::message() const
{
    return _message;
}

void ReadingPaneContent::setAttachmentLoader(AttachmentLoader loader)
{
    _loader = std::move(loader);
}

QCoro::Task<QByteArray> ReadingPaneContent::loadAttachment(const MailAttachment &attachment) const
{
    if (_loader)
        return _loader(attachment); // the loader takes its own copy
    // Without a loader the caller still gets a task it can await. The lambda captures nothing, so
    // the coroutine doesn't depend on the temporary closure.
    return []() -> QCoro::Task<QByteArray> { co_return QByteArray(); }();
}

std::optional<MailAttachment> ReadingPaneContent::listedAttachment(int row) const
{
    // Looks in the same list the model shows, so a row from the view matches its attachment; a row
    // out of range gives none.
    const QList<MailAttachment> &listed = _attachments.attachments();
    if (row < 0 || row >= listed.size())
        return std::nullopt;
    return listed.at(row);
}

void ReadingPaneContent::setLinkColor(const QColor &color)
{
    if (color == _linkColor)
        return;
    _linkColor = color;
    // The segments are reused, so a theme change doesn't parse the text again.
    _rebuildRichText();
    emit changed();
}

void ReadingPaneContent::copyToClipboard(const QString &text) const
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

void ReadingPaneContent::_rebuild()
{
    // Everything is reset first, so without a message the getters give empty values and nothing of
    // the previous one remains.
    _senderName.clear();
    _senderEmail.clear();
    _hasHtml = false;
    _readableText.clear();
    _segments.clear();
    _card.reset();
    _longLinks = 0;
    QList<MailAttachment> listed;
    if (_message) {
        const MailMessage &message = *_message;
        // The :: picks the free function, which the member of the same name would hide.
        _senderName = ::senderName(message.fromAddress);
        _senderEmail = ::senderEmail(message.fromAddress);
        // A body that is empty after trimming counts as having no HTML.
        _hasHtml = !mail_text::trimmed(message.bodyHtml).isEmpty();
        _readableText = readableMailText(message.bodyText, message.bodyHtml);
        _segments = linkifyMailText(_readableText);
        _card = smartCardFor(message.subject, _readableText);
        _longLinks = int(countLongLinks(_readableText));
        listed = listedAttachments(message.attachments);
    }
    // Must precede _rebuildTexts, which takes the count for the title from these rows.
    _attachments.setAttachments(listed);
    _rebuildTexts();
    _rebuildRichText();
}

void ReadingPaneContent::_rebuildTexts()
{
    const QString &language = _context.language;
    // Cleared before the early return, so closing a message also empties its header texts.
    _subject.clear();
    _fullTime.clear();
    _toLine.clear();
    _longLinksNote.clear();
    _attachmentsTitle.clear();
    if (!_message)
        return;
    const MailMessage &message = *_message;
    _subject = message.subject.isEmpty() ? appText(language, u"noSubject") : message.subject;
    _fullTime = mailFullTime(_context, message.sentAt);
    if (!message.toAddresses.isEmpty())
        _toLine = appText(language, u"to") + u": "_s + message.toAddresses.join(u", "_s);
    if (_longLinks > 0)
        _longLinksNote = appPluralText(language, u"linksShortened", _longLinks);
    if (!_attachments.attachments().isEmpty())
        _attachmentsTitle = ::attachmentsTitle(language, _attachments.attachments().size());
}

void ReadingPaneContent::_rebuildRichText()
{
    // No segments give an empty string, not an empty div.
    _readableRichText = linkChipRichText(_segments, _linkColor);
}
