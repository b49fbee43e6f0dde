/*
 * Runs queued tasks on threads that are added on demand and kept until shutdown. enqueue()
 * compares the queue with the idle count to decide on a new thread, and work() keeps that count
 * current around each task. _mutex guards all of it except _starved, which publish() refreshes for
 * readers without the lock.
 */
#include "worker_pool.h"

#include <algorithm>

namespace ondrel::service {

WorkerPool::WorkerPool(std::size_t initialThreads, std::size_t maximumThreads)
    : _maximum(std::max<std::size_t>(1, maximumThreads))
{
    std::lock_guard lock(_mutex);
    for (std::size_t i = 0; i < std::min(initialThreads, _maximum); ++i)
        startThread();
}

WorkerPool::~WorkerPool()
{
    shutdown();
}

void WorkerPool::enqueue(std::function<void()> task)
{
    {
        std::lock_guard lock(_mutex);
        if (_stopping)
            return;
        _tasks.push_back(std::move(task));
        // A woken thread counts as idle until it takes its task, so with one idle thread a second
        // quick task makes 2 > 1 and starts another.
        if (_tasks.size() > _idle && _threads.size() < _maximum)
            startThread();
        publish();
    }
    _wake.notify_one();
}

void WorkerPool::shutdown()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        // Joining needs the lock released, since workers take it to finish; a second call finds no
        // threads left.
        threads.swap(_threads);
    }
    _wake.notify_all();
    for (std::thread &thread : threads)
        thread.join();
}

std::size_t WorkerPool::threadCount() const
{
    std::lock_guard lock(_mutex);
    return _threads.size();
}

void WorkerPool::startThread()
{
    // Counted as idle at once, so that the task that made it is not seen as
    // starved while the thread is still starting.
    ++_idle;
    _threads.emplace_back([this] { work(); });
}

void WorkerPool::publish()
{
    _starved.store(_tasks.size() > _idle, std::memory_order_relaxed);
}

void WorkerPool::work()
{
    std::unique_lock lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _stopping || !_tasks.empty(); });
        // An empty queue here means stopping, so queued tasks run first.
        if (_tasks.empty()) {
            --_idle;
            return;
        }
        std::function<void()> task = std::move(_tasks.front());
        _tasks.pop_front();
        --_idle;
        publish();
        lock.unlock();
        task();
        // Destroys what the task captured before the lock is taken again.
        task = nullptr;
        lock.lock();
        ++_idle;
        publish();
    }
}

} // namespace ondrel::service
