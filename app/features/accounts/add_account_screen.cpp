/*
 * Drives the two steps of connecting a mailbox: picking a provider by address or tile, then
 * checking and sending the credentials. Every way into the credentials step runs through
 * _selectProvider(), which loads the server form from the provider's preset or from a guess based
 * on the address. The setters and steps end in changed(), and the constructor ties that signal to
 * _updateChoices(), so the tiles and the server form keep up with the language and the provider.
 * _submit() validates, builds the request and awaits the repository; the page may be destroyed
 * during that wait.
 */
#include "add_account_screen.h"

#include "core/mail/account_form_validation.h"
#include "core/text/app_text.h"
#include "core/text/failure.h"
#include "core/network/mail_repository.h"
#include "core/platform/url_launcher.h"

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

// The first catalog entry serves as the provider until one is chosen, so the catalog must not be
// empty.
AddAccountScreenState::AddAccountScreenState(QObject *parent)
    : QObject(parent)
    , _provider(mailProviders().constFirst())
{
    // The names follow the language, which passes through changed().
    connect(this, &AddAccountScreenState::changed, this, &AddAccountScreenState::_updateChoices);
    // No signal has fired yet, so the first rows are built by hand, with no context set.
    _updateChoices();
}

void AddAccountScreenState::setContext(AppContext *context)
{
    if (!AppContext::moveTo(_context, context, this, &AddAccountScreenState::changed))
        return;
    // contextChanged() covers the context property alone; changed() makes the texts, tiles and
    // server labels follow the new language.
    emit contextChanged();
    emit changed();
}

AddAccountScreenState::~AddAccountScreenState()
{
    // The typed password does not outlive the page.
    wipe(_password);
}

QString AddAccountScreenState::_language() const
{
    return AppContext::languageOf(_context);
}

QString AddAccountScreenState::_text(const char *key) const
{
    return appText(_language(), QString::fromLatin1(key));
}

void AddAccountScreenState::setInitialProviderId(const QString &id)
{
    if (id == _initialProviderId)
        return;
    _initialProviderId = id;
    // The id is stored first, so canChangeProvider() is already false when _selectProvider() emits
    // changed(). An empty id leaves the step and the provider as they are.
    if (!id.isEmpty())
        _selectProvider(mailProviderById(id));
    emit changed();
}

QString AddAccountScreenState::_providerName(const MailProviderInfo &provider) const
{
    return provider.id == genericMailProviderId ? _text("otherProvider") : provider.title;
}

QString AddAccountScreenState::providerInfo() const
{
    if (genericProvider())
        return _text("connectInfo");
    const QString language = _language();
    return appText(language, u"autoConfigured", { { u"name"_s, providerName() } });
}

// ---- fields ----

void AddAccountScreenState::setEmail(const QString &value)
{
    if (value == _email)
        return;
    _email = value;
    // The server guess is refreshed before changed() goes out, so listeners see the new address
    // and its matching hosts together.
    _onEmailChanged();
    emit changed();
}

// Setters for fields that affect nothing else. The equality check keeps a two-way binding from
// echoing the same value back without end.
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
#undef ONDREL_PLAIN_SETTER

void AddAccountScreenState::setPassword(const QString &value)
{
    if (value == _password)
        return;
    // An equal value has already returned, so `value` cannot be _password itself here, and
    // clearing the old text does not destroy the new one.
    wipe(_password);
    _password = value;
    emit changed();
}

MailProviderInfo AddAccountScreenState::detectedProvider() const
{
    const MailProviderInfo *provider = detectMailProvider(_email);
    // The property holds a value, not a pointer, so no match has to be a default-built info.
    return provider ? *provider : MailProviderInfo();
}

// ---- texts and lists for the view ----

void AddAccountScreenState::_updateChoices()
{
    QList<MailProviderChoice> tiles;
    for (const MailProviderInfo &provider : mailProviders())
        tiles.append({ provider.id, _providerName(provider), provider });
    _providerTiles.setRows(tiles);
    // This compares the provider value that _submit() sends, not the catalog id. The form ignores
    // an unchanged pair, so the call may follow every changed().
    _servers.setContext(_language(), _provider.provider == u"custom");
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
    // A menu label may carry a shortcut after a tab and an ampersand for its mnemonic:
    // "&Paste\tCtrl+V" becomes "Paste".
    label = label.section(u'\t', 0, 0);
    label.remove(u'&');
    return label;
}

QStringList AddAccountScreenState::passwordSteps() const
{
    const QString language = _language();
    const AppTextParams name { { u"name"_s, providerName() } };
    return { appText(language, u"passwordStep1", name), appText(language, u"passwordStep2", name),
        appText(language, u"passwordStep3", name) };
}

QString AddAccountScreenState::openSettingsText() const
{
    // Empty under the same condition that makes _openSecurityPage() do nothing.
    if (!_provider.securityPageUrl)
        return QString();
    const QString language = _language();
    return appText(language, u"openProviderSettings", { { u"name"_s, providerName() } });
}

// ---- steps ----

