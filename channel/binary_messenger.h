#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace ondrel {

// Named channels between the application and the host. Messages are opaque
// bytes; MethodCodec (method_codec.h) gives them the shape of method calls
// and replies. Everything runs on the UI thread.
class BinaryMessenger
{
public:
    using Reply = std::function<void(const QByteArray &reply)>;
    using Handler = std::function<void(const QByteArray &message, const Reply &reply)>;

    virtual ~BinaryMessenger() = default;

    // Delivers a message to the handler of the channel. The reply callback is
    // called exactly once; with an empty array when no handler is installed.
    virtual void send(const QString &channel, const QByteArray &message, Reply reply) = 0;

    // Installs (or, with an empty handler, removes) the handler of a channel.
    virtual void setMessageHandler(const QString &channel, Handler handler) = 0;
};

} // namespace ondrel
