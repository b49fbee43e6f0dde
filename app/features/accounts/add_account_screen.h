#pragma once

#include "core/failure.h"
#include "core/gadget_list_model.h"
#include "core/mail_provider_catalog.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class AppTexts;
class MailRepository;
class UrlLauncher;

// A transport security a mail server may use. Each property is a role of the
// wizard's security lists.
struct SecurityChoice
{
    Q_GADGET
    // "ssl", "starttls" or "none"
    Q_PROPERTY(QString value MEMBER value)
    Q_PROPERTY(QString label MEMBER label)

public:
    QString value;
    QString label;

    struct KeyOf
    {
        const QString &operator()(const SecurityChoice &choice) const { return choice.value; }
    };
    bool operator==(const SecurityChoice &) const = default;
};

// The add-account wizard: step 0 asks where the mail is (an address or a
// service tile), step 1 takes the app password and, for a generic IMAP
// server, the server settings, then asks the service to connect the mailbox.
// The view binds its fields to the properties here and calls the invokables;
// on success `connected` carries the address and the page closes.
class AddAccountScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Set once by the opener; a known or unknown catalog id opens the
    // credentials step at once and hides every way back to the first step.
    Q_PROPERTY(QString initialServiceId READ initialServiceId WRITE setInitialServiceId NOTIFY changed)
    Q_PROPERTY(bool canChangeService READ canChangeService NOTIFY changed)
    Q_PROPERTY(int step READ step NOTIFY changed)
    Q_PROPERTY(MailServiceInfo service READ service NOTIFY changed)
    Q_PROPERTY(bool genericService READ genericService NOTIFY changed)
    Q_PROPERTY(QString serviceName READ serviceName NOTIFY changed)
    Q_PROPERTY(QString serviceInfo READ serviceInfo NOTIFY changed)
    // The text fields, as typed.
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY changed)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    // Writing a host is the user typing in it: it ends the guess.
    Q_PROPERTY(QString imapHost READ imapHost WRITE setImapHost NOTIFY changed)
    Q_PROPERTY(QString imapPort READ imapPort WRITE setImapPort NOTIFY changed)
    Q_PROPERTY(QString smtpHost READ smtpHost WRITE setSmtpHost NOTIFY changed)
    Q_PROPERTY(QString smtpPort READ smtpPort WRITE setSmtpPort NOTIFY changed)
    Q_PROPERTY(QString imapSecurity READ imapSecurity WRITE setImapSecurity NOTIFY changed)
    Q_PROPERTY(QString smtpSecurity READ smtpSecurity WRITE setSmtpSecurity NOTIFY changed)
    Q_PROPERTY(bool obscurePassword READ obscurePassword NOTIFY changed)
    Q_PROPERTY(bool advancedOpen READ advancedOpen WRITE setAdvancedOpen NOTIFY changed)
    Q_PROPERTY(bool guessed READ guessed NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    Q_PROPERTY(QString submitError READ submitError NOTIFY changed)
    Q_PROPERTY(QVariantMap fieldErrors READ fieldErrorsVariant NOTIFY changed)
    // The service the typed address belongs to (a mailServiceInfo), or null.
    Q_PROPERTY(QVariant detectedService READ detectedService NOTIFY changed)
    Q_PROPERTY(QString detectedServiceId READ detectedServiceId NOTIFY changed)
    // Ready-made texts and lists for the view.
    // Every service of the catalog, names in the interface language (roles: MailServiceChoice).
    Q_PROPERTY(QAbstractItemModel *serviceTiles READ serviceTileModel CONSTANT)
    Q_PROPERTY(QString serverSummary READ serverSummary NOTIFY changed)
    Q_PROPERTY(QString hostLabel READ hostLabel NOTIFY changed)
    Q_PROPERTY(QString usernameHint READ usernameHint NOTIFY changed)
    Q_PROPERTY(QString passwordToggleTip READ passwordToggleTip NOTIFY changed)
    Q_PROPERTY(QString pasteTip READ pasteTip CONSTANT)
    Q_PROPERTY(QStringList passwordSteps READ passwordSteps NOTIFY changed)
    Q_PROPERTY(bool showMailruHelp READ showMailruHelp NOTIFY changed)
    Q_PROPERTY(QString openSettingsText READ openSettingsText NOTIFY changed)
    // The transport security a server may use (roles: SecurityChoice).
    Q_PROPERTY(QAbstractItemModel *imapSecurityChoices READ imapSecurityModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel *smtpSecurityChoices READ smtpSecurityModel CONSTANT)

public:
    // Built by the view; takes the repository, texts and URL launcher from OndrelApp.
    explicit AddAccountScreenState(QObject *parent = nullptr);
    // For tests.
    AddAccountScreenState(
        MailRepository &repository, UrlLauncher &launcher, AppTexts *texts, QObject *parent = nullptr);
    ~AddAccountScreenState() override;

    const QString &initialServiceId() const { return _initialServiceId; }
    void setInitialServiceId(const QString &id);
    bool canChangeService() const { return _initialServiceId.isEmpty(); }
    int step() const { return _step; }
    const MailServiceInfo &service() const { return _service; }
    bool genericService() const { return _service.id == genericMailServiceId; }
    QString serviceName() const { return _serviceName(_service); }
    QString serviceInfo() const;

    const QString &email() const { return _email; }
    const QString &displayName() const { return _displayName; }
    const QString &username() const { return _username; }
    const QString &password() const { return _password; }
    const QString &imapHost() const { return _imapHost; }
    const QString &imapPort() const { return _imapPort; }
    const QString &smtpHost() const { return _smtpHost; }
    const QString &smtpPort() const { return _smtpPort; }
    const QString &imapSecurity() const { return _imapSecurity; }
    const QString &smtpSecurity() const { return _smtpSecurity; }
    void setEmail(const QString &value);
    void setDisplayName(const QString &value);
    void setUsername(const QString &value);
    void setPassword(const QString &value);
    void setImapHost(const QString &value);
    void setImapPort(const QString &value);
    void setSmtpHost(const QString &value);
    void setSmtpPort(const QString &value);
    void setImapSecurity(const QString &value);
    void setSmtpSecurity(const QString &value);

    bool obscurePassword() const { return _obscurePassword; }
    bool advancedOpen() const { return _advancedOpen; }
    void setAdvancedOpen(bool open);
    bool guessed() const { return _guessed; }
    bool submitting() const { return _submitting; }
    QString submitError() const { return _submitError ? failureText(*_submitError, _language()) : QString(); }
    const QMap<QString, QString> &fieldErrors() const { return _fieldErrors; }
    QVariantMap fieldErrorsVariant() const;
    QVariant detectedService() const;
    QString detectedServiceId() const;

    const GadgetListModel<MailServiceChoice> &serviceTiles() const { return _serviceTiles; }
    QAbstractItemModel *serviceTileModel() { return &_serviceTiles; }
    QString serverSummary() const;
    QString hostLabel() const;
    QString usernameHint() const;
    QString passwordToggleTip() const;
    QString pasteTip() const;
    QStringList passwordSteps() const;
    bool showMailruHelp() const { return _service.id == u"mailru"; }
    QString openSettingsText() const;
    const GadgetListModel<SecurityChoice> &imapSecurityChoices() const { return _imapSecurityChoices; }
    const GadgetListModel<SecurityChoice> &smtpSecurityChoices() const { return _smtpSecurityChoices; }
    QAbstractItemModel *imapSecurityModel() { return &_imapSecurityChoices; }
    QAbstractItemModel *smtpSecurityModel() { return &_smtpSecurityChoices; }

    Q_INVOKABLE void continueWithEmail() { _continueWithEmail(); }
    Q_INVOKABLE void selectService(const QString &id) { _selectService(mailServiceById(id)); }
    // "Change", "Back" and the title bar's arrow: back to the first step, keeping everything typed.
    Q_INVOKABLE void backToChoose();
    Q_INVOKABLE void togglePasswordVisibility();
    // Replaces the password with the clipboard's text, trimmed, when that is not empty.
    Q_INVOKABLE void pastePassword();
    Q_INVOKABLE void dismissSubmitError();
    Q_INVOKABLE void toggleAdvanced() { setAdvancedOpen(!_advancedOpen); }
    Q_INVOKABLE void openSecurityPage() { _openSecurityPage(); }
    // Enter in the password field and the "Connect mailbox" button.
    Q_INVOKABLE void submit();

    QString _serviceName(const MailServiceInfo &service) const;
    void _continueWithEmail();
    void _selectService(const MailServiceInfo &service);
    void _fillHosts(const std::optional<MailProviderPreset> &preset, bool guessed = false);
    void _onEmailChanged();
    void _openSecurityPage();
    QCoro::Task<> _submit();

signals:
    void changed();
    // The mailbox is connected; the page closes with this address.
    void connected(const QString &email);
    // After the frame that shows the credentials step: the cursor goes to the password.
    void passwordFocusRequested();

private:
    QString _language() const;
    void _updateChoices();
    QString _text(const char *key) const;

    MailRepository *_repository = nullptr;
    UrlLauncher *_urlLauncher = nullptr;
    QPointer<AppTexts> _texts;

    QString _initialServiceId;
    int _step = 0;
    MailServiceInfo _service;
    QString _email;
    QString _displayName;
    QString _username;
    QString _password;
    QString _imapHost;
    QString _imapPort;
    QString _smtpHost;
    QString _smtpPort;
    QString _imapSecurity = QStringLiteral("ssl");
    QString _smtpSecurity = QStringLiteral("starttls");
    bool _obscurePassword = true;
    bool _advancedOpen = false;
    bool _guessed = false;
    bool _submitting = false;
    std::optional<Failure> _submitError;
    GadgetListModel<MailServiceChoice> _serviceTiles;
    GadgetListModel<SecurityChoice> _imapSecurityChoices;
    GadgetListModel<SecurityChoice> _smtpSecurityChoices;
    QMap<QString, QString> _fieldErrors;
};
