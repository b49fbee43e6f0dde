/*
 * Hands out slots in arrival order: enter() takes a free slot or queues a Waiter living on the
 * caller's own stack, and leave() passes the slot on or counts it free.
 */
#include "request_gate.h"

#include <algorithm>

namespace ondrel::service {

RequestGate::RequestGate(std::size_t slots)
    : _free(std::max<std::size_t>(1, slots))
{
}

void RequestGate::enter()
{
    std::unique_lock lock(_mutex);
    if (_free > 0 && _waiting.empty()) {
        --_free;
        return;
    }
    Waiter waiter;
    _waiting.push_back(&waiter);
    waiter.wake.wait(lock, [&] { return waiter.admitted; });
}

void RequestGate::leave()
{
    std::lock_guard lock(_mutex);
    if (_waiting.empty()) {
        ++_free;
        return;
    }
    // The slot passes straight to the longest waiting caller.
    Waiter *next = _waiting.front();
    _waiting.pop_front();
    // _free stays unchanged here, so a newcomer cannot take the slot before the woken caller runs.
    next->admitted = true;
    next->wake.notify_one();
}

std::size_t RequestGate::waiting()
{
    std::lock_guard lock(_mutex);
    return _waiting.size();
}

} // namespace ondrel::service
