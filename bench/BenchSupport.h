#pragma once
// Measuring helpers every benchmark program uses: the process's peak memory, the wall time
// of a piece of work, and medians of a reference and a subject measured in turns.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/AppSettings.h"
#include "platform/Log.h"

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

// The load averages of the last 1, 5 and 15 minutes, printed beside the figures they shaped.
inline std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The value at fraction p (0 to 1) of the sorted values, the nearest rank.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[size_t(p * double(values.size() - 1) + 0.5)];
}

inline double median(std::vector<double> values)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

// How often to repeat work inside one sample so that a sample lasts about minSeconds: a
// sample of a few microseconds measures the clock, not the work. At least once. The first
// run only warms up (caches, heap growth) and is not counted.
template <typename F>
int repetitionsFor(F&& work, double minSeconds = 0.02)
{
    work();
    const double once = std::max(seconds(work), 1e-7);
    return std::max(1, int(std::ceil(minSeconds / once)));
}

struct Comparison {
    double reference = 0.0; // median seconds
    double subject = 0.0;
    int samples = 0;
    double ratio() const { return reference > 0.0 ? subject / reference : 0.0; }
};

// Medians over `samples` rounds of two measurements that each return their own seconds, taken
// in turns in the same process (the first of a round alternates), so that a machine busy with
// other work, a warming cache or a growing heap weigh on both alike.
template <typename R, typename S>
Comparison compareMeasured(int samples, R&& reference, S&& subject)
{
    std::vector<double> ref, sub;
    for (int i = 0; i < samples; ++i) {
        if (i % 2 == 0) {
            ref.push_back(reference());
            sub.push_back(subject());
        } else {
            sub.push_back(subject());
            ref.push_back(reference());
        }
    }
    return {median(ref), median(sub), samples};
}

// As compareMeasured for plain work: each sample runs the work `repetitions` times and counts
// the seconds per run.
template <typename R, typename S>
Comparison compare(int samples, int repetitions, R&& reference, S&& subject)
{
    auto per = [repetitions](auto& work) {
        return [&work, repetitions] {
            return seconds([&] {
                       for (int i = 0; i < repetitions; ++i)
                           work();
                   }) /
                   repetitions;
        };
    };
    return compareMeasured(samples, per(reference), per(subject));
}

// The settings of the small hidden window whose GL context a benchmark that draws runs in;
// no vsync, so that frames are not held to the display's rate.
inline platform::AppSettings hiddenWindow(const std::string& title)
{
    platform::AppSettings settings;
    settings.size = {64, 64};
    settings.hidden = true;
    settings.vsync = false;
    settings.title = title;
    return settings;
}

// Keeps the log to warnings and errors while it lives: lines the work logs as it goes (some
// per element) would otherwise be timed along with it.
class QuietLog {
public:
    QuietLog() : mSaved(currentMinimum())
    {
        platform::Log::setMinimumLevel(platform::LogLevel::Warning);
    }
    ~QuietLog() { platform::Log::setMinimumLevel(mSaved); }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

private:
    static platform::LogLevel currentMinimum()
    {
        using platform::LogLevel;
        for (LogLevel level : {LogLevel::Verbose, LogLevel::Debug, LogLevel::Info, LogLevel::Warning,
                               LogLevel::Error})
            if (platform::Log::isEnabled(level)) return level;
        return LogLevel::Fatal;
    }

    platform::LogLevel mSaved;
};

// Sends this process's standard output to /dev/null while it lives, for work that prints a
// line per run of its own.
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        mSaved = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::close(null);
        }
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        if (mSaved >= 0) {
            ::dup2(mSaved, STDOUT_FILENO);
            ::close(mSaved);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int mSaved = -1;
};

// A memory figure of this process in MiB from /proc/self/status ("VmRSS", "VmHWM"); -1 when
// the field is missing.
inline double statusMiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
    return -1.0;
}

} // namespace bench
