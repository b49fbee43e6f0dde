// Provider catalog functions of the mail tool.

#include "mailtool_functions.h"

#include "core/mail_provider_catalog.h"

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
    // {address} -> the id of the service the address belongs to, or null.
    registry["detectMailService"] = [](const MailtoolJson &arguments) -> MailtoolJson {
        const MailServiceInfo *service = detectMailService(stringArgument(arguments, "address"));
        return service ? MailtoolJson(service->id.toStdString()) : MailtoolJson(nullptr);
    };
    // {address} -> the server settings guessed from the address's domain, or null.
    registry["guessPresetForDomain"] = [](const MailtoolJson &arguments) -> MailtoolJson {
        const auto preset = guessPresetForDomain(stringArgument(arguments, "address"));
        return preset ? presetJson(*preset) : MailtoolJson(nullptr);
    };
}
