/*
 * Supplies the context's few members with logic: fallbacks for a missing context, download folder
 * or language, and a language change that notifies its listeners.
 */
#include "core/ui/app_context.h"

#include "core/mail/attachment_saving.h"

#include <stdexcept>

AppContext::AppContext(QObject *parent)
    : QObject(parent)
{
}

AppContext::~AppContext() = default;

QString AppContext::downloadFolder() const
{
    return _downloadFolder.isEmpty() ? attachmentTargetFolder() : _downloadFolder;
}

MailRepository *AppContext::requireRepository(const AppContext *context)
{
    MailRepository *repository = context ? context->repository() : nullptr;
    if (!repository)
        throw std::logic_error("no mail repository");
    return repository;
}

void AppContext::setLanguage(const QString &language)
{
    // Setting the language already in force emits nothing, so the states connected through
    // moveTo() do no needless work.
    if (language == _language)
        return;
    _language = language;
    emit languageChanged();
}

QString AppContext::languageOf(const AppContext *context)
{
    return context ? context->language() : QStringLiteral("en");
}
