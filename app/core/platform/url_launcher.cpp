/*
 * Passes a link to QDesktopServices and drops its success result.
 */
#include "core/platform/url_launcher.h"

#include <QDesktopServices>

void SystemUrlLauncher::open(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}
