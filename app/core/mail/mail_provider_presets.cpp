/*
 * A fixed table of IMAP and SMTP settings keyed by provider kind, with a linear lookup that
 * returns a copy of the matching entry.
 */
#include "core/mail/mail_provider_presets.h"

using namespace Qt::StringLiterals;

const QList<std::pair<QString, MailProviderPreset>> &mailProviderPresets()
{
    // Built on the first call; the reference handed out stays valid until the program exits.
    static const QList<std::pair<QString, MailProviderPreset>> presets = {
        {u"gmail"_s, {u"imap.gmail.com"_s, 993, u"ssl"_s, u"smtp.gmail.com"_s, 587, u"starttls"_s}},
        {u"mailru"_s, {u"imap.mail.ru"_s, 993, u"ssl"_s, u"smtp.mail.ru"_s, 587, u"starttls"_s}},
        {u"yandex"_s, {u"imap.yandex.ru"_s, 993, u"ssl"_s, u"smtp.yandex.ru"_s, 587, u"starttls"_s}},
        {u"outlook"_s, {u"outlook.office365.com"_s, 993, u"ssl"_s, u"smtp-mail.outlook.com"_s, 587, u"starttls"_s}},
    };
    return presets;
}

std::optional<MailProviderPreset> mailProviderPreset(const QString &provider)
{
    for (const auto &[kind, preset] : mailProviderPresets()) {
        // The comparison is exact: "Gmail" finds nothing.
        if (kind == provider)
            return preset;
    }
    return std::nullopt;
}
