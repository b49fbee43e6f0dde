// Provider catalog functions of the mail tool.

#include "mailtool_functions.h"

#include "core/mail/account_form_validation.h"
#include "core/mail/mail_provider_info.h"

namespace {

QString stringArgument(const MailtoolJson &arguments, const char *name)
{
    return QString::fromStdString(mailtoolString(arguments, name));
}

MailtoolJson presetJson(const MailProviderPreset &preset)
{
    MailtoolJson result = MailtoolJson::object();
    result["imapHost"] = preset.imapHost.toStdString();
    result["imapPort"] = preset.imapPort;
    result["imapSecurity"] = preset.imapSecurity.toStdString();
    result["smtpHost"] = preset.smtpHost.toStdString();
    result["smtpPort"] = preset.smtpPort;
    result["smtpSecurity"] = preset.smtpSecurity.toStdString();
    return result;
}

} // namespace

void registerAccountFunctions(MailtoolRegistry &registry)
{
    // {address} -> the id of the provider the address belongs to, or null.
    registry["detectMailProvider"] = [](const MailtoolJson &arguments) -> MailtoolJson {
        const MailProviderInfo *provider = detectMailProvider(stringArgument(arguments, "address"));
        return provider ? MailtoolJson(provider->id.toStdString()) : MailtoolJson(nullptr);
    };
    // {address} -> the server settings guessed from the address's domain, or null.
    registry["guessPresetForDomain"] = [](const MailtoolJson &arguments) -> MailtoolJson {
        const auto preset = guessPresetForDomain(stringArgument(arguments, "address"));
        return preset ? presetJson(*preset) : MailtoolJson(nullptr);
    };
    // {email, imapHost, imapPort, password, provider, smtpHost, smtpPort} -> the
    // map of field key to message; an empty object when the form is valid.
    registry["validateAccountForm"] = [](const MailtoolJson &arguments) -> MailtoolJson {
        AccountFormInput input;
        input.email = stringArgument(arguments, "email");
        input.imapHost = stringArgument(arguments, "imapHost");
        input.imapPort = stringArgument(arguments, "imapPort");
        input.password = stringArgument(arguments, "password");
        input.provider = stringArgument(arguments, "provider");
        input.smtpHost = stringArgument(arguments, "smtpHost");
        input.smtpPort = stringArgument(arguments, "smtpPort");
        MailtoolJson result = MailtoolJson::object();
        const QMap<QString, QString> errors = validateAccountForm(input);
        for (auto it = errors.cbegin(); it != errors.cend(); ++it)
            result[it.key().toStdString()] = it.value().toStdString();
        return result;
    };
}
