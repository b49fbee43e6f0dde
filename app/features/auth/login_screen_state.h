#pragma once

#include "core/ui/app_context.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

// The sign-in card: e-mail code or password, with an authenticator code when
// the service asks for one. At most one request runs at a time; errors become
// one message; code requests are throttled by a 30-second countdown. The
// screen never navigates: a stored session makes the root switch away.
class LoginScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // What the card is built on (the service's client, the session, the language), from the window.
    Q_PROPERTY(AppContext *context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(QString emailInput READ emailInput WRITE setEmailInput NOTIFY changed)
    Q_PROPERTY(QString passwordInput READ passwordInput WRITE setPasswordInput NOTIFY changed)
    Q_PROPERTY(QString codeInput READ codeInput WRITE setCodeInput NOTIFY changed)
    Q_PROPERTY(QString totpInput READ totpInput WRITE setTotpInput NOTIFY changed)
    Q_PROPERTY(bool passwordMode READ passwordMode NOTIFY changed)
    Q_PROPERTY(bool codeSent READ codeSent NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool totpVisible READ totpVisible NOTIFY changed)
    Q_PROPERTY(bool obscurePassword READ obscurePassword NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(int resendCountdown READ resendCountdown NOTIFY changed)
    // Texts the view shows, ready-made in the interface language.
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString mainButtonText READ mainButtonText NOTIFY changed)
    Q_PROPERTY(QString resendText READ resendText NOTIFY changed)
    Q_PROPERTY(QString passwordLabel READ passwordLabel NOTIFY changed)
    Q_PROPERTY(QString passwordToggleTip READ passwordToggleTip NOTIFY changed)
    // What is on the card.
    Q_PROPERTY(bool emailReadOnly READ emailReadOnly NOTIFY changed)
    Q_PROPERTY(bool showCodeField READ showCodeField NOTIFY changed)
    Q_PROPERTY(bool resendEnabled READ resendEnabled NOTIFY changed)

public:
    static constexpr int resendSeconds = 30;

    // Built by the view, which hands it the context.
    explicit LoginScreenState(QObject *parent = nullptr);
    AppContext *context() const { return _context; }
    void setContext(AppContext *context);
    // The resend countdown's tick (a second; tests take a shorter one).
    void setTick(std::chrono::milliseconds tick) { _tick = tick; }
    ~LoginScreenState() override;

    const QString &emailInput() const { return _emailInput; }
    const QString &passwordInput() const { return _passwordInput; }
    const QString &codeInput() const { return _codeInput; }
    const QString &totpInput() const { return _totpInput; }
    void setEmailInput(const QString &value);
    void setPasswordInput(const QString &value);
    void setCodeInput(const QString &value);
    void setTotpInput(const QString &value);

    bool passwordMode() const { return _passwordMode; }
    bool codeSent() const { return _codeSent; }
    bool busy() const { return _busy; }
    bool totpVisible() const { return _totpVisible; }
    bool obscurePassword() const { return _obscurePassword; }
    QString errorText() const { return _errorText.value_or(QString()); }
    const std::optional<QString> &error() const { return _errorText; }
    int resendCountdown() const { return _resendCountdown; }
    bool countdownRunning() const { return _countdownTimer != nullptr; }

    QString subtitle() const;
    QString mainButtonText() const;
    QString resendText() const;
    QString passwordLabel() const;
    QString passwordToggleTip() const;
    bool emailReadOnly() const { return _codeSent && !_passwordMode; }
    bool showCodeField() const { return !_passwordMode && _codeSent; }
    bool resendEnabled() const { return !_busy && _resendCountdown <= 0; }

    Q_INVOKABLE void chooseMode(bool passwordMode);
    Q_INVOKABLE void changeEmail();
    Q_INVOKABLE void togglePasswordVisibility();
    Q_INVOKABLE void submit(bool resend = false) { _submit(resend); }

    QCoro::Task<> _submit(bool resend = false);

signals:
    void changed();
    void contextChanged();

private:
    QString _language() const;
    void _startCountdown();
    QString _text(const char *key) const;

    QPointer<AppContext> _context;
    std::chrono::milliseconds _tick { 1000 };

    QString _emailInput;
    QString _passwordInput;
    QString _codeInput;
    QString _totpInput;
    bool _passwordMode = false;
    bool _codeSent = false;
    bool _busy = false;
    bool _totpVisible = false;
    bool _obscurePassword = true;
    std::optional<QString> _errorText;
    int _resendCountdown = 0;
    QTimer *_countdownTimer = nullptr;
};
