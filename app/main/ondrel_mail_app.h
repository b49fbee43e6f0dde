#pragma once

#include "core/network/api_client.h"
#include "core/network/mail_repository.h"
#include "core/platform/desktop_notifier.h"
#include "core/platform/secure_store.h"
#include "core/platform/system_color_scheme.h"
#include "core/platform/url_launcher.h"
#include "core/platform/window_attention.h"
#include "core/stores/auth_store.h"
#include "core/stores/local_mail_store.h"
#include "core/stores/locale_store.h"
#include "core/stores/settings_store.h"
#include "core/stores/storing_mail_repository.h"
#include "core/stores/token_storage.h"
#include "core/text/app_texts.h"
#include "core/ui/app_context.h"
#include "core/ui/theme.h"

#include <QObject>
#include <QSettings>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

// What the root is built on. Production leaves everything empty; tests pass
// fakes and temporary places.
struct AppDependencies
{
    std::unique_ptr<QSettings> preferences; // default: QSettings("Ondrel", "Ondrel Mail")
    std::unique_ptr<SecureStore> secureStore; // default: the platform's credential store
    std::optional<QString> fallbackDirectory; // default: <app data>/ondrel-mail
    std::optional<QString> baseUrl; // default: ApiClient::defaultBaseUrl()
    ApiTimeouts timeouts;
    std::unique_ptr<SystemColorScheme> systemColorScheme; // default: the platform's setting
    std::optional<QStringList> systemLanguages; // default: QLocale::system().uiLanguages()
    std::unique_ptr<UrlLauncher> urlLauncher; // default: the system's (QDesktopServices)
    // Default: one that shows nothing. The entry passes the platform's own
    // (DesktopNotifier::createForPlatform), so no test reaches the desktop.
    std::unique_ptr<DesktopNotifier> notifier;
};

// The application's root: creates the long-lived objects once, in order,
// loads the saved preferences and session, and decides which page fills the
// window.
class OndrelMailApp : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(OndrelApp)
    QML_SINGLETON
    Q_PROPERTY(SettingsStore *settings READ settings CONSTANT)
    Q_PROPERTY(LocaleStore *localeStore READ localeStore CONSTANT)
    Q_PROPERTY(AuthStore *auth READ auth CONSTANT)
    // What the screens are built on: the window hands it to each page.
    Q_PROPERTY(AppContext *context READ context CONSTANT)
    Q_PROPERTY(Route route READ route NOTIFY routeChanged)
    Q_PROPERTY(bool darkTheme READ darkTheme NOTIFY themeChanged)

public:
    enum class Route
    {
        Loading, // a store is still loading: progress page
        SignIn, // no session token
        Workspace, // signed in
    };
    Q_ENUM(Route)

    // No default constructor on purpose: QML must take the instance the entry
    // made (through create()), never build a second root of its own.
    explicit OndrelMailApp(AppDependencies dependencies, QObject *parent = nullptr);
    ~OndrelMailApp() override;

    // The instance QML sees (with its theme and texts); set by the
    // application entry before QML loads.
    static void setInstance(OndrelMailApp *app);
    static OndrelMailApp *create(QQmlEngine *, QJSEngine *);
    static OndrelMailApp *instance();

    // Prepares an engine for the app's QML: import path, the controls' style
    // and the application font. Call before the first QML is loaded.
    static void prepareEngine(QQmlEngine *engine);

    SettingsStore *settings() { return &_settings; }
    LocaleStore *localeStore() { return &_localeStore; }
    AuthStore *auth() { return &_auth; }
    ApiClient &api() { return _api; }
    MailRepository &mailRepository() { return _mailRepository; }
    AppContext *context() { return &_context; }

    Theme *theme() { return &_theme; }
    AppTexts *texts() { return &_texts; }
    SystemColorScheme &systemColorScheme() { return *_systemColorScheme; }
    UrlLauncher &urlLauncher() { return *_urlLauncher; }
    WindowAttention &attention() { return _attention; }

    Route route() const;
    bool darkTheme() const { return _theme.dark(); }
    // Light or dark from the theme mode and, for "system", the system's setting.
    static bool isDark(SettingsStore::ThemeMode mode, bool systemPrefersDark);

signals:
    void routeChanged();
    void themeChanged();

private:
    void _applyPalette();
    void _storesChanged();
    void _followSession();
    void _applyTheme();
    void _applyLanguage();

    std::unique_ptr<SystemColorScheme> _systemColorScheme;
    std::unique_ptr<UrlLauncher> _urlLauncher;
    std::unique_ptr<DesktopNotifier> _notifier;
    WindowAttention _attention;
    QStringList _systemLanguages;
    Theme _theme;
    AppTexts _texts;
    std::unique_ptr<QSettings> _preferences;
    std::unique_ptr<SecureStore> _secureStore;
    SettingsStore _settings;
    LocaleStore _localeStore;
    TokenStorage _tokenStorage;
    AuthStore _auth;
    ApiClient _api;
    StoringMailRepository _mailRepository;
    AppContext _context;
    Route _route = Route::Loading;
    // The signed-in user's stored mail, under the profile folder.
    QString _profileFolder;
    std::unique_ptr<LocalMailStore> _mailStore;
    QString _mailStoreEmail;
};
