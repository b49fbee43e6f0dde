#include "add_account_screen.h"

#include "core/account_form_validation.h"
#include "core/app_text.h"
#include "core/failure.h"
#include "core/mail_repository.h"
#include "core/url_launcher.h"
#include "main/app_texts.h"
#include "main/ondrel_mail_app.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Overwrites a secret's characters before the memory is given back.
void wipe(QString &text)
{
    text.fill(u'\0');
    text.clear();
}

} // namespace

AddAccountScreenState::AddAccountScreenState(QObject *parent)
    : QObject(parent)
    , _service(mailServices().constFirst())
{
    if (OndrelMailApp *app = OndrelMailApp::instance()) {
        _repository = &app->mailRepository();
        _urlLauncher = &app->urlLauncher();
        _texts = app->texts();
        connect(_texts, &AppTexts::languageChanged, this, &AddAccountScreenState::changed);
    }
    // The names follow the language, which passes through changed().
    connect(this, &AddAccountScreenState::changed, this, &AddAccountScreenState::_updateChoices);
    _updateChoices();
}

AddAccountScreenState::AddAccountScreenState(
    MailRepository &repository, UrlLauncher &launcher, AppTexts *texts, QObject *parent)
    : QObject(parent)
    , _repository(&repository)
    , _urlLauncher(&launcher)
    , _texts(texts)
    , _service(mailServices().constFirst())
{
    if (_texts)
        connect(_texts, &AppTexts::languageChanged, this, &AddAccountScreenState::changed);
    connect(this, &AddAccountScreenState::changed, this, &AddAccountScreenState::_updateChoices);
    _updateChoices();
}

AddAccountScreenState::~AddAccountScreenState()
{
    // The typed password does not outlive the page.
    wipe(_password);
}

QString AddAccountScreenState::_language() const
{
    return _texts ? _texts->language() : u"en"_s;
}

QString AddAccountScreenState::_text(const char *key) const
{
    return appText(_language(), QString::fromLatin1(key));
}

void AddAccountScreenState::setInitialServiceId(const QString &id)
{
    if (id == _initialServiceId)
        return;
    _initialServiceId = id;
    if (!id.isEmpty())
        _selectService(mailServiceById(id));
    emit changed();
}

QString AddAccountScreenState::_serviceName(const MailServiceInfo &service) const
{
    return service.id == genericMailServiceId ? _text("otherProvider") : service.title;
}

QString AddAccountScreenState::serviceInfo() const
{
    if (genericService())
        return _text("connectInfo");
    const QString language = _texts ? _texts->language() : u"en"_s;
    return appText(language, u"autoConfigured", { { u"name"_s, serviceName() } });
}

// ---- fields ----

void AddAccountScreenState::setEmail(const QString &value)
{
    if (value == _email)
        return;
    _email = value;
    _onEmailChanged();
    emit changed();
}

#define ONDREL_PLAIN_SETTER(name, member)                                                                    \
    void AddAccountScreenState::name(const QString &value)                                                   \
    {                                                                                                        \
        if (value == member)                                                                                 \
            return;                                                                                          \
        member = value;                                                                                      \
        emit changed();                                                                                      \
    }
ONDREL_PLAIN_SETTER(setDisplayName, _displayName)
ONDREL_PLAIN_SETTER(setUsername, _username)
ONDREL_PLAIN_SETTER(setImapPort, _imapPort)
ONDREL_PLAIN_SETTER(setSmtpPort, _smtpPort)
ONDREL_PLAIN_SETTER(setImapSecurity, _imapSecurity)
ONDREL_PLAIN_SETTER(setSmtpSecurity, _smtpSecurity)
#undef ONDREL_PLAIN_SETTER

void AddAccountScreenState::setPassword(const QString &value)
{
    if (value == _password)
        return;
    wipe(_password);
    _password = value;
    emit changed();
}

void AddAccountScreenState::setImapHost(const QString &value)
{
    if (value == _imapHost)
        return;
    _imapHost = value;
    _guessed = false;
    emit changed();
}

