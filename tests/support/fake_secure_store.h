#pragma once

#include "core/platform/secure_store.h"

#include <QHash>

#include <QCoro/QCoroTimer>

#include <chrono>

// An in-memory secure store whose reads, writes and deletes can be made to
// fail, and that can keep returning a value after a "successful" delete.
class FakeSecureStore final : public SecureStore
{
public:
    QHash<QString, QString> values;
    bool failRead = false;
    bool failWrite = false;
    bool failDelete = false;
    bool keepAfterDelete = false;
    int deleteCalls = 0;
    std::chrono::milliseconds readDelay{0}; // how long a read takes

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (readDelay.count() > 0)
            co_await QCoro::sleepFor(readDelay);
        if (failRead)
            throw SecureStoreError(QStringLiteral("read refused by test"));
        const auto it = values.constFind(key);
        co_return it == values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }

    QCoro::Task<> write(QString key, QString value) override
    {
        if (failWrite)
            throw SecureStoreError(QStringLiteral("write refused by test"));
        values.insert(key, value);
        co_return;
    }

    QCoro::Task<> remove(QString key) override
    {
        ++deleteCalls;
        if (failDelete)
            throw SecureStoreError(QStringLiteral("delete refused by test"));
        if (!keepAfterDelete)
            values.remove(key);
        co_return;
    }
};
