// Text-table lookups: a plain lookup must not allocate; filling placeholders may.

#include "core/text/app_text.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>

using namespace Qt::StringLiterals;

namespace {
// Atomic because any thread may allocate. It is initialised at compile time, so allocations made
// before main() can already count.
std::atomic<long> allocations{0};
}

#ifdef __GLIBC__
// Counts every heap allocation of the process, Qt's included (QString data is
// allocated with malloc, not operator new).
extern "C" void *__libc_malloc(std::size_t);
extern "C" void *__libc_calloc(std::size_t, std::size_t);
extern "C" void *__libc_realloc(void *, std::size_t);
// Takes the place of malloc for the whole process and forwards to glibc's own entry point; calling
// malloc here would recurse without end.
extern "C" void *malloc(std::size_t size)
{
    ++allocations;
    return __libc_malloc(size);
}
extern "C" void *calloc(std::size_t count, std::size_t size)
{
    ++allocations;
    return __libc_calloc(count, size);
}
// Counts as one allocation even when the block grows in place.
extern "C" void *realloc(void *pointer, std::size_t size)
{
    ++allocations;
    return __libc_realloc(pointer, size);
}
#endif

static void lookupWithoutPlaceholders(benchmark::State &state)
{
    const QString language = u"ru"_s;
    const QString key = u"connectMailbox"_s;
    // Read after language and key exist, so only the loop is counted. Where the replacements above
    // are not built in, the counter stays at 0.
    const long before = allocations.load();
    for (auto _ : state) {
        QString text = appText(language, key);
        benchmark::DoNotOptimize(text);
    }
    state.counters["allocations_per_lookup"] =
        benchmark::Counter(double(allocations.load() - before) / double(state.iterations()));
}
BENCHMARK(lookupWithoutPlaceholders);

// Measures time only; it sets no allocation counter.
static void lookupLegacyLanguageCode(benchmark::State &state)
{
    const QString language = u"in"_s;
    const QString key = u"mailPending"_s;
    for (auto _ : state) {
        QString text = appText(language, key);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(lookupLegacyLanguageCode);

static void lookupWithTwoPlaceholders(benchmark::State &state)
{
    const QString language = u"fr"_s;
    // Built once outside the loop, so the figure covers appText() and its result: 3000 allocations
    // over 1000 iterations are reported as 3.
    const AppTextParams params{{u"day"_s, u"Mar"_s}, {u"hour"_s, u"09:00"_s}};
    const long before = allocations.load();
    for (auto _ : state) {
        QString text = appText(language, u"peakTime", params);
        benchmark::DoNotOptimize(text);
    }
    // Shows the counter at work: filling placeholders does allocate.
    state.counters["allocations_per_lookup"] =
        benchmark::Counter(double(allocations.load() - before) / double(state.iterations()));
}
BENCHMARK(lookupWithTwoPlaceholders);

BENCHMARK_MAIN();
