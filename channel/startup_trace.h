#pragma once

// Start-up timing, shared by the host and the application library. With
// ONDREL_STARTUP_TRACE set, each step of start-up writes one line to the
// standard error stream:
//
//   ondrel-startup <step> <microseconds on the monotonic clock>
//
// The start-up benchmark reads these lines; without the variable nothing is
// written and nothing is measured.

#include <QtGlobal>

#include <chrono>
#include <cstdio>

namespace ondrel::startup_trace {

inline bool enabled()
{
    static const bool on = qEnvironmentVariableIsSet("ONDREL_STARTUP_TRACE");
    return on;
}

inline long long nowMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline void mark(const char *step)
{
    if (!enabled())
        return;
    std::fprintf(stderr, "ondrel-startup %s %lld\n", step, nowMicroseconds());
    std::fflush(stderr);
}

} // namespace ondrel::startup_trace
