#pragma once

#include "core/stores/token_storage.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class ApiClient;
struct LoginResult;

// The signed-in session: the bearer token and the address the user signed in
// with. Signed in means a token is present. Notifies after every change.
class AuthStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created by the application root")
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString email READ emailText NOTIFY changed)
    Q_PROPERTY(bool usingFallback READ usingFallback NOTIFY changed)

public:
    explicit AuthStore(TokenStorage &tokenStorage, QObject *parent = nullptr);

    const std::optional<QString> &token() const { return _token; }
    const std::optional<QString> &email() const { return _email; }
    bool loaded() const { return _loaded; }
    bool signedIn() const { return _token.has_value(); }
    QString emailText() const { return _email.value_or(QString()); }
    bool usingFallback() const { return _tokenStorage.usingFallback(); }
    TokenStorage &tokenStorage() { return _tokenStorage; }

    QCoro::Task<> load();
    QCoro::Task<> loginPassword(ApiClient &api, QString email, QString password, QString totpCode);
    QCoro::Task<> verifyCode(ApiClient &api, QString email, QString code, QString locale, QString totpCode);
    QCoro::Task<> logout();

    // Sign-out from the view (settings screen, placeholder pages).
    Q_INVOKABLE void signOut() { logout(); }

    QCoro::Task<> _saveLogin(LoginResult result, QString email);

signals:
    void changed();

private:
    TokenStorage &_tokenStorage;
    std::optional<QString> _token;
    std::optional<QString> _email;
    bool _loaded = false;
};