void AddAccountScreenState::setSmtpHost(const QString &value)
{
    if (value == _smtpHost)
        return;
    _smtpHost = value;
    _guessed = false;
    emit changed();
}

void AddAccountScreenState::setAdvancedOpen(bool open)
{
    if (open == _advancedOpen)
        return;
    _advancedOpen = open;
    emit changed();
}

QVariantMap AddAccountScreenState::fieldErrorsVariant() const
{
    QVariantMap result;
    for (auto it = _fieldErrors.cbegin(); it != _fieldErrors.cend(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

QVariant AddAccountScreenState::detectedService() const
{
    const MailServiceInfo *service = detectMailService(_email);
    return service ? QVariant::fromValue(*service) : QVariant();
}

QString AddAccountScreenState::detectedServiceId() const
{
    const MailServiceInfo *service = detectMailService(_email);
    return service ? service->id : QString();
}

// ---- texts and lists for the view ----

void AddAccountScreenState::_updateChoices()
{
    QList<MailServiceChoice> tiles;
    for (const MailServiceInfo &service : mailServices())
        tiles.append({ service.id, _serviceName(service), service });
    _serviceTiles.setRows(tiles);
    // Mail is never handed over without transport security.
    const QList<SecurityChoice> secure { { u"ssl"_s, u"SSL/TLS"_s }, { u"starttls"_s, u"STARTTLS"_s } };
    _smtpSecurityChoices.setRows(secure);
    _imapSecurityChoices.setRows(secure + QList<SecurityChoice> { { u"none"_s, _text("securityNone") } });
}

QString AddAccountScreenState::serverSummary() const
{
    if (_advancedOpen || _imapHost.isEmpty())
        return QString();
    return _imapHost + u" · "_s + _smtpHost;
}

QString AddAccountScreenState::hostLabel() const
{
    return _service.provider == u"custom" ? _text("host") : _text("hostOptional");
}

QString AddAccountScreenState::usernameHint() const
{
    return trimmedFormText(_email);
}

QString AddAccountScreenState::passwordToggleTip() const
{
    return _obscurePassword ? _text("showPassword") : _text("hidePassword");
}

QString AddAccountScreenState::pasteTip() const
{
    // The toolkit's own label, in the language its translations were loaded for.
    QString label = QCoreApplication::translate("QLineEdit", "&Paste");
    label = label.section(u'\t', 0, 0);
    label.remove(u'&');
    return label;
}

QStringList AddAccountScreenState::passwordSteps() const
{
    const QString language = _texts ? _texts->language() : u"en"_s;
    const AppTextParams name { { u"name"_s, serviceName() } };
    return { appText(language, u"passwordStep1", name), appText(language, u"passwordStep2", name),
        appText(language, u"passwordStep3", name) };
}

QString AddAccountScreenState::openSettingsText() const
{
    if (!_service.securityPageUrl)
        return QString();
    const QString language = _texts ? _texts->language() : u"en"_s;
    return appText(language, u"openProviderSettings", { { u"name"_s, serviceName() } });
}

// ---- steps ----

void AddAccountScreenState::_continueWithEmail()
{
    const QString address = trimmedFormText(_email);
    if (address.contains(u'@') && !address.endsWith(u'@')) {
        const MailServiceInfo *detected = detectMailService(address);
        _selectService(detected ? *detected : mailServiceById(genericMailServiceId.toString()));
        return;
    }
    _fieldErrors = { { u"email"_s, _text("invalidEmail") } };
    emit changed();
}

void AddAccountScreenState::_selectService(const MailServiceInfo &service)
{
    _service = service;
    const bool generic = service.id == genericMailServiceId;
    if (generic)
        _fillHosts(guessPresetForDomain(_email), true);
    else
        _fillHosts(service.preset, false);
    _advancedOpen = generic;
    _fieldErrors.clear();
    _submitError.reset();
    _step = 1;
    emit changed();

    // The next frame shows the credentials step; then the cursor may move.
    QPointer<AddAccountScreenState> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->_email.contains(u'@'))
            emit self->passwordFocusRequested();
    });
}

