/*
 * Checks what was typed into the account form and collects one message per faulty field.
 * validateAccountForm() tests every field instead of stopping at the first error, and uses the
 * trimming and port helpers for its decisions. It changes nothing in the input, so values are
 * still untrimmed afterwards.
 */
#include "core/mail/account_form_validation.h"

#include "core/text/app_text.h"

#include <QRegularExpression>

#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

QString trimmedFormText(const QString &text)
{
    // The end is \z because $ would also match before a final line feed.
    static const QRegularExpression edges(
        uR"(^[\t\n\v\f\r \x{00A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}]+|)"
        uR"([\t\n\v\f\r \x{00A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}]+\z)"_s);
    QString result = text;
    result.remove(edges);
    return result;
}

std::optional<int> _parsePort(const QString &text)
{
    static const QRegularExpression number(u"^[+-]?[0-9]+\\z"_s);
    const QString trimmed = trimmedFormText(text);
    if (!number.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    // Parsing in 64 bits lets the range test below see values too large for int: 99999999999
    // parses here and is then refused.
    const qlonglong value = trimmed.toLongLong(&ok);
    // Digits beyond what fits are no port either.
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

bool _isValidPort(const QString &text)
{
    const std::optional<int> port = _parsePort(text);
    return port && *port >= 1 && *port <= 65535;
}

QMap<QString, QString> validateAccountForm(const AccountFormInput &input, QStringView language)
{
    QMap<QString, QString> errors;
    if (trimmedFormText(input.email).isEmpty() || !input.email.contains(u'@'))
        errors.insert(u"email"_s, appText(language, u"formEmailInvalid"));
    if (input.password.isEmpty())
        errors.insert(u"password"_s, appText(language, u"formPasswordRequired"));

    const QString invalidPort = appText(language, u"formPortInvalid");
    if (input.provider == u"custom") {
        const QString required = appText(language, u"formHostRequired");
        if (trimmedFormText(input.imapHost).isEmpty())
            errors.insert(u"imapHost"_s, required);
        if (!_isValidPort(input.imapPort))
            errors.insert(u"imapPort"_s, invalidPort);
        if (trimmedFormText(input.smtpHost).isEmpty())
            errors.insert(u"smtpHost"_s, required);
        if (!_isValidPort(input.smtpPort))
            errors.insert(u"smtpPort"_s, invalidPort);
    } else {
        // For other providers the ports are optional, so only an entered one is checked. A port of
        // blanks alone is not empty and is reported.
        if (!input.imapPort.isEmpty() && !_isValidPort(input.imapPort))
            errors.insert(u"imapPort"_s, invalidPort);
        if (!input.smtpPort.isEmpty() && !_isValidPort(input.smtpPort))
            errors.insert(u"smtpPort"_s, invalidPort);
    }
    return errors;
}
