#pragma once

#include "mail_store.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ondrel::service {

struct MailWorkerSettings
{
    // How often due work is looked for.
    std::chrono::milliseconds tick { 250 };
    // New demo mail arrives about this often (give or take a third); zero turns it off.
    std::chrono::milliseconds newMailInterval { std::chrono::seconds(45) };
    // How often connected mailboxes count as synchronised again.
    std::chrono::milliseconds syncInterval { std::chrono::seconds(60) };
};

// The service's background thread: it finishes connection attempts and
// submissions when they are due, refreshes the sync time of connected
// mailboxes, and now and then delivers a new message to a demo mailbox.
// Starts in the constructor, stops in the destructor.
class MailWorker
{
public:
    MailWorker(MailStore &store, MailWorkerSettings settings);
    ~MailWorker();
    MailWorker(const MailWorker &) = delete;
    MailWorker &operator=(const MailWorker &) = delete;

    void stop();

private:
    void run();

    MailStore &_store;
    MailWorkerSettings _settings;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopping = false;
    std::thread _thread;
};

} // namespace ondrel::service