void AddAccountScreenState::_continueWithEmail()
{
    const QString address = trimmedFormText(_email);
    if (address.contains(u'@') && !address.endsWith(u'@')) {
        const MailProviderInfo *detected = detectMailProvider(address);
        // An address that matches no catalog provider goes on as a generic server instead of being
        // refused.
        _selectProvider(detected ? *detected : mailProviderById(genericMailProviderId.toString()));
        return;
    }
    _emailError = _text("invalidEmail");
    // Messages left from an earlier submit are cleared, so only the address is marked.
    _passwordError.clear();
    _servers.showErrors({});
    emit changed();
}

void AddAccountScreenState::_selectProvider(const MailProviderInfo &provider)
{
    _provider = provider;
    const bool generic = provider.id == genericMailProviderId;
    // fill() overwrites every server field, so choosing a provider again discards hosts typed
    // before. The `true` marks the values as a guess that _onEmailChanged() may replace; a catalog
    // preset is not marked and stays.
    if (generic)
        _servers.fill(guessPresetForDomain(_email), true);
    else
        _servers.fill(provider.preset, false);
    _servers.showErrors({});
    _servers.setAdvancedOpen(generic);
    _emailError.clear();
    _passwordError.clear();
    _submitError.reset();
    _step = 1;
    emit changed();

    // The next frame shows the credentials step; then the cursor may move.
    QPointer<AddAccountScreenState> self(this);
    QTimer::singleShot(0, this, [self] {
        // The address is read when the timer fires. A tile picked with no address typed leaves the
        // cursor where it is.
        if (self && self->_email.contains(u'@'))
            emit self->passwordFocusRequested();
    });
}

void AddAccountScreenState::_onEmailChanged()
{
    // On the credentials step a guess follows the address until the user
    // types a host; on the choose step the caller's redraw moves the icon
    // and the highlighted tile.
    if (_step == 1 && genericProvider() && _servers.guessed())
        _servers.fill(guessPresetForDomain(_email), true);
}

void AddAccountScreenState::backToChoose()
{
    // A provider fixed by the opener cannot be left, even if the view calls this. Old errors stay
    // until _selectProvider() clears them.
    if (!canChangeProvider() || _step == 0)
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
    UrlLauncher *launcher = _context ? _context->urlLauncher() : nullptr;
    if (_provider.securityPageUrl && launcher)
        launcher->open(QUrl(*_provider.securityPageUrl));
}

void AddAccountScreenState::submit()
{
    // A QCoro task starts running at once, so _submit() has set _submitting before its first wait,
    // and a second Enter stops here.
    if (_submitting)
        return;
    _submit();
}

QCoro::Task<> AddAccountScreenState::_submit()
{
    AccountFormInput input;
    input.email = _email;
    input.password = _password;
    input.provider = _provider.provider;
    input.imapHost = _servers.imapHost();
    input.imapPort = _servers.imapPort();
    input.smtpHost = _servers.smtpHost();
    input.smtpPort = _servers.smtpPort();
    const QMap<QString, QString> errors = validateAccountForm(input, _language());
    wipe(input.password);
    // A missing key gives an empty string, so a field that now passes loses its old message.
    _emailError = errors.value(u"email"_s);
    _passwordError = errors.value(u"password"_s);
    _servers.showErrors(errors); // opens the panel for an error of its own
    emit changed();
    MailRepository *repository = _context ? _context->repository() : nullptr;
    // Field errors are shown even when there is no repository; the busy state has not begun at
    // this point.
    if (!errors.isEmpty() || !repository)
        co_return;

    _submitting = true;
    _submitError.reset();
    emit changed();

    NewMailAccount account;
    account.email = trimmedFormText(_email);
    account.displayName = trimmedFormText(_displayName);
    account.provider = _provider.provider;
    const QString username = trimmedFormText(_username);
    // A blank user name means the address itself, the same value usernameHint() offers.
    account.username = username.isEmpty() ? account.email : username;
    account.password = _password;
    // Gmail shows app passwords in groups separated by spaces, so "abcd efgh" is sent as
    // "abcdefgh". The typed field keeps its spaces.
    if (_provider.id == u"gmail")
        account.password.remove(u' ');
    account.imapHost = trimmedFormText(_servers.imapHost());
    account.smtpHost = trimmedFormText(_servers.smtpHost());
    account.imapPort = _parsePort(_servers.imapPort()).value_or(0);
    account.smtpPort = _parsePort(_servers.smtpPort()).value_or(0);
    account.imapSecurity = _servers.imapSecurity();
    account.smtpSecurity = _servers.smtpSecurity();
    // The account is moved into the call below, so the address for connected() is copied first.
    const QString address = account.email;

    QPointer<AddAccountScreenState> self(this);
    try {
        co_await repository->createAccount(std::move(account));
        // The page may have closed during the wait; then no member may be touched.
        if (!self)
            co_return;
        // The busy state ends before connected(), because its handler may close the page. Nothing
        // here uses the object after that signal.
        _submitting = false;
        emit changed();
        emit connected(address);
        co_return;
    } catch (...) {
        const Failure failure = Failure::ofCurrent(Failure::Action::AddAccount);
        // This is decided before the check for a closed page, so a failure the form does not show
        // is rethrown either way.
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
    // Only a failure shown in the form gets here; success has returned and other failures were
    // rethrown.
    _submitting = false;
    emit changed();
}
