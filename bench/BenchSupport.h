#pragma once
// Measuring helpers every benchmark program uses: the process's peak memory and the wall time
// of a piece of work.
#include <sys/resource.h>

#include <chrono>
#include <utility>

namespace bench {

// The largest resident set of the process so far, in KiB (Linux reports ru_maxrss in KiB).
inline long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Seconds the work took, on the steady clock.
template <typename F>
double seconds(F&& work)
{
    const auto start = std::chrono::steady_clock::now();
    std::forward<F>(work)();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace bench
