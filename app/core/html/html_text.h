#pragma once

// Mail bodies as readable text: entity decoding, HTML stripped to text, tidied
// line ends, and the split of readable text into plain runs and link chips.
//
// All functions are pure. Positions and lengths are UTF-16 units. "White
// space" everywhere here is the set of the ECMAScript `\s` class (see
// isMailWhiteSpace), so trimming, `\s` and line-end tidying agree.

#include "core/mail/mail_characters.h"

#include <QList>
#include <QString>
#include <QStringView>

// Decodes numeric character references (`&#65;`, `&#x42;`, lower-case x only)
// and then the named ones `&nbsp;` (to an ordinary space), `&amp;`, `&lt;`,
// `&gt;`, `&quot;`, `&#39;` and `&apos;`, each over the whole text in that
// order. A numeric reference of 0, of a surrogate or above U+10FFFF stays as
// written. Because `&amp;` is decoded before `&lt;`, "&amp;lt;" ends as "<".
QString decodeMailEntities(const QString &text);

// Plain text of an HTML body: script and style elements go with their
// content, line breaks and the ends of paragraphs, divisions, table rows,
// tables, headings and list items become line feeds, every other tag goes,
// entities are decoded, runs of three or more line feeds become two and the
// ends are trimmed. Linear in the length of the input.
QString stripHtmlToText(const QString &html);

// Line ends normalised to LF, trailing white space removed from every line,
// at most one empty line in a row, both ends trimmed.
QString tidyMailText(const QString &text);

// The text the reading pane shows for a message: the plain-text body when it
// has any non-white-space text, else the HTML body stripped to text, tidied
// and entity-decoded. (Text that came from the HTML body is decoded twice.)
QString readableMailText(const QString &bodyText, const QString &bodyHtml);

// One run of readable text: plain text, or a link shown as a chip.
struct MailTextSegment
{
    QString text; // the plain text, or the link's URI text
    bool isLink = false;
    QString label; // links only: the chip's label (see mailLinkChipLabel)

    friend bool operator==(const MailTextSegment &, const MailTextSegment &) = default;
};

// Splits readable text into plain runs and links. A link is a web or mail
// link ("http://", "https://" or "mailto:" in any letter case, up to white
// space, "<", ">" or a double quote), optionally in angle brackets, which
// disappear with it. Trailing ".,;:!?)]" stays visible after the chip, as a
// plain run of its own. Links that do not parse as a URI or that
// isAllowedMailLink rejects stay in the plain text. The empty text gives no
// segments.
QList<MailTextSegment> linkifyMailText(const QString &text);

// The label of a link chip: for a mailto link its address (the URI's path);
// otherwise the host in lower case without one leading "www.", followed by
// "/…" when the path has two or more characters or the URI has a query.
// Empty for text that does not parse as a URI.
QString mailLinkChipLabel(const QString &uriText);
