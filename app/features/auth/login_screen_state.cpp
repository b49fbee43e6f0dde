/*
 * Drives sign-in by e-mail code or by password, and turns every outcome into state that QML reads
 * through one changed() signal. The setters and mode switches edit the inputs, and the text
 * getters derive their wording from the flags on each read. _submit() checks the input, marks the
 * state busy, awaits the request and then records either the next step or an error. A code request
 * that succeeds also starts the resend countdown. Because the object can be destroyed during a
 * request, _submit() tests a guarded pointer after each wait before it touches a member.
 */
#include "login_screen_state.h"

#include "core/network/api_client.h"
#include "core/network/api_exceptions.h"
#include "core/stores/auth_store.h"
#include "core/text/failure.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Something without blanks or "@", an "@", the same, a dot, the same. The
// class is the full set of white space ECMAScript's \s stands for.
const QRegularExpression &emailPattern()
{
    // The end is \z because $ would also accept a line break after the address. Both sides exclude
    // "@", so a second one fails, and "a@b" fails for want of a dot.
    static const QRegularExpression pattern(
        uR"(^[^\t\n\v\f\r \x{00A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}@]+)"
        uR"(@[^\t\n\v\f\r \x{00A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}@]+)"
        uR"(\.[^\t\n\v\f\r \x{00A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}@]+\z)"_s);
    return pattern;
}

// Exactly six ASCII digits.
const QRegularExpression &codePattern()
{
    static const QRegularExpression pattern(u"^[0-9]{6}\\z"_s);
    return pattern;
}

// Trims as ECMAScript's String.prototype.trim does (white space and line terminators).
QString trimmed(const QString &text)
{
    // remove() deletes every match, so one pass takes both the leading and the trailing run: "  a
    // b " becomes "a b". Text of nothing but blanks becomes empty.
    static const QRegularExpression edges(
        uR"(^[\t\n\v\f\r \x{00A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}]+|)"
        uR"([\t\n\v\f\r \x{00A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}]+\z)"_s);
    QString result = text;
    result.remove(edges);
    return result;
}

} // namespace

LoginScreenState::LoginScreenState(QObject *parent)
    : QObject(parent)
{
}

void LoginScreenState::setContext(AppContext *context)
{
    if (!AppContext::moveTo(_context, context, this, &LoginScreenState::changed))
        return;
    // Both signals are needed: the ready-made texts depend on the context's language but are
    // announced by changed().
    emit contextChanged();
    emit changed();
}

QString LoginScreenState::_language() const
{
    return AppContext::languageOf(_context);
}

LoginScreenState::~LoginScreenState()
{
    // The screen is going: the countdown stops and the typed password and codes
    // do not outlive it.
    delete _countdownTimer;
    _passwordInput.fill(u'\0');
    _codeInput.fill(u'\0');
    _totpInput.fill(u'\0');
}

QString LoginScreenState::_text(const char *key) const
{
    return appText(_language(), QString::fromLatin1(key));
}

void LoginScreenState::setEmailInput(const QString &value)
{
    if (value == _emailInput)
        return;
    _emailInput = value;
    emit changed();
}

void LoginScreenState::setPasswordInput(const QString &value)
{
    if (value == _passwordInput)
        return;
    _passwordInput = value;
    emit changed();
}

void LoginScreenState::setCodeInput(const QString &value)
{
    if (value == _codeInput)
        return;
    _codeInput = value;
    emit changed();
}

void LoginScreenState::setTotpInput(const QString &value)
{
    if (value == _totpInput)
        return;
    _totpInput = value;
    emit changed();
}

QString LoginScreenState::subtitle() const
{
    if (_codeSent && !_passwordMode)
        return appText(_language(), u"codeSent", { { u"email"_s, trimmed(_emailInput) } });
    return _text("signInHint");
}

QString LoginScreenState::mainButtonText() const
{
    return _text(_passwordMode || _codeSent ? "enter" : "getCode");
}

QString LoginScreenState::resendText() const
{
    if (_resendCountdown < 1)
        return _text("resend");
    return appText(_language(), u"resendIn", { { u"seconds"_s, QString::number(_resendCountdown) } });
}

