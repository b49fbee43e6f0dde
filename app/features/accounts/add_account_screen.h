#pragma once

#include "core/ui/app_context.h"
#include "core/text/failure.h"
#include "core/lists/gadget_list_model.h"
#include "core/mail/mail_provider_info.h"
#include "features/accounts/server_settings_form.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class MailRepository;
class UrlLauncher;

// The add-account wizard: step 0 asks where the mail is (an address or a
// provider tile), step 1 takes the app password and, for a generic IMAP
// server, the server settings, then asks the service to connect the mailbox.
// The view binds its fields to the properties here and calls the invokables;
// on success `connected` carries the address and the page closes.
class AddAccountScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // What the wizard is built on (the repository, the link opener, the language), from its opener.
    Q_PROPERTY(AppContext *context READ context WRITE setContext NOTIFY contextChanged)
    // Set once by the opener; a known or unknown catalog id opens the
    // credentials step at once and hides every way back to the first step.
    Q_PROPERTY(QString initialProviderId READ initialProviderId WRITE setInitialProviderId NOTIFY changed)
    Q_PROPERTY(bool canChangeProvider READ canChangeProvider NOTIFY changed)
    Q_PROPERTY(int step READ step NOTIFY changed)
    Q_PROPERTY(MailProviderInfo provider READ provider NOTIFY changed)
    Q_PROPERTY(QString providerName READ providerName NOTIFY changed)
    Q_PROPERTY(QString providerInfo READ providerInfo NOTIFY changed)
    // The text fields, as typed.
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY changed)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    // What is wrong with the address and the password after a check, in the
    // interface language; empty when nothing.
    Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
    // The incoming and outgoing servers, with their own errors.
    Q_PROPERTY(ServerSettingsForm *servers READ servers CONSTANT)
    Q_PROPERTY(bool obscurePassword READ obscurePassword NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    Q_PROPERTY(QString submitError READ submitError NOTIFY changed)
    // The provider the typed address belongs to; an empty id when none.
    Q_PROPERTY(MailProviderInfo detectedProvider READ detectedProvider NOTIFY changed)
    // Ready-made texts and lists for the view.
    // Every provider of the catalog, names in the interface language (roles: MailProviderChoice).
    Q_PROPERTY(QAbstractItemModel *providerTiles READ providerTileModel CONSTANT)
    Q_PROPERTY(QString usernameHint READ usernameHint NOTIFY changed)
    Q_PROPERTY(QString passwordToggleTip READ passwordToggleTip NOTIFY changed)
    Q_PROPERTY(QString pasteTip READ pasteTip NOTIFY changed)
    Q_PROPERTY(QStringList passwordSteps READ passwordSteps NOTIFY changed)
    Q_PROPERTY(bool showMailruHelp READ showMailruHelp NOTIFY changed)
    Q_PROPERTY(QString openSettingsText READ openSettingsText NOTIFY changed)

public:
    // Built by the view, which hands it the context.
    explicit AddAccountScreenState(QObject *parent = nullptr);
    AppContext *context() const { return _context; }
    void setContext(AppContext *context);
    ~AddAccountScreenState() override;

    const QString &initialProviderId() const { return _initialProviderId; }
    void setInitialProviderId(const QString &id);
    bool canChangeProvider() const { return _initialProviderId.isEmpty(); }
    int step() const { return _step; }
    const MailProviderInfo &provider() const { return _provider; }
    bool genericProvider() const { return _provider.id == genericMailProviderId; }
    QString providerName() const { return _providerName(_provider); }
    QString providerInfo() const;

    const QString &email() const { return _email; }
    const QString &displayName() const { return _displayName; }
    const QString &username() const { return _username; }
    const QString &password() const { return _password; }
    void setEmail(const QString &value);
    void setDisplayName(const QString &value);
    void setUsername(const QString &value);
    void setPassword(const QString &value);

    bool obscurePassword() const { return _obscurePassword; }
    bool submitting() const { return _submitting; }
    QString submitError() const { return _submitError ? failureText(*_submitError, _language()) : QString(); }
    const QString &emailError() const { return _emailError; }
    const QString &passwordError() const { return _passwordError; }
    ServerSettingsForm *servers() { return &_servers; }
    const ServerSettingsForm &servers() const { return _servers; }
    // The provider the typed address belongs to; an empty id when none.
    MailProviderInfo detectedProvider() const;

    const GadgetListModel<MailProviderChoice> &providerTiles() const { return _providerTiles; }
    QAbstractItemModel *providerTileModel() { return &_providerTiles; }
    QString usernameHint() const;
    QString passwordToggleTip() const;
    QString pasteTip() const;
    QStringList passwordSteps() const;
    bool showMailruHelp() const { return _provider.id == u"mailru"; }
    QString openSettingsText() const;

    Q_INVOKABLE void continueWithEmail() { _continueWithEmail(); }
    Q_INVOKABLE void selectProvider(const QString &id) { _selectProvider(mailProviderById(id)); }
    // "Change", "Back" and the title bar's arrow: back to the first step, keeping everything typed.
    Q_INVOKABLE void backToChoose();
    Q_INVOKABLE void togglePasswordVisibility();
    // Replaces the password with the clipboard's text, trimmed, when that is not empty.
    Q_INVOKABLE void pastePassword();
    Q_INVOKABLE void dismissSubmitError();
    Q_INVOKABLE void openSecurityPage() { _openSecurityPage(); }
    // Enter in the password field and the "Connect mailbox" button.
    Q_INVOKABLE void submit();

    QString _providerName(const MailProviderInfo &provider) const;
    void _continueWithEmail();
    void _selectProvider(const MailProviderInfo &provider);
    void _onEmailChanged();
    void _openSecurityPage();
    QCoro::Task<> _submit();

signals:
    void changed();
    void contextChanged();
    // The mailbox is connected; the page closes with this address.
    void connected(const QString &email);
    // After the frame that shows the credentials step: the cursor goes to the password.
    void passwordFocusRequested();

private:
    QString _language() const;
    void _updateChoices();
    QString _text(const char *key) const;

    QPointer<AppContext> _context;

    QString _initialProviderId;
    int _step = 0;
    MailProviderInfo _provider;
    QString _email;
    QString _displayName;
    QString _username;
    QString _password;
    bool _obscurePassword = true;
    bool _submitting = false;
    std::optional<Failure> _submitError;
    GadgetListModel<MailProviderChoice> _providerTiles;
    ServerSettingsForm _servers;
    QString _emailError;
    QString _passwordError;
};
