#pragma once

#include "core/api_client.h"
#include "core/auth_store.h"
#include "core/locale_store.h"
#include "core/mail_repository.h"
#include "core/secure_store.h"
#include "core/settings_store.h"
#include "core/token_storage.h"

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
    std::unique_ptr<QSettings> preferences;       // default: QSettings("Ondrel", "Ondrel Mail")
    std::unique_ptr<SecureStore> secureStore;     // default: the platform's credential store
    std::optional<QString> fallbackDirectory;     // default: <app data>/ondrel-mail
    std::optional<QString> baseUrl;               // default: ApiClient::defaultBaseUrl()
    ApiTimeouts timeouts;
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
    Q_PROPERTY(Route route READ route NOTIFY routeChanged)
    Q_PROPERTY(bool darkTheme READ darkTheme NOTIFY themeChanged)
    Q_PROPERTY(bool signInBusy READ signInBusy NOTIFY signInChanged)
    Q_PROPERTY(QString signInError READ signInError NOTIFY signInChanged)

public:
    enum class Route {
        Loading,   // a store is still loading: progress page
        SignIn,    // no session token
        Workspace, // signed in
    };
    Q_ENUM(Route)

    // No default constructor on purpose: QML must take the instance the entry
    // made (through create()), never build a second root of its own.
    explicit OndrelMailApp(AppDependencies dependencies, QObject *parent = nullptr);
    ~OndrelMailApp() override;

    // The instance QML sees; set by the application entry before QML loads.
    static void setInstance(OndrelMailApp *app);
    static OndrelMailApp *create(QQmlEngine *, QJSEngine *);

    SettingsStore *settings() { return &_settings; }
    LocaleStore *localeStore() { return &_localeStore; }
    AuthStore *auth() { return &_auth; }
    ApiClient &api() { return _api; }
    MailRepository &mailRepository() { return _mailRepository; }

    Route route() const;
    bool darkTheme() const;

    // Minimal password sign-in for the interim sign-in page.
    bool signInBusy() const { return _signInBusy; }
    QString signInError() const { return _signInError; }
    Q_INVOKABLE void signInWithPassword(const QString &email, const QString &password);

signals:
    void routeChanged();
    void themeChanged();
    void signInChanged();

private:
    QCoro::Task<> _signInWithPassword(QString email, QString password);
    void _storesChanged();

    std::unique_ptr<QSettings> _preferences;
    std::unique_ptr<SecureStore> _secureStore;
    SettingsStore _settings;
    LocaleStore _localeStore;
    TokenStorage _tokenStorage;
    AuthStore _auth;
    ApiClient _api;
    MailRepository _mailRepository;
    Route _route = Route::Loading;
    bool _signInBusy = false;
    QString _signInError;
};