QString LoginScreenState::passwordLabel() const
{
    const QString language = _language();
    // Upper-casing goes by the interface language, since some languages map letters differently,
    // such as the Turkish dotted i.
    return QLocale(language).toUpper(_text("password"));
}

QString LoginScreenState::passwordToggleTip() const
{
    return _text(_obscurePassword ? "showPassword" : "hidePassword");
}

void LoginScreenState::chooseMode(bool passwordMode)
{
    // _codeSent and the countdown are left alone, so going back to code mode shows the code field
    // again.
    _passwordMode = passwordMode;
    _totpVisible = false;
    _totpInput.clear();
    _errorText.reset();
    emit changed();
}

void LoginScreenState::changeEmail()
{
    _codeSent = false;
    _totpVisible = false;
    _errorText.reset();
    _codeInput.clear();
    _totpInput.clear();
    emit changed();
}

void LoginScreenState::togglePasswordVisibility()
{
    _obscurePassword = !_obscurePassword;
    emit changed();
}

void LoginScreenState::_startCountdown()
{
    // A running timer is replaced, not joined by a second one, which would count two seconds per
    // tick. Deleting null is harmless on the first start.
    delete _countdownTimer;
    _countdownTimer = new QTimer(this);
    _countdownTimer->setInterval(_tick);
    connect(_countdownTimer, &QTimer::timeout, this, [this] {
        _resendCountdown -= 1;
        if (_resendCountdown <= 0) {
            // The timer is emitting this very signal, so it may not be deleted on the spot. The
            // pointer is cleared at once because countdownRunning() reads it.
            _countdownTimer->deleteLater();
            _countdownTimer = nullptr;
        }
        emit changed();
    });
    _countdownTimer->start();
}

QCoro::Task<> LoginScreenState::_submit(bool resend)
{
    ApiClient *api = _context ? _context->api() : nullptr;
    QPointer<AuthStore> auth = _context ? _context->auth() : nullptr;
    if (_busy || !api || !auth)
        co_return;
    const QString email = trimmed(_emailInput);
    if (!emailPattern().match(email).hasMatch()) {
        _errorText = _text("invalidEmail");
        emit changed();
        co_return;
    }
    // The first submit in code mode asks for a code, the next one verifies it, and resend asks
    // again. In password mode resend has no effect.
    const bool codeRequest = !_passwordMode && (!_codeSent || resend);
    if (!codeRequest) {
        const bool valid
            = _passwordMode ? !_passwordInput.isEmpty() : codePattern().match(trimmed(_codeInput)).hasMatch();
        if (!valid) {
            _errorText = _text(_passwordMode ? "enterPassword" : "enterSixDigit");
            emit changed();
            co_return;
        }
    }
    // Set before the first wait, so that a second submit during the request returns at the top.
    _busy = true;
    _errorText.reset();
    emit changed();

    const QString locale = _language();
    QPointer<LoginScreenState> self(this);
    std::optional<QString> failure;
    try {
        if (codeRequest) {
            co_await api->requestLoginCode(email, locale);
            if (!self)
                co_return;
            _codeSent = true;
            _codeInput.clear();
            // Counting starts only once the service took the request; a failed one can be repeated
            // at once. From 30, the thirtieth tick reaches 0 and enables resending.
            _resendCountdown = resendSeconds;
            _startCountdown();
        } else if (_passwordMode) {
            co_await auth->loginPassword(*api, email, _passwordInput, trimmed(_totpInput));
        } else {
            co_await auth->verifyCode(*api, email, trimmed(_codeInput), locale, trimmed(_totpInput));
        }
    } catch (...) {
        if (!self)
            co_return;
        const Failure caught
            = Failure::ofCurrent(codeRequest ? Failure::Action::RequestCode : Failure::Action::SignIn);
        // The service asks for the authenticator code, or did not take it.
        if (caught.kind == Failure::Kind::Refused
            && (caught.serviceText == ApiException::totpRequiredPhrase
                || caught.serviceText == ApiException::invalidTotpPhrase))
            _totpVisible = true;
        // Empty words leave failure unset, so the card then shows no error, the old one having
        // been cleared before the request.
        if (QString words = failureText(caught, locale); !words.isEmpty())
            failure = std::move(words);
    }
    if (!self)
        co_return;
    if (failure)
        _errorText = failure;
    _busy = false;
    emit changed();
}
