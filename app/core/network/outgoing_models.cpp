#include "core/network/outgoing_models.h"

#include "core/network/json_fields.h"

using namespace Qt::StringLiterals;
using namespace json_fields;

OutgoingAttachment OutgoingAttachment::fromJson(const Json &json)
{
    requireObject(json, "OutgoingAttachment");
    OutgoingAttachment attachment;
    attachment.filename = text(json, "filename");
    attachment.sizeBytes = number(json, "size_bytes");
    return attachment;
}

OutgoingMessage OutgoingMessage::fromJson(const Json &json)
{
    requireObject(json, "OutgoingMessage");
    OutgoingMessage message;
    message.id = requiredText(json, "id");

    // Stricter than a message's recipients: anything but an array (or null) is
    // a malformed answer, though non-string elements are still skipped.
    if (const Json *to = member(json, "to"); to && !to->is_null()) {
        if (!to->is_array())
            fail("to", "is not an array");
        message.to = mail_models::_parseStringList(*to);
    }
    message.subject = text(json, "subject");
    message.bodyText = text(json, "body_text");
    message.state = text(json, "state", u"sending"_s);
    // Must be a string when present, unlike the lenient dates of received mail.
    message.createdAt = mail_models::_parseDate(text(json, "created_at"));
    message.attachments = objectList<OutgoingAttachment>(json, "attachments");
    return message;
}

OutgoingPage OutgoingPage::fromJson(const Json &json)
{
    requireObject(json, "OutgoingPage");
    OutgoingPage page;
    page.items = objectList<OutgoingMessage>(json, "data");
    page.nextCursor = optionalText(json, "next_cursor");
    return page;
}
