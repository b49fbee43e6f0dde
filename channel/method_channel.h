#pragma once

#include "channel/binary_messenger.h"
#include "channel/method_codec.h"

#include <QString>

#include <functional>
#include <memory>

namespace ondrel {

// Answers one incoming method call. Copies share one answer: the first of
// success/error/notImplemented is sent, later ones are ignored.
class MethodResponder
{
public:
    explicit MethodResponder(BinaryMessenger::Reply reply);

    void success(const QCborValue &value = QCborValue(QCborValue::Null)) const;
    void error(const QString &code, const QString &message,
        const QCborValue &details = QCborValue(QCborValue::Null)) const;
    void notImplemented() const;
    void reply(const MethodReply &reply) const;

    bool answered() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// A named channel on a messenger whose messages are method calls and replies
// in MethodCodec's encoding. The messenger must outlive the channel.
class MethodChannel
{
public:
    using ResultCallback = std::function<void(const MethodReply &reply)>;
    using CallHandler = std::function<void(const MethodCall &call, const MethodResponder &responder)>;

    MethodChannel(BinaryMessenger *messenger, QString name);
    ~MethodChannel();

    MethodChannel(const MethodChannel &) = delete;
    MethodChannel &operator=(const MethodChannel &) = delete;

    const QString &name() const { return m_name; }

    // Sends a call; the callback (if any) gets the decoded reply exactly once.
    void invokeMethod(const QString &method, const QCborValue &argument = QCborValue(QCborValue::Null),
        ResultCallback callback = {});
    void invokeMethod(const QString &method, const QVariant &argument, ResultCallback callback = {});

    // Installs the handler of incoming calls; an empty handler removes it.
    // Calls that cannot be decoded are answered with an error and never reach
    // the handler. The handler is removed when the channel is destroyed.
    void setMethodCallHandler(CallHandler handler);

    static QString malformedCallCode();

private:
    BinaryMessenger *m_messenger;
    QString m_name;
    bool m_handlerInstalled = false;
};

} // namespace ondrel
