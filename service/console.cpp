/*
 * Builds the two line sinks; all copies of the printing one share a single static mutex, so its
 * lines never interleave.
 */
#include "console.h"

#include <cstdio>
#include <mutex>

namespace ondrel::service {

LineSink stdoutLineSink()
{
    return [](std::string_view line) {
        static std::mutex mutex;
        std::lock_guard lock(mutex);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
}

LineSink silentLineSink()
{
    return [](std::string_view) {};
}

} // namespace ondrel::service
