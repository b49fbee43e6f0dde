/*
 * Keeps the session in memory in step with the token storage. Each operation finishes its storage
 * work first, and only then changes the members and emits changed, so an exception on the way
 * leaves the members as they were. The object may be destroyed while a coroutine is suspended,
 * which is why a QPointer is checked before members are touched again.
 */
#include "core/stores/auth_store.h"

#include "core/network/api_client.h"

#include <QPointer>

AuthStore::AuthStore(TokenStorage &tokenStorage, QObject *parent)
    : QObject(parent)
    , _tokenStorage(tokenStorage)
{
}

QCoro::Task<> AuthStore::load()
{
    QPointer<AuthStore> self(this);
    // Both reads are asked for at once: each may be a round trip to the
    // platform's store.
    auto readingToken = _tokenStorage.readToken();
    // QCoro tasks start running when they are called, so this read begins before the first is
    // awaited.
    auto readingEmail = _tokenStorage.readEmail();
    std::optional<QString> token = co_await std::move(readingToken);
    std::optional<QString> email = co_await std::move(readingEmail);
    if (!self)
        co_return;
    _token = std::move(token);
    _email = std::move(email);
    // Set even when no token was found: loaded means the storage has answered, not that someone is
    // signed in.
    _loaded = true;
    emit changed();
}

QCoro::Task<> AuthStore::_saveLogin(LoginResult result, QString email)
{
    QPointer<AuthStore> self(this);
    co_await _tokenStorage.writeToken(result.token);
    if (!self)
        co_return;
    co_await _tokenStorage.writeEmail(email);
    if (!self)
        co_return;
    // Moved only now, because the writes above still needed both values.
    _token = std::move(result.token);
    _email = std::move(email);
    emit changed();
}

QCoro::Task<> AuthStore::loginPassword(ApiClient &api, QString email, QString password, QString totpCode)
{
    // The address is passed without a move because _saveLogin needs it afterwards.
    LoginResult result = co_await api.loginPassword(email, std::move(password), std::move(totpCode));
    co_await _saveLogin(std::move(result), std::move(email));
}

QCoro::Task<> AuthStore::verifyCode(ApiClient &api, QString email, QString code, QString locale, QString totpCode)
{
    LoginResult result = co_await api.verifyLoginCode(email, std::move(code), std::move(locale), std::move(totpCode));
    co_await _saveLogin(std::move(result), std::move(email));
}

QCoro::Task<> AuthStore::logout()
{
    QPointer<AuthStore> self(this);
    co_await _tokenStorage.clear();
    if (!self)
        co_return;
    // loaded stays true, so the session reads as known and signed out.
    _token.reset();
    _email.reset();
    emit changed();
}
