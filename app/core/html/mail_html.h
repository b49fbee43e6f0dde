#pragma once

// Mail HTML made safe to draw: the cleaning of a message's HTML body under the
// link and image-source rules (mail_uri.h), and the choice of attachment for
// an inline `cid:` image. All functions are pure.

#include "core/mail/mail_uri.h"
#include "core/network/mail_models.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Cleans a message's HTML body for display. The body is parsed as an HTML
// fragment; script, style, iframe, object, embed, form, input, button, meta and
// link elements go with their content; event-handler attributes (on...), every
// srcset, and style attributes that mention a file:, asset: or javascript:
// source go; href (and SVG xlink:href) values must pass isAllowedMailLink, src
// and background values isAllowedMailImage, or they go ("//" gets "https:" in
// front instead of a check). An img with only a srcset gets its first
// candidate as src. The result is the cleaned fragment serialised as HTML.
// Linear in the input; nesting deeper than the fragment parser's limit is
// flattened, so hostile input cannot make it slow or exhaust the stack.
QString prepareMailHtml(const QString &html);
// The same on UTF-8 text (invalid sequences read as U+FFFD).
QByteArray prepareMailHtmlUtf8(QByteArrayView html);

class HtmlFragment;
// The cleaning step of prepareMailHtml on a parsed fragment, in place.
void cleanMailHtml(HtmlFragment &fragment);

// ---- Inline images ----------------------------------------------------------

// The Content-ID a "cid:" source refers to: the text after "cid:"
// percent-decoded (as written when it does not decode), without one "<" at the
// start and one ">" at the end, in lower case.
QString inlineContentId(const QString &source);

// What the HTML view needs, once per message, to resolve its inline images.
struct InlineImageContext
{
    QList<MailAttachment> attachments;
    // Downloadable image attachments without a Content-ID.
    QList<MailAttachment> imagesWithoutContentId;
    // How often "cid:" occurs in the raw HTML body, in any letter case.
    qsizetype cidReferences = 0;

    static InlineImageContext fromMessage(const QString &bodyHtml, const QList<MailAttachment> &attachments);
};

struct InlineImage
{
    enum class Kind
    {
        NotInline, // not a cid: source: the renderer loads it itself
        Attachment, // draw the attachment's bytes
        Broken, // no attachment found: a broken-image icon with a tooltip
    };
    Kind kind = Kind::NotInline;
    MailAttachment attachment; // Kind::Attachment
    QString tooltip; // Kind::Broken: the alt text, else the source

    friend bool operator==(const InlineImage &, const InlineImage &) = default;
};

// The attachment an img element with this src (and alt, when it has one)
// shows: the first downloadable attachment with that Content-ID; else the
// first downloadable image without a Content-ID whose file name is the
// Content-ID or the part of it before "@" (compared in lower case); else,
// when the body refers to "cid:" exactly once and there is exactly one such
// image, that image.
InlineImage resolveInlineImage(
    const InlineImageContext &context, const QString &source, const std::optional<QString> &alt);
