#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace ondrel::service {

// Lets at most `slots` callers through at a time, in the order they came.
// Route handlers run behind it: with one thread per connection, fifty busy
// connections would otherwise run fifty handlers at once on a few cores,
// queueing on the database and on each other in no order, and a few requests
// waited many times longer than the rest. Only work on data already in
// memory runs behind the gate, never a read or write on a connection, so a
// slow client cannot hold a slot.
class RequestGate
{
public:
    explicit RequestGate(std::size_t slots);
    RequestGate(const RequestGate &) = delete;
    RequestGate &operator=(const RequestGate &) = delete;

    // Holds a slot for as long as it lives.
    class Pass
    {
    public:
        explicit Pass(RequestGate &gate)
            : _gate(gate)
        {
            _gate.enter();
        }
        ~Pass() { _gate.leave(); }
        Pass(const Pass &) = delete;
        Pass &operator=(const Pass &) = delete;

    private:
        RequestGate &_gate;
    };

    // Callers waiting for a slot.
    std::size_t waiting();

private:
    struct Waiter
    {
        std::condition_variable wake;
        bool admitted = false;
    };

    void enter();
    void leave();

    std::mutex _mutex;
    std::size_t _free;
    std::deque<Waiter *> _waiting;
};

} // namespace ondrel::service
