#pragma once

#include <QObject>
#include <QSettings>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The theme mode. Stored under "theme_mode" in the per-user preferences.
class SettingsStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created by the application root")
    Q_PROPERTY(ThemeMode themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)

public:
    enum class ThemeMode { Light, Dark, System };
    Q_ENUM(ThemeMode)

    explicit SettingsStore(QSettings &preferences, QObject *parent = nullptr);

    ThemeMode themeMode() const { return _themeMode; }
    bool loaded() const { return _loaded; }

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
    bool _loaded = false;
};
