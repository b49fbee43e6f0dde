#include "ondrel_mail_app.h"

#include "core/api_exceptions.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

using namespace Qt::StringLiterals;

namespace {

OndrelMailApp *s_instance = nullptr;

std::unique_ptr<QSettings> orDefaultPreferences(std::unique_ptr<QSettings> preferences)
{
    return preferences ? std::move(preferences) : std::make_unique<QSettings>(u"Ondrel"_s, u"Ondrel Mail"_s);
}

std::unique_ptr<SecureStore> orDefaultSecureStore(std::unique_ptr<SecureStore> store)
{
    return store ? std::move(store) : std::make_unique<KeychainSecureStore>();
}

} // namespace

OndrelMailApp::OndrelMailApp(AppDependencies dependencies, QObject *parent)
    : QObject(parent)
    , _preferences(orDefaultPreferences(std::move(dependencies.preferences)))
    , _secureStore(orDefaultSecureStore(std::move(dependencies.secureStore)))
    , _settings(*_preferences)
    , _localeStore(*_preferences)
    , _tokenStorage(*_secureStore, dependencies.fallbackDirectory.value_or(TokenStorage::defaultFallbackDirectory()))
    , _auth(_tokenStorage)
    , _api([this]() { return _auth.token(); },
           [this]() { _auth.logout(); },
           dependencies.baseUrl.value_or(ApiClient::defaultBaseUrl()), dependencies.timeouts)
    , _mailRepository(_api)
{
    connect(&_settings, &SettingsStore::changed, this, &OndrelMailApp::_storesChanged);
    connect(&_settings, &SettingsStore::changed, this, &OndrelMailApp::themeChanged);
    connect(&_localeStore, &LocaleStore::changed, this, &OndrelMailApp::_storesChanged);
    connect(&_auth, &AuthStore::changed, this, &OndrelMailApp::_storesChanged);

    // The three loads run side by side; each notifies when it is done.
    _settings.load();
    _localeStore.load();
    _auth.load();
}

OndrelMailApp::~OndrelMailApp()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void OndrelMailApp::setInstance(OndrelMailApp *app)
{
    s_instance = app;
}

OndrelMailApp *OndrelMailApp::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT(s_instance);
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

OndrelMailApp::Route OndrelMailApp::route() const
{
    if (!_settings.loaded() || !_auth.loaded() || !_localeStore.loaded())
        return Route::Loading;
    if (!_auth.token())
        return Route::SignIn;
    return Route::Workspace;
}

bool OndrelMailApp::darkTheme() const
{
    // The system setting is followed once the theme knows how to ask for it.
    return _settings.themeMode() == SettingsStore::ThemeMode::Dark;
}

void OndrelMailApp::_storesChanged()
{
    const Route current = route();
    if (current == _route)
        return;
    _route = current;
    emit routeChanged();
}

void OndrelMailApp::signInWithPassword(const QString &email, const QString &password)
{
    _signInWithPassword(email.trimmed(), password);
}

QCoro::Task<> OndrelMailApp::_signInWithPassword(QString email, QString password)
{
    if (_signInBusy)
        co_return;
    _signInBusy = true;
    _signInError.clear();
    emit signInChanged();

    QPointer<OndrelMailApp> self(this);
    QString error;
    try {
        co_await _auth.loginPassword(_api, email, password, QString());
    } catch (const ApiException &failure) {
        error = failure.error();
    } catch (const RateLimitedException &failure) {
        error = failure.error();
    } catch (const ServerUnreachableException &failure) {
        error = failure.toString();
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    }
    if (!self)
        co_return;
    _signInBusy = false;
    _signInError = error;
    emit signInChanged();
}
