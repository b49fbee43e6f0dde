#pragma once

#include <QMap>
#include <QString>
#include <QStringView>

#include <optional>

// What the add-account form holds, as typed.
struct AccountFormInput
{
    QString email;
    QString password;
    QString provider; // provider key of the chosen service; "custom" for a generic IMAP server
    QString imapHost;
    QString imapPort;
    QString smtpHost;
    QString smtpPort;
};

// The text with white space and line terminators removed at both ends, the
// same set of characters a web form's trim removes (U+FEFF and the Unicode
// space separators included).
QString trimmedFormText(const QString &text);

// The port as a number: the trimmed text as a decimal integer (an optional
// sign allowed); none when it does not parse.
std::optional<int> _parsePort(const QString &text);

// True when the trimmed text is a whole number from 1 to 65535.
bool _isValidPort(const QString &text);

// Checks the form before anything is sent. The result maps a field key
// ("email", "password", "imapHost", "imapPort", "smtpHost", "smtpPort") to its
// message in the interface language; an empty map means the form may be sent.
QMap<QString, QString> validateAccountForm(const AccountFormInput &input, QStringView language = u"en");
