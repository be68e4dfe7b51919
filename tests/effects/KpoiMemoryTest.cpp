// The memory a Kpoi generation holds follows the size of what it writes (script and ZO2 binary),
// not the size of the elements' export images, which at 1,024 pixels per column are many times
// larger. Measured as the peak resident set of a process of its own that does nothing else:
// this program started again with the probe below selected. In the sanitizer build freed blocks
// wait in a quarantine and count as resident, so the probe runs with the quarantine off.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <fstream>
#include <string>

#include "ShowTestSupport.h"
#include "effects/KpoiGenerator.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"
#include "model/KpoiCache.h"
#include "platform/Log.h"

using namespace gm;

namespace {

constexpr char kProbeVariable[] = "LW_KPOI_MEMORY_PROBE";
constexpr int kFiguresFd = 3;
constexpr int kPixels = 1024;

struct Figures {
    long growthKb = -1;   // peak resident set during the generation, above where it began
    long outputBytes = 0; // script and binary
    int compiled = 0;
};

long statusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        long value = 0;
        if (key == field && in >> value)
            return value;
        in.ignore(1 << 16, '\n');
    }
    return -1;
}

class ProbeShow : public lwtest::ShowFixture {
public:
    // One 800 ms element a second, of kinds with plain and with many-coloured columns.
    Figures generate(int seconds)
    {
        TrackGroupRef group = makeGroup("Wide", {kPixels}, DeviceHardware::HW_ZO2_CUSTOM);
        const TrackRef lane = group->getTrack(0);
        for (int s = 0; s < seconds; ++s) {
            const Color colour(float(s % 7) / 6.0f, float(s % 3) / 2.0f, 0.5f);
            switch (s % 4) {
            case 0: place(lane, std::make_shared<ZoSolidElement>(colour), s * 1000, s * 1000 + 800); break;
            case 1:
                place(lane, std::make_shared<ZoGradientElement>(colour, Color(1.0f)), s * 1000, s * 1000 + 800);
                break;
            case 2:
                place(lane, std::make_shared<ZoFlashElement>(colour, Color(0.0f), 40, 90), s * 1000,
                      s * 1000 + 800);
                break;
            default: place(lane, std::make_shared<ZoRainbowElement>(colour, 500), s * 1000, s * 1000 + 800);
            }
        }
        endMark = seconds * 1000;

        Figures figures;
        // Peak resident set back to the present one: only the generation's own peak is left.
        if (!(std::ofstream("/proc/self/clear_refs") << "5").flush())
            return figures;
        const long before = statusKb("VmRSS:");
        KpoiGenerator generator(group);
        generator.generate(group->getDeviceConfig().getSegments().front(), 0, 0);
        generator.wait();
        figures.growthKb = statusKb("VmHWM:") - before;
        const DataCacheRef entry = generator.getCacheEntry();
        figures.outputBytes = long(entry->getKpoiScript().size()) + entry->getBinarySize();
        figures.compiled = generator.hasUploadableData() ? 1 : 0;
        return figures;
    }
};

// Runs the probe for a show of the given length in a new process of this program.
Figures measure(int seconds)
{
    // Everything the child needs is made before the fork: a child of a process with threads
    // may not allocate.
    std::vector<std::string> environment;
    const std::string asanKey = "ASAN_OPTIONS=";
    std::string asan = asanKey;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.compare(0, asanKey.size(), asanKey) == 0)
            asan = text;
        else if (text.compare(0, std::strlen(kProbeVariable) + 1, std::string(kProbeVariable) + "=") != 0)
            environment.push_back(text);
    }
    environment.push_back(asan + ":quarantine_size_mb=0:detect_leaks=0");
    environment.push_back(std::string(kProbeVariable) + "=" + std::to_string(seconds));
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    char program[] = "test_effects";
    char filter[] = "--gtest_filter=KpoiGenerationMemory.DISABLED_Probe";
    char disabled[] = "--gtest_also_run_disabled_tests";
    char* argv[] = {program, filter, disabled, nullptr};

    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(fds[1], kFiguresFd);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execve("/proc/self/exe", argv, envp.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    Figures figures;
    size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(&figures);
    while (got < sizeof figures) {
        const ssize_t n = ::read(fds[0], bytes + got, sizeof figures - got);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (got != sizeof figures || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return figures;
}

} // namespace

// The child's side of measure: only selected there, and then with the show length set.
TEST(KpoiGenerationMemory, DISABLED_Probe)
{
    const char* seconds = std::getenv(kProbeVariable);
    if (!seconds)
        GTEST_SKIP() << "runs only as the child of PeakFollowsTheOutput";
    // The lines logged per element would only fill the parent's output.
    platform::Log::setMinimumLevel(platform::LogLevel::Warning);
    const Figures figures = ProbeShow().generate(std::atoi(seconds));
    ASSERT_EQ(::write(kFiguresFd, &figures, sizeof figures), ssize_t(sizeof figures));
}

TEST(KpoiGenerationMemory, PeakFollowsTheOutput)
{
    // A show four times longer: what the generation holds grows by at most a few times what it
    // writes more. Holding every element's export image costs some 30 times that at 1,024 pixels.
    const Figures shorter = measure(12);
    const Figures longer = measure(48);
    ASSERT_GE(shorter.growthKb, 0) << "the probe gave no figures";
    ASSERT_GE(longer.growthKb, 0) << "the probe gave no figures";
    EXPECT_EQ(shorter.compiled, 1);
    EXPECT_EQ(longer.compiled, 1);
    ASSERT_GT(longer.outputBytes, 3 * shorter.outputBytes);

    const double moreOutputKb = double(longer.outputBytes - shorter.outputBytes) / 1024.0;
    const double moreGrowthKb = double(longer.growthKb - shorter.growthKb);
    constexpr double kMultiple = 4.0;
    constexpr double kSlackKb = 2048.0; // allocator caches and page rounding
    EXPECT_LE(moreGrowthKb, kMultiple * moreOutputKb + kSlackKb)
        << "12 s: " << shorter.growthKb << " KiB held for " << shorter.outputBytes / 1024 << " KiB written; "
        << "48 s: " << longer.growthKb << " KiB held for " << longer.outputBytes / 1024 << " KiB written";
}
