/*
 * Holds three user settings in memory and mirrors them to the preferences. load() replaces the
 * built-in defaults with the stored values, each falling back to its default when missing or
 * unusable. The setters change the member, emit changed() and only then write and sync, so
 * listeners see the new value before it reaches the disk.
 */
#include "core/stores/settings_store.h"

using namespace Qt::StringLiterals;

namespace {
constexpr auto themeModeKey = "theme_mode"_L1;
constexpr auto offlineDaysKey = "offline_days"_L1;
constexpr auto newMailNotificationsKey = "new_mail_notifications"_L1;
// Written by early versions, which let the service address be changed.
constexpr auto legacyBaseUrlKey = "api_base_url"_L1;
} // namespace

SettingsStore::SettingsStore(QSettings &preferences, QObject *parent)
    : QObject(parent)
    , _preferences(preferences)
{
}

SettingsStore::ThemeMode SettingsStore::themeModeFromName(const QString &name)
{
    // Matching is exact and case-sensitive: an unknown name such as "Light" gives Dark, the mode
    // load() also picks when nothing is stored.
    if (name == u"light")
        return ThemeMode::Light;
    if (name == u"system")
        return ThemeMode::System;
    return ThemeMode::Dark;
}

QString SettingsStore::themeModeName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Light:
        return u"light"_s;
    case ThemeMode::System:
        return u"system"_s;
    case ThemeMode::Dark:
        break;
    }
    return u"dark"_s;
}

QCoro::Task<> SettingsStore::load()
{
    _preferences.remove(legacyBaseUrlKey);
    _preferences.sync();
    const QVariant stored = _preferences.value(themeModeKey);
    _themeMode = stored.typeId() == QMetaType::QString ? themeModeFromName(stored.toString()) : ThemeMode::Dark;
    _offlineDays = offlineDaysFrom(_preferences.value(offlineDaysKey));
    // Anything but a stored "off" leaves the notifications on.
    const QVariant notifications = _preferences.value(newMailNotificationsKey);
    // toString() gives "false" both for a stored bool and for the text an INI file hands back, so
    // one comparison covers both.
    _newMailNotifications = !notifications.isValid() || notifications.toString() != u"false";
    _loaded = true;
    emit changed();
    co_return;
}

int SettingsStore::offlineDaysFrom(const QVariant &stored)
{
    bool number = false;
    const int days = stored.toInt(&number);
    // The flag tells a stored 0, a valid choice, from the 0 that toInt() returns on failure: "abc"
    // gives 90, and so does 45, which is a number but not a choice.
    return number && offlineDayChoices().contains(days) ? days : defaultOfflineDays;
}

const QList<int> &SettingsStore::offlineDayChoices()
{
    static const QList<int> choices { 30, 90, 365, 0 };
    return choices;
}

void SettingsStore::setOfflineDays(int days)
{
    if (!offlineDayChoices().contains(days) || days == _offlineDays)
        return;
    _offlineDays = days;
    emit changed();
    _preferences.setValue(offlineDaysKey, days);
    _preferences.sync();
}

void SettingsStore::setNewMailNotifications(bool on)
{
    if (on == _newMailNotifications)
        return;
    _newMailNotifications = on;
    emit changed();
    _preferences.setValue(newMailNotificationsKey, on);
    _preferences.sync();
}

QCoro::Task<> SettingsStore::setThemeMode(ThemeMode mode)
{
    _themeMode = mode;
    emit changed();
    _preferences.setValue(themeModeKey, themeModeName(mode));
    _preferences.sync();
    co_return;
}
