#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace ondrel::service {

// The service reads the time only through a Clock, so tests can move it to
// check expiry of sessions and login codes and the rate-limit windows.
using Clock = std::function<std::chrono::system_clock::time_point()>;

inline Clock systemClock()
{
    return [] { return std::chrono::system_clock::now(); };
}

// Whole seconds since the Unix epoch, the unit every stored time uses.
inline std::int64_t unixSeconds(std::chrono::system_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// Milliseconds since the Unix epoch, for the short delays of background work.
inline std::int64_t unixMilliseconds(std::chrono::system_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

} // namespace ondrel::service
