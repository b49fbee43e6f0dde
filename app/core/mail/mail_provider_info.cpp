/*
 * Holds a fixed table of mail providers and finds the entry for an id, an address or a connected
 * account. Address lookups first reduce the address to a normalised domain, then compare it with
 * each entry's domain list. Lookups that return a reference fall back to the table's last entry,
 * while domain detection returns null so that its callers can tell a miss from a match.
 */
#include "core/mail/mail_provider_info.h"

using namespace Qt::StringLiterals;

bool MailProviderInfo::isGeneric() const
{
    return id == genericMailProviderId;
}

namespace {

// The id serves three times: as catalog id, as provider kind and as the key of the preset lookup.
// An account of such a kind is therefore found by id alone, without its address.
MailProviderInfo nativeProvider(const QString &id, const QString &title, const QString &badge, QRgb color,
                              QStringList domains, const QString &securityPageUrl)
{
    return {id, title, id, badge, color, std::move(domains), mailProviderPreset(id), securityPageUrl};
}

// The provider kind is "custom" for each of these entries, so it cannot tell them apart; an
// account of that kind is recognised by the domain of its address. The preset is spelled out here.
MailProviderInfo customProvider(const QString &id, const QString &title, const QString &badge, QRgb color,
                              QStringList domains, const MailProviderPreset &preset,
                              const QString &securityPageUrl)
{
    return {id, title, u"custom"_s, badge, color, std::move(domains), preset, securityPageUrl};
}

// Order matters twice: domain detection takes the first match, and the fallbacks read the last
// element, so new providers go before the generic entry.
QList<MailProviderInfo> buildMailProviders()
{
    return {
        nativeProvider(u"gmail"_s, u"Gmail"_s, u"G"_s, 0xFFEA4335, {u"gmail.com"_s, u"googlemail.com"_s},
                      u"https://myaccount.google.com/apppasswords"_s),
        nativeProvider(u"outlook"_s, u"Outlook"_s, u"O"_s, 0xFF0A72D1,
                      {u"outlook.com"_s, u"hotmail.com"_s, u"live.com"_s, u"msn.com"_s, u"hotmail.co.uk"_s,
                       u"hotmail.fr"_s, u"live.ru"_s},
                      u"https://account.microsoft.com/security"_s),
        nativeProvider(u"yandex"_s, u"Yandex"_s, u"\u042F"_s, 0xFFFC3F1D,
                      {u"yandex.ru"_s, u"yandex.com"_s, u"ya.ru"_s, u"yandex.by"_s, u"yandex.kz"_s, u"yandex.ua"_s,
                       u"narod.ru"_s},
                      u"https://id.yandex.ru/security/app-passwords"_s),
        nativeProvider(u"mailru"_s, u"Mail.ru"_s, u"@"_s, 0xFF005FF9,
                      {u"mail.ru"_s, u"inbox.ru"_s, u"list.ru"_s, u"bk.ru"_s, u"internet.ru"_s},
                      u"https://account.mail.ru/user/2-step-auth/passwords/"_s),
        customProvider(u"icloud"_s, u"iCloud"_s, u"i"_s, 0xFF3693F3, {u"icloud.com"_s, u"me.com"_s, u"mac.com"_s},
                      {u"imap.mail.me.com"_s, 993, u"ssl"_s, u"smtp.mail.me.com"_s, 587, u"starttls"_s},
                      u"https://appleid.apple.com/account/manage"_s),
        customProvider(u"yahoo"_s, u"Yahoo"_s, u"Y!"_s, 0xFF6001D2,
                      {u"yahoo.com"_s, u"ymail.com"_s, u"rocketmail.com"_s, u"yahoo.co.uk"_s},
                      {u"imap.mail.yahoo.com"_s, 993, u"ssl"_s, u"smtp.mail.yahoo.com"_s, 465, u"ssl"_s},
                      u"https://login.yahoo.com/account/security"_s),
        customProvider(u"rambler"_s, u"Rambler"_s, u"R"_s, 0xFF315EFB,
                      {u"rambler.ru"_s, u"lenta.ru"_s, u"autorambler.ru"_s, u"myrambler.ru"_s, u"ro.ru"_s},
                      {u"imap.rambler.ru"_s, 993, u"ssl"_s, u"smtp.rambler.ru"_s, 465, u"ssl"_s},
                      u"https://mail.rambler.ru/settings/mailapps"_s),
        customProvider(u"zoho"_s, u"Zoho"_s, u"Z"_s, 0xFFE42527, {u"zohomail.com"_s, u"zoho.com"_s},
                      {u"imap.zoho.com"_s, 993, u"ssl"_s, u"smtp.zoho.com"_s, 465, u"ssl"_s},
                      u"https://accounts.zoho.com/home#security/app_password"_s),
        // Any IMAP server: no domains, no preset, no security page. Always last.
        {genericMailProviderId.toString(), u"IMAP"_s, u"custom"_s, QString(), 0xFF6E6A66, {}, std::nullopt,
         std::nullopt},
    };
}

} // namespace

const QList<MailProviderInfo> &mailProviders()
{
    // Built once, and initialisation of a local static is thread-safe. The list is const and lives
    // until program exit, so references and pointers to its entries stay valid for callers that
    // keep them.
    static const QList<MailProviderInfo> providers = buildMailProviders();
    return providers;
}

const MailProviderInfo &mailProviderById(const QString &id)
{
    const QList<MailProviderInfo> &providers = mailProviders();
    for (const MailProviderInfo &entry : providers) {
        if (entry.id == id)
            return entry;
    }
    return providers.constLast();
}

const MailProviderInfo *detectMailProvider(const QString &address)
{
    const QString domain = _domainOf(address);
    if (domain.isEmpty())
        return nullptr;
    for (const MailProviderInfo &entry : mailProviders()) {
        if (entry.domains.contains(domain))
            return &entry;
    }
    return nullptr;
}

const MailProviderInfo &mailProviderForAccount(const QString &provider, const QString &address)
{
    const QList<MailProviderInfo> &providers = mailProviders();
    // The kind "custom" names no single provider, so it goes straight to the address. An unknown
    // kind ends up there too, after the loop finds nothing. The generic id does match in the loop,
    // and then the address is not consulted.
    if (provider != u"custom") {
        for (const MailProviderInfo &entry : providers) {
            if (entry.id == provider)
                return entry;
        }
    }
    if (const MailProviderInfo *detected = detectMailProvider(address))
        return *detected;
    return providers.constLast();
}

std::optional<MailProviderPreset> guessPresetForDomain(const QString &address)
{
    const QString domain = _domainOf(address);
    if (domain.isEmpty() || !domain.contains(u'.'))
        return std::nullopt;
    return MailProviderPreset{u"imap."_s + domain, 993, u"ssl"_s, u"smtp."_s + domain, 587, u"starttls"_s};
}

QString _domainOf(const QString &address)
{
    const qsizetype at = address.lastIndexOf(u'@');
    if (at < 0 || at == address.size() - 1)
        return QString();
    return address.mid(at + 1).trimmed().toLower();
}
