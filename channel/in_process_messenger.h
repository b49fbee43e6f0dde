#pragma once

#include "channel/binary_messenger.h"

#include <QHash>

namespace ondrel {

// The host's messenger: both sides live in one process and one thread, so a
// message is handed straight to the channel's handler.
class InProcessMessenger final : public BinaryMessenger
{
public:
    // The reply is delivered exactly once: with the handler's answer, or with
    // empty bytes when no handler is installed or the handler drops the reply
    // without answering. Later answers to the same message are ignored.
    void send(const QString &channel, const QByteArray &message, Reply reply) override;
    void setMessageHandler(const QString &channel, Handler handler) override;

    bool hasHandler(const QString &channel) const { return m_handlers.contains(channel); }

private:
    QHash<QString, Handler> m_handlers;
};

} // namespace ondrel
