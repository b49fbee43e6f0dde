#include "channel/in_process_messenger.h"

#include <memory>
#include <utility>

namespace ondrel {

namespace {

    // Shared by every copy of the reply callback handed to a handler. Whichever
    // copy answers first wins; if the last copy goes away unanswered, the sender
    // still hears back (with empty bytes) so it never waits forever.
    class PendingReply
    {
    public:
        explicit PendingReply(BinaryMessenger::Reply reply)
            : m_reply(std::move(reply))
        {
        }
        PendingReply(const PendingReply &) = delete;
        PendingReply &operator=(const PendingReply &) = delete;

        ~PendingReply() { deliver(QByteArray()); }

        void deliver(const QByteArray &bytes)
        {
            if (!m_reply)
                return;
            BinaryMessenger::Reply reply = std::exchange(m_reply, nullptr);
            reply(bytes);
        }

    private:
        BinaryMessenger::Reply m_reply;
    };

} // namespace

void InProcessMessenger::send(const QString &channel, const QByteArray &message, Reply reply)
{
    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.constEnd()) {
        if (reply)
            reply(QByteArray());
        return;
    }

    // A copy: the handler may replace or remove itself while it runs.
    const Handler handler = it.value();
    auto pending = std::make_shared<PendingReply>(std::move(reply));
    handler(message, [pending](const QByteArray &bytes) { pending->deliver(bytes); });
}

void InProcessMessenger::setMessageHandler(const QString &channel, Handler handler)
{
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

} // namespace ondrel