void AddAccountScreenState::_fillHosts(const std::optional<MailProviderPreset> &preset, bool guessed)
{
    _imapHost = preset ? preset->imapHost : QString();
    _imapPort = QString::number(preset ? preset->imapPort : 993);
    _imapSecurity = preset ? preset->imapSecurity : u"ssl"_s;
    _smtpHost = preset ? preset->smtpHost : QString();
    _smtpPort = QString::number(preset ? preset->smtpPort : 587);
    _smtpSecurity = preset ? preset->smtpSecurity : u"starttls"_s;
    _guessed = guessed && preset.has_value();
}

void AddAccountScreenState::_onEmailChanged()
{
    // On the credentials step a guess follows the address until the user
    // types a host; on the choose step the caller's redraw moves the icon
    // and the highlighted tile.
    if (_step == 1 && genericService() && _guessed)
        _fillHosts(guessPresetForDomain(_email), true);
}

void AddAccountScreenState::backToChoose()
{
    if (!canChangeService() || _step == 0)
        return;
    _step = 0;
    emit changed();
}

void AddAccountScreenState::togglePasswordVisibility()
{
    _obscurePassword = !_obscurePassword;
    emit changed();
}

void AddAccountScreenState::pastePassword()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    QString text = trimmedFormText(clipboard->text());
    if (text.isEmpty())
        return;
    setPassword(text);
    wipe(text);
}

void AddAccountScreenState::dismissSubmitError()
{
    if (!_submitError)
        return;
    _submitError.reset();
    emit changed();
}

void AddAccountScreenState::_openSecurityPage()
{
    if (_service.securityPageUrl && _urlLauncher)
        _urlLauncher->open(QUrl(*_service.securityPageUrl));
}

void AddAccountScreenState::submit()
{
    if (_submitting)
        return;
    _submit();
}

QCoro::Task<> AddAccountScreenState::_submit()
{
    AccountFormInput input;
    input.email = _email;
    input.password = _password;
    input.provider = _service.provider;
    input.imapHost = _imapHost;
    input.imapPort = _imapPort;
    input.smtpHost = _smtpHost;
    input.smtpPort = _smtpPort;
    _fieldErrors = validateAccountForm(input, _language());
    wipe(input.password);
    for (auto it = _fieldErrors.cbegin(); it != _fieldErrors.cend(); ++it) {
        if (it.key().startsWith(u"imap") || it.key().startsWith(u"smtp"))
            _advancedOpen = true;
    }
    emit changed();
    if (!_fieldErrors.isEmpty() || !_repository)
        co_return;

    _submitting = true;
    _submitError.reset();
    emit changed();

    NewMailAccount account;
    account.email = trimmedFormText(_email);
    account.displayName = trimmedFormText(_displayName);
    account.provider = _service.provider;
    const QString username = trimmedFormText(_username);
    account.username = username.isEmpty() ? account.email : username;
    account.password = _password;
    if (_service.id == u"gmail")
        account.password.remove(u' ');
    account.imapHost = trimmedFormText(_imapHost);
    account.smtpHost = trimmedFormText(_smtpHost);
    account.imapPort = _parsePort(_imapPort).value_or(0);
    account.smtpPort = _parsePort(_smtpPort).value_or(0);
    account.imapSecurity = _imapSecurity;
    account.smtpSecurity = _smtpSecurity;
    const QString address = account.email;

    QPointer<AddAccountScreenState> self(this);
    MailRepository &repository = *_repository;
    try {
        co_await repository.createAccount(std::move(account));
        if (!self)
            co_return;
        _submitting = false;
        emit changed();
        emit connected(address);
        co_return;
    } catch (...) {
        const Failure failure = Failure::ofCurrent(Failure::Action::AddAccount);
        if (!isShownFailure(failure)) {
            // Not shown in the form: the busy state ends and the failure goes on.
            if (self) {
                _submitting = false;
                emit changed();
            }
            throw;
        }
        if (!self)
            co_return;
        _submitError = failure;
    }
    _submitting = false;
    emit changed();
}
