// Windows: "AppsUseLightTheme" under the user's personalisation key, read at
// start and again whenever Windows broadcasts an "ImmersiveColorSet" change.

#include "core/platform/system_color_scheme.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QSettings>

#include <windows.h>

using namespace Qt::StringLiterals;

namespace {

// The stored value asks about light, so the test is inverted: 0 gives true, 1 gives false.
bool readPrefersDark()
{
    const QSettings personalize(
        u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"_s,
        QSettings::NativeFormat);
    // Absent means light, as on a fresh installation.
    return personalize.value(u"AppsUseLightTheme"_s, 1).toInt() == 0;
}

class RegistryColorScheme final : public SystemColorScheme, public QAbstractNativeEventFilter
{
public:
    explicit RegistryColorScheme(QObject *parent)
        : SystemColorScheme(parent)
    {
        setPrefersDark(readPrefersDark());
        // The filter is registered with the application object, so a QCoreApplication must exist
        // before this is built.
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~RegistryColorScheme() override
    {
        // The application object may already be gone by now, and then there is nothing to
        // unregister from.
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        // The cast below holds only for event types that carry a MSG.
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        // lParam can be null or name another setting, so it is tested before wcscmp reads it. A
        // broadcast that leaves the reading unchanged emits nothing, because setPrefersDark
        // ignores equal values.
        if (msg->message == WM_SETTINGCHANGE && msg->lParam
            && wcscmp(reinterpret_cast<const wchar_t *>(msg->lParam), L"ImmersiveColorSet") == 0)
            setPrefersDark(readPrefersDark());
        // False lets the message travel on to its normal handling.
        return false;
    }
};

} // namespace

std::unique_ptr<SystemColorScheme> SystemColorScheme::createForPlatform(QObject *parent)
{
    return std::make_unique<RegistryColorScheme>(parent);
}
