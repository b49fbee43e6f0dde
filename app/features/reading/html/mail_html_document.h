#pragma once

// The page the HTML view shows for one message: the cleaned body inside a head
// of our own (character set, a policy that forbids scripts, frames and forms
// for any browser the page is shown in, and the view's style sheet), with every
// inline "cid:" image pointed at the view's own name for that attachment, or
// at the broken-image icon.

#include "core/network/mail_models.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <string_view>

class HtmlFragment;

class MailHtmlDocument
{
public:
    // What is done to the cleaned body before it is shown. The view's layout
    // needs some of its markup restated to lay it out as browsers do (text
    // alignment, font weights and faces, line breaks, deeply nested
    // tables); a browser given the page (a reference drawing) needs the
    // cleaned body only.
    enum class Adjustments
    {
        ForLayout,
        None,
    };

    // Cleans the body and resolves its inline images against the attachments.
    MailHtmlDocument(const QString &bodyHtml, const QList<MailAttachment> &attachments,
        Adjustments adjustments = Adjustments::ForLayout);
    ~MailHtmlDocument();
    MailHtmlDocument(MailHtmlDocument &&) noexcept;
    MailHtmlDocument &operator=(MailHtmlDocument &&) noexcept;

    // The attachments the body shows inline, each once, in order of first use.
    const QList<MailAttachment> &inlineAttachments() const { return _inline; }

    struct Addresses
    {
        // The address of inline attachment i (an index into inlineAttachments()).
        std::function<QString(int)> image;
        // The broken-image icon.
        QString brokenImage;
        // Whether inline attachment i could not be shown (download or decoding failed).
        std::function<bool(int)> failed;
    };
    // The whole page as UTF-8 HTML. A broken image shows the broken-image
    // icon and its alt text (MailHtmlContainer), with the alt text (or its
    // source when it has none) as tooltip.
    QByteArray render(const Addresses &addresses) const;

    // The style sheet of the page.
    static QString styleSheet();

    // Whether an inline style declares a property (its name in lower case).
    static bool styleDeclares(std::string_view style, std::string_view property);

    // Marks table elements nested too deeply to be laid out as tables: the
    // view lays them out as plain blocks.
    static constexpr char plainBlockAttribute[] = "data-ondrel-block";
    // Marks line breaks that make a line of their own (a break first on its
    // line): the view lays each out as an empty line.
    static constexpr char emptyLineAttribute[] = "data-ondrel-line";

private:
    struct Slot;
    std::unique_ptr<HtmlFragment> _fragment;
    QList<MailAttachment> _inline;
    std::vector<Slot> _slots;
};
