#include "ondrel_mail_app.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickStyle>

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
    , _systemColorScheme(dependencies.systemColorScheme ? std::move(dependencies.systemColorScheme)
                                                        : SystemColorScheme::createForPlatform())
    , _urlLauncher(dependencies.urlLauncher ? std::move(dependencies.urlLauncher)
                                            : std::make_unique<SystemUrlLauncher>())
    , _notifier(
          dependencies.notifier ? std::move(dependencies.notifier) : std::make_unique<DesktopNotifier>())
    , _attention(*_notifier)
    , _systemLanguages(dependencies.systemLanguages.value_or(QLocale::system().uiLanguages()))
    , _theme(nullptr)
    , _texts(nullptr)
    , _preferences(orDefaultPreferences(std::move(dependencies.preferences)))
    , _secureStore(orDefaultSecureStore(std::move(dependencies.secureStore)))
    , _settings(*_preferences)
    , _localeStore(*_preferences)
    , _tokenStorage(
          *_secureStore, dependencies.fallbackDirectory.value_or(TokenStorage::defaultFallbackDirectory()))
    , _auth(_tokenStorage)
    , _api([this]() { return _auth.token(); }, [this]() { _auth.logout(); },
          dependencies.baseUrl.value_or(ApiClient::defaultBaseUrl()), dependencies.timeouts)
    , _mailRepository(_api, [this] { return _mailStore.get(); })
{
    // What the screens are built on; the language follows the texts'.
    _context.setApi(&_api);
    _context.setAuth(&_auth);
    _context.setSettings(&_settings);
    _context.setLocaleStore(&_localeStore);
    _context.setTheme(&_theme);
    _context.setRepository(&_mailRepository);
    _context.setUrlLauncher(_urlLauncher.get());
    _context.setAttention(&_attention);
    connect(&_texts, &AppTexts::languageChanged, this, [this] { _context.setLanguage(_texts.language()); });

    // The theme first: it must see the route as it was before this change.
    connect(&_settings, &SettingsStore::changed, this, &OndrelMailApp::_applyTheme);
    connect(&_settings, &SettingsStore::changed, this, &OndrelMailApp::_storesChanged);
    connect(_systemColorScheme.get(), &SystemColorScheme::changed, this, &OndrelMailApp::_applyTheme);
    connect(&_theme, &Theme::changed, this, &OndrelMailApp::themeChanged);
    connect(&_theme, &Theme::changed, this, &OndrelMailApp::_applyPalette);
    _applyPalette();
    connect(&_localeStore, &LocaleStore::changed, this, &OndrelMailApp::_storesChanged);
    connect(&_localeStore, &LocaleStore::changed, this, &OndrelMailApp::_applyLanguage);
    connect(&_auth, &AuthStore::changed, this, &OndrelMailApp::_storesChanged);

    _profileFolder = dependencies.fallbackDirectory.value_or(TokenStorage::defaultFallbackDirectory());

    // The three loads run side by side; each notifies when it is done.
    _applyLanguage();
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
    Theme::setInstance(app ? app->theme() : nullptr);
    AppTexts::setInstance(app ? app->texts() : nullptr);
}

OndrelMailApp *OndrelMailApp::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT(s_instance);
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

void OndrelMailApp::prepareEngine(QQmlEngine *engine)
{
    engine->addImportPath(u"qrc:/qt/qml"_s);
    // The style can be chosen once per process, before any QML uses controls.
    static const bool styled = [] {
        QQuickStyle::setStyle(u"OndrelStyle"_s);
        return true;
    }();
    Q_UNUSED(styled);
    // Segoe UI on Windows; the same metrics-alike sans fonts elsewhere, with
    // Noto covering CJK, Devanagari, Bengali and Arabic.
    QFont font(QStringList { u"Segoe UI"_s, u"Noto Sans"_s, u"Noto Sans CJK SC"_s, u"Noto Sans Devanagari"_s,
        u"Noto Sans Bengali"_s, u"Noto Sans Arabic"_s, u"DejaVu Sans"_s });
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
}

OndrelMailApp *OndrelMailApp::instance()
{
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

bool OndrelMailApp::isDark(SettingsStore::ThemeMode mode, bool systemPrefersDark)
{
    switch (mode) {
    case SettingsStore::ThemeMode::Light:
        return false;
    case SettingsStore::ThemeMode::System:
        return systemPrefersDark;
    case SettingsStore::ThemeMode::Dark:
        break;
    }
    return true;
}

void OndrelMailApp::_applyTheme()
{
    // The theme starts dark and stays so until the preferences are read; the
    // first choice after loading applies at once, later ones cross-fade.
    if (!_settings.loaded())
        return;
    _theme.setDark(
        isDark(_settings.themeMode(), _systemColorScheme->prefersDark()), _route != Route::Loading);
}

void OndrelMailApp::_applyLanguage()
{
    _texts.setLanguage(AppTexts::resolveLanguage(_localeStore.locale(), _systemLanguages));
}

void OndrelMailApp::_storesChanged()
{
    const Route current = route();
    if (current == _route)
        return;
    _route = current;
    _followSession();
    emit routeChanged();
}

void OndrelMailApp::_followSession()
{
    const QString email = _auth.email().value_or(QString());
    if (_route == Route::Workspace && !email.isEmpty()) {
        // Opened before the workspace exists, so its first frame can show
        // the stored rows.
        if (!_mailStore || _mailStoreEmail != email) {
            _mailStore = LocalMailStore::open(_profileFolder, email);
            _mailStoreEmail = email;
        }
    } else if (_route == Route::SignIn && !_mailStoreEmail.isEmpty()) {
        // Signing out deletes what the client kept of that user's mail.
        _mailStore.reset();
        LocalMailStore::remove(_profileFolder, _mailStoreEmail);
        _mailStoreEmail.clear();
    }
    _context.setMailStore(_mailStore.get());
}

void OndrelMailApp::_applyPalette()
{
    // The controls' style draws with the application palette.
    const ThemeColors &colors = _theme.current();
    QPalette palette;
    palette.setColor(QPalette::Window, colors.surface);
    palette.setColor(QPalette::WindowText, colors.onSurface);
    // Text fields are filled with the surface container; in the dark theme that
    // is all but the card's own colour, so fields take the next level up there.
    palette.setColor(QPalette::Base, colors.dark ? colors.surfaceContainerHigh : colors.surfaceContainer);
    palette.setColor(QPalette::AlternateBase, colors.surfaceContainerHigh);
    palette.setColor(QPalette::Text, colors.onSurface);
    palette.setColor(QPalette::PlaceholderText, colors.onSurfaceVariant);
    palette.setColor(QPalette::Button, colors.surfaceContainerHigh);
    palette.setColor(QPalette::ButtonText, colors.onSurface);
    palette.setColor(QPalette::Highlight, colors.primary);
    palette.setColor(QPalette::HighlightedText, colors.onPrimary);
    palette.setColor(QPalette::ToolTipBase, _theme.tooltipBackground());
    palette.setColor(QPalette::ToolTipText, colors.inverseOnSurface);
    palette.setColor(QPalette::Link, colors.primary);
    palette.setColor(QPalette::Mid, colors.outlineVariant);
    palette.setColor(QPalette::Dark, colors.outline);
    palette.setColor(QPalette::Light, colors.surfaceContainerLowest);
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setPalette(palette);
}
