#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// Server settings of one mail provider. Security modes are "ssl" (TLS from the
// first byte), "starttls" (plain connection upgraded with STARTTLS) and "none".
struct MailProviderPreset
{
    QString imapHost;
    int imapPort = 0;
    QString imapSecurity;
    QString smtpHost;
    int smtpPort = 0;
    QString smtpSecurity;

    bool operator==(const MailProviderPreset &) const = default;
};

// The presets of the natively supported provider kinds, in the order
// "gmail", "mailru", "yandex", "outlook". Built once, never changed.
const QList<std::pair<QString, MailProviderPreset>> &mailProviderPresets();

// The preset of one native provider kind; none for any other kind.
std::optional<MailProviderPreset> mailProviderPreset(const QString &provider);
