#pragma once

#include "core/stores/locale_store.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ApiClient;
class AuthStore;
class MailRepository;
class SettingsStore;
class Theme;
class UrlLauncher;
class LocalMailStore;
class WindowAttention;

// What the screens are built on, handed down from the application root: the
// window passes it to each page and the page to its state. It carries the
// service's client and the mail repository, the session, preference and
// language stores, the theme, the system's link opener, where saved
// attachments go and the interface language; the root owns them all and
// outlives every screen. States never reach for the root themselves, so a
// test builds a state exactly as the window does, with fakes in the context.
class AppContext : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application root hands its context down.")
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    // The chosen interface language, for the language menus.
    Q_PROPERTY(LocaleStore *localeStore READ localeStore CONSTANT)

public:
    explicit AppContext(QObject *parent = nullptr);
    ~AppContext() override;

    ApiClient *api() const { return _api; }
    void setApi(ApiClient *api) { _api = api; }
    AuthStore *auth() const { return _auth; }
    void setAuth(AuthStore *auth) { _auth = auth; }
    SettingsStore *settings() const { return _settings; }
    void setSettings(SettingsStore *settings) { _settings = settings; }
    LocaleStore *localeStore() const { return _localeStore; }
    void setLocaleStore(LocaleStore *store) { _localeStore = store; }
    Theme *theme() const { return _theme; }
    void setTheme(Theme *theme) { _theme = theme; }
    MailRepository *repository() const { return _repository; }
    // The repository of a context for a call about to be made; a state
    // without one throws, and the call fails like any other.
    static MailRepository *requireRepository(const AppContext *context);
    void setRepository(MailRepository *repository) { _repository = repository; }
    UrlLauncher *urlLauncher() const { return _urlLauncher; }
    void setUrlLauncher(UrlLauncher *launcher) { _urlLauncher = launcher; }
    // The signed-in user's stored mail; none before sign-in, or when the
    // store could not be opened (the client then works from the service alone).
    LocalMailStore *mailStore() const { return _mailStore; }
    void setMailStore(LocalMailStore *store) { _mailStore = store; }

    // The window's title count, the launcher badge and new-mail
    // notifications; none in tests that do not look at them.
    WindowAttention *attention() const { return _attention; }
    void setAttention(WindowAttention *attention) { _attention = attention; }
    // The folder attachments are saved in: the one set, else the user's
    // download folder.
    QString downloadFolder() const;
    void setDownloadFolder(const QString &folder) { _downloadFolder = folder; }

    // The interface language ("en", "ar", ...).
    const QString &language() const { return _language; }
    void setLanguage(const QString &language);
    // The language of a state's context; English while it has none.
    static QString languageOf(const AppContext *context);

    // Moves a state from the context in `current` to `next`: the state's
    // connections to the old context go, and `onLanguage` runs on each
    // change of the new one's language. False when `next` is the current one.
    template <typename State, typename Handler>
    static bool moveTo(QPointer<AppContext> &current, AppContext *next, State *state, Handler onLanguage)
    {
        if (next == current)
            return false;
        if (current)
            QObject::disconnect(current, nullptr, state, nullptr);
        current = next;
        if (next)
            QObject::connect(next, &AppContext::languageChanged, state, std::move(onLanguage));
        return true;
    }

signals:
    void languageChanged();

private:
    ApiClient *_api = nullptr;
    AuthStore *_auth = nullptr;
    SettingsStore *_settings = nullptr;
    LocaleStore *_localeStore = nullptr;
    Theme *_theme = nullptr;
    MailRepository *_repository = nullptr;
    UrlLauncher *_urlLauncher = nullptr;
    LocalMailStore *_mailStore = nullptr;
    WindowAttention *_attention = nullptr;
    QString _downloadFolder;
    QString _language = QStringLiteral("en");
};
