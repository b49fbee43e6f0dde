#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <stdexcept>

// The platform's secure credential store (Credential Manager on Windows,
// Secret Service on Linux). Failures are SecureStoreError exceptions carrying
// the store's own error text; "no such entry" is not a failure.
class SecureStoreError : public std::runtime_error
{
public:
    explicit SecureStoreError(const QString &text)
        : std::runtime_error(text.toStdString())
        , _text(text)
    {
    }
    const QString &text() const { return _text; }

private:
    QString _text;
};

class SecureStore
{
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// The real store, through QtKeychain.
class KeychainSecureStore final : public SecureStore
{
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("Ondrel Mail"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString _service;
};
