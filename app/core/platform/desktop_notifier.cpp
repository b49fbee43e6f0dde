/*
 * Supplies the desktop entry name used for notifications and the launcher count.
 */
#include "core/platform/desktop_notifier.h"

using namespace Qt::StringLiterals;

QString DesktopNotifier::desktopEntryName()
{
    return u"ondrel-mail"_s;
}
