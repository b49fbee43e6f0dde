#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ondrel::service {

// The server's task queue. The HTTP library hands it one task per accepted
// connection, and that task keeps its thread until the connection closes, so
// a fixed handful of threads is used up by a few idle connections. This pool
// starts another thread whenever a task arrives and no thread is free, up to
// `maximum`; beyond that a task waits, and starved() tells the connections
// that sit idle to give their threads back (see HttpServer).
class WorkerPool : public httplib::TaskQueue
{
public:
    WorkerPool(std::size_t initialThreads, std::size_t maximumThreads);
    ~WorkerPool() override;
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    void enqueue(std::function<void()> task) override;
    // Runs the tasks still queued, then joins every thread. Later tasks are dropped.
    void shutdown() override;

    // True while a task waits for a thread that no one can give it.
    bool starved() const { return _starved.load(std::memory_order_relaxed); }
    std::size_t threadCount() const;

private:
    void work();
    void startThread(); // with _mutex held
    void publish(); // with _mutex held

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _tasks;
    std::vector<std::thread> _threads;
    std::size_t _idle = 0; // threads waiting for a task, counted from their start
    const std::size_t _maximum;
    bool _stopping = false;
    std::atomic<bool> _starved { false };
};

} // namespace ondrel::service
