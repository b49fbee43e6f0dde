/*
 * Runs the store's recurring work on one thread. At each tick run() ends due submissions and
 * connection attempts, then refreshes sync times and delivers demo mail when their own longer
 * intervals have passed. stop() sets _stopping under the mutex, wakes the thread and joins it. The
 * mutex is released during store calls, so stop() can set the flag meanwhile, but the join waits
 * for that round to end.
 */
#include "mail_worker.h"

#include "crypto.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace ondrel::service {

namespace {

    std::chrono::milliseconds nextArrival(std::chrono::milliseconds interval)
    {
        // Between two thirds and four thirds of the interval, so arrivals do not tick like a clock.
        const auto third = std::max<std::int64_t>(1, interval.count() / 3);
        // For 45000 ms, third is 15000: the base is 30000 and the random bound 30001. The cap
        // keeps the cast to 32 bits from wrapping.
        return std::chrono::milliseconds(interval.count() - third
            + static_cast<std::int64_t>(crypto::randomBelow(static_cast<std::uint32_t>(
                std::min<std::int64_t>(2 * third + 1, std::numeric_limits<std::uint32_t>::max())))));
    }

    std::uint64_t randomSeed()
    {
        const crypto::Bytes bytes = crypto::randomBytes(8);
        std::uint64_t seed = 0;
        for (unsigned char byte : bytes)
            seed = (seed << 8) | byte;
        return seed;
    }

} // namespace

// _thread is declared last, so the mutex, condition and flag exist before run() uses them.
MailWorker::MailWorker(MailStore &store, MailWorkerSettings settings)
    : _store(store)
    , _settings(settings)
    , _thread([this] { run(); })
{
}

MailWorker::~MailWorker()
{
    stop();
}

void MailWorker::stop()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    // After the first join this is false, so the destructor may follow an explicit stop().
    if (_thread.joinable())
        _thread.join();
}

void MailWorker::run()
{
    using Clock = std::chrono::steady_clock;
    const bool arrivals = _settings.newMailInterval.count() > 0;
    auto arrivalAt
        = Clock::now() + (arrivals ? nextArrival(_settings.newMailInterval) : std::chrono::milliseconds(0));
    auto syncAt = Clock::now() + _settings.syncInterval;

    std::unique_lock lock(_mutex);
    while (!_stopping) {
        _wake.wait_for(lock, _settings.tick, [this] { return _stopping; });
        if (_stopping)
            break;
        lock.unlock();
        // A failure here must not end the thread: it is reported and tried again at the next tick.
        try {
            _store.finishDueWork();
            const auto now = Clock::now();
            if (now >= syncAt) {
                _store.markSynced();
                // Set only after markSynced() returns, so a failed call stays due for the next
                // tick.
                syncAt = now + _settings.syncInterval;
            }
            if (arrivals && now >= arrivalAt) {
                _store.deliverDemoMail(randomSeed());
                arrivalAt = now + nextArrival(_settings.newMailInterval);
            }
        } catch (const std::exception &error) {
            std::fprintf(stderr, "Background mail work failed: %s\n", error.what());
        }
        lock.lock();
    }
}

} // namespace ondrel::service
