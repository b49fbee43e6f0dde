#pragma once

#include <QObject>
#include <QSettings>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The theme mode, how far back mail is kept for offline use, and whether new
// mail is announced on the desktop. Stored under "theme_mode",
// "offline_days" and "new_mail_notifications" in the per-user preferences.
class SettingsStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created by the application root")
    Q_PROPERTY(ThemeMode themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(int offlineDays READ offlineDays NOTIFY changed)
    // A desktop notification when new inbox mail comes while the window is
    // in the background; on unless the user turned it off.
    Q_PROPERTY(
        bool newMailNotifications READ newMailNotifications WRITE setNewMailNotifications NOTIFY changed)

public:
    enum class ThemeMode { Light, Dark, System };
    Q_ENUM(ThemeMode)

    explicit SettingsStore(QSettings &preferences, QObject *parent = nullptr);

    ThemeMode themeMode() const { return _themeMode; }
    bool loaded() const { return _loaded; }

    // Days of mail the background fill stores, counted back from now; 0 for all.
    static constexpr int defaultOfflineDays = 90;
    static const QList<int> &offlineDayChoices(); // 30, 90, 365 and 0
    int offlineDays() const { return _offlineDays; }
    void setOfflineDays(int days); // one of the choices; anything else is ignored
    static int offlineDaysFrom(const QVariant &stored);

    bool newMailNotifications() const { return _newMailNotifications; }
    void setNewMailNotifications(bool on);

    QCoro::Task<> load();
    QCoro::Task<> setThemeMode(ThemeMode mode);
    Q_INVOKABLE void chooseThemeMode(SettingsStore::ThemeMode mode) { setThemeMode(mode); }

    static ThemeMode themeModeFromName(const QString &name);
    static QString themeModeName(ThemeMode mode);

signals:
    void changed();

private:
    QSettings &_preferences;
    ThemeMode _themeMode = ThemeMode::Dark;
    int _offlineDays = defaultOfflineDays;
    bool _newMailNotifications = true;
    bool _loaded = false;
};
