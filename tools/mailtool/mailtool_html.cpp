// HTML and text functions of the mail tool.

#include "mailtool_functions.h"

#include "core/html/html_text.h"
#include "core/html/mail_html.h"

#include <QString>

namespace {

QString fromUtf8(const std::string &text)
{
    // The size is passed explicitly, so a zero byte inside the text does not end the conversion
    // early, as it would with a bare char pointer. Bytes that are not valid UTF-8 become
    // replacement characters.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string toUtf8(const QString &text)
{
    return text.toStdString();
}

// A function of one text argument giving text.
MailtoolFunction textFunction(const char *argument, QString (*function)(const QString &))
{
    // The lambda keeps the pointer to the argument name, not a copy of the name, so callers must
    // pass a string that outlives the registry, such as a literal.
    return [argument, function](const MailtoolJson &arguments) {
        // The argument is read first, so a missing or non-string one throws before the wrapped
        // function runs.
        return MailtoolJson(toUtf8(function(fromUtf8(mailtoolString(arguments, argument)))));
    };
}

MailtoolTextFunction oneString(QString (*function)(const QString &))
{
    return [function](const std::string &input) { return toUtf8(function(fromUtf8(input))); };
}

} // namespace

void registerHtmlFunctions(MailtoolRegistry &registry)
{
    registry["decodeMailEntities"] = textFunction("text", &decodeMailEntities);
    registry["stripHtmlToText"] = textFunction("html", &stripHtmlToText);
    registry["tidyMailText"] = textFunction("text", &tidyMailText);
    registry["prepareMailHtml"] = [](const MailtoolJson &arguments) {
        const std::string html = mailtoolString(arguments, "html");
        // The view only borrows the bytes of html, which is why the string is a named local that
        // lives through the call. The UTF-8 goes in directly, without a detour through QString.
        const QByteArray cleaned = prepareMailHtmlUtf8(QByteArrayView(html.data(), qsizetype(html.size())));
        return MailtoolJson(std::string(cleaned.constData(), std::size_t(cleaned.size())));
    };
    registry["readableText"] = [](const MailtoolJson &arguments) {
        // Both members are required strings: for a mail with only one kind of body, pass the other
        // as "" instead of leaving it out.
        return MailtoolJson(toUtf8(readableMailText(fromUtf8(mailtoolString(arguments, "bodyText")),
            fromUtf8(mailtoolString(arguments, "bodyHtml")))));
    };
    registry["linkify"] = [](const MailtoolJson &arguments) {
        MailtoolJson segments = MailtoolJson::array();
        for (const MailTextSegment &segment : linkifyMailText(fromUtf8(mailtoolString(arguments, "text")))) {
            MailtoolJson item = MailtoolJson::object();
            // A segment becomes either {"link", "label"} or {"text"}, so a reader tells the two
            // apart by which key is present.
            if (segment.isLink) {
                item["link"] = toUtf8(segment.text);
                item["label"] = toUtf8(segment.label);
            } else {
                item["text"] = toUtf8(segment.text);
            }
            segments.push_back(std::move(item));
        }
        return segments;
    };
    registry["isAllowedMailLink"] = [](const MailtoolJson &arguments) {
        return MailtoolJson(isAllowedMailLink(fromUtf8(mailtoolString(arguments, "link"))));
    };
    registry["isAllowedMailImage"] = [](const MailtoolJson &arguments) {
        return MailtoolJson(isAllowedMailImage(fromUtf8(mailtoolString(arguments, "src"))));
    };
}

// The whole input is the one argument here, so no JSON is parsed and these wrappers throw no
// MailtoolArgumentError. The names match the JSON forms, and both go through the same core
// functions.
void registerHtmlTextFunctions(MailtoolTextRegistry &registry)
{
    registry["prepareMailHtml"] = [](const std::string &input) {
        const QByteArray cleaned = prepareMailHtmlUtf8(QByteArrayView(input.data(), qsizetype(input.size())));
        return std::string(cleaned.constData(), std::size_t(cleaned.size()));
    };
    registry["stripHtmlToText"] = oneString(&stripHtmlToText);
    registry["decodeMailEntities"] = oneString(&decodeMailEntities);
    registry["tidyMailText"] = oneString(&tidyMailText);
}
