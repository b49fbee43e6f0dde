/*
 * Picks the download folder anew on each call and signals only real language changes.
 */
#include "app_context.h"

#include "core/attachment_saving.h"

AppContext::AppContext(QObject *parent)
    : QObject(parent)
{
}

AppContext::~AppContext() = default;

QString AppContext::downloadFolder() const
{
    return _downloadFolder.isEmpty() ? attachmentTargetFolder() : _downloadFolder;
}

void AppContext::setLanguage(const QString &language)
{
    if (language == _language)
        return;
    _language = language;
    // Emitted after the assignment, so handlers read the new language.
    emit languageChanged();
}
