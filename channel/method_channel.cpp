/*
 * Carries method calls over a BinaryMessenger in both directions. An outgoing call is encoded and
 * sent under the channel's name, and its reply bytes are decoded before the callback sees them. An
 * incoming message is decoded and passed to the handler with a MethodResponder, which encodes the
 * answer. Copies of a responder share one State, and the first answer empties the callback in it.
 */
#include "channel/method_channel.h"

#include <utility>

namespace ondrel {

struct MethodResponder::State
{
    BinaryMessenger::Reply reply;
};

MethodResponder::MethodResponder(BinaryMessenger::Reply reply)
    : m_state(std::make_shared<State>(State { std::move(reply) }))
{
}

void MethodResponder::success(const QCborValue &value) const
{
    reply(MethodReply::success(value));
}

void MethodResponder::error(const QString &code, const QString &message, const QCborValue &details) const
{
    reply(MethodReply::error(code, message, details));
}

void MethodResponder::notImplemented() const
{
    reply(MethodReply::notImplemented());
}

void MethodResponder::reply(const MethodReply &reply) const
{
    if (!m_state->reply)
        return;
    // Emptied before the call, so an answer given from inside the callback finds nothing left to
    // send.
    BinaryMessenger::Reply send = std::exchange(m_state->reply, nullptr);
    send(MethodCodec::encodeReply(reply));
}

bool MethodResponder::answered() const
{
    // The empty callback doubles as the answered flag, so a responder built on an empty Reply
    // counts as answered from the start.
    return !m_state->reply;
}

MethodChannel::MethodChannel(BinaryMessenger *messenger, QString name)
    : m_messenger(messenger)
    , m_name(std::move(name))
{
}

MethodChannel::~MethodChannel()
{
    // A channel used just for sending leaves the name alone, since another channel may have its
    // handler there.
    if (m_handlerInstalled)
        m_messenger->setMessageHandler(m_name, {});
}

QString MethodChannel::malformedCallCode()
{
    return QStringLiteral("malformed_call");
}

void MethodChannel::invokeMethod(const QString &method, const QCborValue &argument, ResultCallback callback)
{
    const QByteArray message = MethodCodec::encodeMethodCall(MethodCall { method, argument });
    BinaryMessenger::Reply onReply;
    if (callback) {
        onReply = [callback = std::move(callback)](
                      const QByteArray &bytes) { callback(MethodCodec::decodeReply(bytes)); };
    }
    m_messenger->send(m_name, message, std::move(onReply));
}

void MethodChannel::invokeMethod(const QString &method, const QVariant &argument, ResultCallback callback)
{
    invokeMethod(method, QCborValue::fromVariant(argument), std::move(callback));
}

void MethodChannel::setMethodCallHandler(CallHandler handler)
{
    if (!handler) {
        m_messenger->setMessageHandler(m_name, {});
        m_handlerInstalled = false;
        return;
    }
    // The messenger keeps this lambda, so it owns the handler and does not refer to the channel.
    m_messenger->setMessageHandler(m_name,
        [handler = std::move(handler)](const QByteArray &message, const BinaryMessenger::Reply &reply) {
            const MethodResponder responder(reply);
            const std::optional<MethodCall> call = MethodCodec::decodeMethodCall(message);
            if (!call) {
                responder.error(malformedCallCode(), QStringLiteral("the message is not a method call"));
                return;
            }
            handler(*call, responder);
        });
    m_handlerInstalled = true;
}

} // namespace ondrel
