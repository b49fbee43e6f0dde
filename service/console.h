#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ondrel::service {

// Where the service's own messages go: one line per fact. The program prints
// them to standard output and flushes each line, because scripts and tests read
// that stream while the service runs.
using LineSink = std::function<void(std::string_view line)>;

// A thread-safe sink that writes each line to standard output and flushes it.
LineSink stdoutLineSink();

// A sink that drops everything (for tests that do not look at the output).
LineSink silentLineSink();

} // namespace ondrel::service
