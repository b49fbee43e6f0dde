/*
 * Backs the settings page by turning store values into what its controls show and passing the
 * user's choices back to the stores. The getters read the stores at call time, and when a store is
 * absent they fall back to a default. A choice only calls a store's setter; the page updates when
 * that store reports its change, which is passed on as this object's own signal. Setting the
 * context picks the stores, so until then the choices do nothing.
 */
#include "features/settings/settings_screen.h"

#include "core/text/app_text.h"
#include "core/stores/auth_store.h"
#include "core/stores/locale_store.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView systemValue = u"system";

// The reverse of themeSegment(). The default branch would also turn an unknown number into System,
// so chooseTheme() checks the range first.
SettingsStore::ThemeMode modeOfSegment(int segment)
{
    switch (segment) {
    case SettingsScreenState::LightSegment:
        return SettingsStore::ThemeMode::Light;
    case SettingsScreenState::DarkSegment:
        return SettingsStore::ThemeMode::Dark;
    default:
        return SettingsStore::ThemeMode::System;
    }
}

} // namespace

const QList<InterfaceLanguage> &interfaceLanguages()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const QList<InterfaceLanguage> languages = [] {
        QList<InterfaceLanguage> all;
        for (const QString &code : LocaleStore::supportedLanguages())
            all.append({ code, LocaleStore::nativeName(code) });
        return all;
    }();
    return languages;
}

SettingsScreenState::SettingsScreenState(QObject *parent)
    : QObject(parent)
{
    // The choices' names follow the interface language.
    connect(this, &SettingsScreenState::changed, this, &SettingsScreenState::_nameOfflineChoices);
    // Nothing has been signalled yet, so the first rows are filled in directly.
    _nameOfflineChoices();
}

void SettingsScreenState::_nameOfflineChoices()
{
    const QString language = AppContext::languageOf(_context);
    QList<OfflineChoice> choices;
    for (const int days : SettingsStore::offlineDayChoices()) {
        // The text key is built from the number: 0 gives "offlineDaysAll", 30 would give
        // "offlineDays30". A new day count therefore needs a text under its own key.
        const QString key = days == 0 ? u"offlineDaysAll"_s : u"offlineDays"_s + QString::number(days);
        choices.append({ appText(language, key), days });
    }
    _offlineChoices.setRows(choices);
}

int SettingsScreenState::selectedOfflineIndex() const
{
    const int days = _settings ? _settings->offlineDays() : SettingsStore::defaultOfflineDays;
    // The rows are built in this same order, so the position is also the row. A stored number that
    // is not among the choices gives -1.
    return int(SettingsStore::offlineDayChoices().indexOf(days));
}

void SettingsScreenState::chooseOfflineDays(int days)
{
    if (_settings)
        _settings->setOfflineDays(days);
}

bool SettingsScreenState::newMailNotifications() const
{
    return !_settings || _settings->newMailNotifications();
}

void SettingsScreenState::setNewMailNotifications(bool on)
{
    if (_settings)
        _settings->setNewMailNotifications(on);
}

void SettingsScreenState::setContext(AppContext *context)
{
    if (!AppContext::moveTo(_context, context, this, &SettingsScreenState::changed))
        return;
    // Must run before the pointers are replaced, or a former store that lives on would keep
    // triggering updates here. A store already destroyed reads as null and is skipped.
    for (QObject *source :
        { static_cast<QObject *>(_settings), static_cast<QObject *>(_locale), static_cast<QObject *>(_auth) })
        if (source)
            disconnect(source, nullptr, this, nullptr);
    _settings = context ? context->settings() : nullptr;
    _locale = context ? context->localeStore() : nullptr;
    _auth = context ? context->auth() : nullptr;
    // The page follows every store, and the language the texts are shown in.
    if (_settings)
        connect(_settings, &SettingsStore::changed, this, &SettingsScreenState::changed);
    if (_locale)
        connect(_locale, &LocaleStore::changed, this, &SettingsScreenState::changed);
    if (_auth)
        connect(_auth, &AuthStore::changed, this, &SettingsScreenState::changed);
    // Sent only once the new stores are in place, so that whoever reads a property in response
    // gets their values.
    emit contextChanged();
    emit changed();
}

int SettingsScreenState::themeSegment() const
{
    if (!_settings)
        return SystemSegment;
    switch (_settings->themeMode()) {
    case SettingsStore::ThemeMode::Light:
        return LightSegment;
    case SettingsStore::ThemeMode::Dark:
        return DarkSegment;
    case SettingsStore::ThemeMode::System:
        break;
    }
    return SystemSegment;
}

QString SettingsScreenState::selectedLanguage() const
{
    if (!_locale || !_locale->locale())
        return systemValue.toString();
    return *_locale->locale();
}

int SettingsScreenState::selectedLanguageIndex() const
{
    const QString selected = selectedLanguage();
    const QList<InterfaceLanguage> &all = interfaceLanguages();
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all[i].code == selected)
            return int(i) + 1;
    return 0;
}

QString SettingsScreenState::email() const
{
    if (!_auth || !_auth->email() || _auth->email()->isEmpty())
        return u"—"_s;
    return *_auth->email();
}

bool SettingsScreenState::usingFallback() const
{
    return _auth && _auth->usingFallback();
}

QString SettingsScreenState::versionLine() const
{
    const QString language = AppContext::languageOf(_context);
    return u"Ondrel · "_s
        + appText(language, u"version",
            { { u"version"_s, appVersion.toString() }, { u"build"_s, appBuild.toString() } });
}

void SettingsScreenState::chooseTheme(int segment)
{
    if (!_settings || segment < SystemSegment || segment > DarkSegment || segment == themeSegment())
        return;
    _settings->setThemeMode(modeOfSegment(segment));
}

void SettingsScreenState::chooseLanguage(const QString &value)
{
    // An empty value differs from "system", so it passes this check even when no language is
    // chosen, and clears the choice again. An unsupported code passes too but changes nothing.
    if (!_locale || value == selectedLanguage())
        return;
    // The language lists name the system's language "" (Texts.languageChoices).
    if (value == systemValue || value.isEmpty())
        _locale->setLocale(std::nullopt);
    else if (LocaleStore::isSupported(value))
        _locale->setLocale(value);
}

void SettingsScreenState::logout()
{
    if (_auth)
        _auth->logout();
}
