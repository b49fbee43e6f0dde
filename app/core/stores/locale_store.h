#pragma once

#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

// The interface language chosen by the user; none means the system language.
// Stored under "app_locale" in the per-user preferences.
class LocaleStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created by the application root")
    Q_PROPERTY(QString locale READ localeCode NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)

public:
    // In the order of the text table's columns.
    static const QStringList &supportedLanguages();
    static bool isSupported(const QString &code) { return supportedLanguages().contains(code); }
    // A supported language's name in its own script ("Русский"), as the
    // language lists show it; empty for any other code.
    static QString nativeName(const QString &code);

    explicit LocaleStore(QSettings &preferences, QObject *parent = nullptr);

    const std::optional<QString> &locale() const { return _locale; }
    QString localeCode() const { return _locale.value_or(QString()); }
    bool loaded() const { return _loaded; }

    QCoro::Task<> load();
    QCoro::Task<> setLocale(std::optional<QString> code);
    // An empty code chooses the system language.
    Q_INVOKABLE void chooseLocale(const QString &code)
    {
        setLocale(code.isEmpty() ? std::nullopt : std::optional<QString>(code));
    }

signals:
    void changed();

private:
    QSettings &_preferences;
    std::optional<QString> _locale;
    bool _loaded = false;
};
