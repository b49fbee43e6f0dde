#pragma once

#include "core/lists/gadget_list_model.h"
#include "core/stores/settings_store.h"
#include "core/ui/app_context.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringView>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class AuthStore;
class LocaleStore;

// An interface language as the language lists show it: in its own script.
struct InterfaceLanguage
{
    QString code;
    QString name;
};

// A choice of how much mail is kept for offline use. Each property is a role
// of SettingsScreenState::offlineChoices.
struct OfflineChoice
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(int days MEMBER days) // 0: all mail

public:
    QString name;
    int days = 0;

    struct KeyOf
    {
        int operator()(const OfflineChoice &choice) const { return choice.days; }
    };
    bool operator==(const OfflineChoice &) const = default;
};

// The languages the client speaks, in the order the lists show them.
const QList<InterfaceLanguage> &interfaceLanguages();

// The version the settings page shows.
inline constexpr QStringView appVersion = u"1.1.1";
inline constexpr QStringView appBuild = u"15";

// What the settings page shows and does. It keeps nothing of its own: every
// value comes from the shared stores and follows their notifications, every
// choice goes straight to them (which apply and keep it).
class SettingsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // 0 system, 1 light, 2 dark: the segments in the order they are shown.
    Q_PROPERTY(AppContext *context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(int themeSegment READ themeSegment NOTIFY changed)
    // "system" without a chosen language, else its code.
    Q_PROPERTY(QString selectedLanguage READ selectedLanguage NOTIFY changed)
    Q_PROPERTY(int selectedLanguageIndex READ selectedLanguageIndex NOTIFY changed)
    // The signed-in address, or "—".
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(bool usingFallback READ usingFallback NOTIFY changed)
    // "Ondrel · Version 1.1.1 · build 15" in the interface language.
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY changed)
    // How far back mail is kept for offline use (roles: OfflineChoice), and the chosen one.
    Q_PROPERTY(QAbstractItemModel *offlineChoices READ offlineChoices CONSTANT)
    Q_PROPERTY(int selectedOfflineIndex READ selectedOfflineIndex NOTIFY changed)
    // A desktop notification when new mail comes while the window is in the background.
    Q_PROPERTY(
        bool newMailNotifications READ newMailNotifications WRITE setNewMailNotifications NOTIFY changed)

public:
    enum Segment
    {
        SystemSegment = 0,
        LightSegment = 1,
        DarkSegment = 2
    };
    Q_ENUM(Segment)

    // Built by the view, which hands it the context (the stores, the language).
    explicit SettingsScreenState(QObject *parent = nullptr);
    AppContext *context() const { return _context; }
    void setContext(AppContext *context);

    int themeSegment() const;
    QString selectedLanguage() const;
    int selectedLanguageIndex() const;
    QString email() const;
    bool usingFallback() const;
    QString versionLine() const;
    QAbstractItemModel *offlineChoices() { return &_offlineChoices; }
    const GadgetListModel<OfflineChoice> &offlineChoiceList() const { return _offlineChoices; }
    int selectedOfflineIndex() const;
    bool newMailNotifications() const;
    void setNewMailNotifications(bool on);

    // A segment; the one already selected changes nothing.
    Q_INVOKABLE void chooseTheme(int segment);
    // "system" or a language code.
    Q_INVOKABLE void chooseLanguage(const QString &value);
    // One of the offline choices' days.
    Q_INVOKABLE void chooseOfflineDays(int days);
    // Sign-out runs on its own; the page shows "—" when it is done.
    Q_INVOKABLE void logout();

signals:
    void changed();
    void contextChanged();

private:
    QPointer<SettingsStore> _settings;
    QPointer<LocaleStore> _locale;
    QPointer<AuthStore> _auth;
    QPointer<AppContext> _context;
    GadgetListModel<OfflineChoice> _offlineChoices;
    void _nameOfflineChoices();
};
