// Peak memory of one Kpoi generation (script and ZO2 binary, on the generator's worker) beside
// the size of what it produced, for ZO2 lanes of 144, 512 and 1,024 pixels per column and shows
// of one and four minutes. Each generation runs in a child process of its own, whose peak
// resident set is reset just before the generation starts, so the figure is the generation's
// growth alone. Run it without the sanitizers' quarantine (ASAN_OPTIONS=quarantine_size_mb=0)
// in the sanitizer build: freed blocks held back there count as resident.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "core/Globals.h"
#include "effects/KpoiGenerator.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"
#include "model/DeviceConfig.h"
#include "model/TrackGroup.h"

using namespace gm;

namespace {

Color hue(int i)
{
    return Color(float(i % 7) / 6.0f, float((i * 3) % 5) / 4.0f, float((i * 5) % 11) / 10.0f);
}

AbstractElementRef effect(int i)
{
    switch (i % 6) {
    case 0: return std::make_shared<ZoSolidElement>(hue(i));
    case 1: return std::make_shared<ZoGradientElement>(hue(i), hue(i + 3));
    case 2: return std::make_shared<ZoFlashElement>(hue(i), hue(i + 1), 30 + i % 40, 80 + i % 50);
    case 3: return std::make_shared<ZoRainbowElement>(hue(i), 300 + i % 400);
    case 4: return std::make_shared<ZoDotsElement>(hue(i), double(i % 4));
    default: return std::make_shared<ZoPulseElement>(hue(i), 40 + i % 60);
    }
}

DeviceSegment zo2Segment(int leds)
{
    DeviceHardware hw;
    hw.scaleOne = 1000.0;
    hw.defaultLimitMicroS = 1000.0;
    hw.ledDensity = 144.0f;
    hw.hwType = DeviceHardware::HW_ZO2_CUSTOM;
    return DeviceSegment(LedMap(), leds, hw);
}

// One element a second, each 800 ms long.
TrackGroupRef makeShow(Rectf* area, Rectf* view, int leds, int showMs)
{
    TrackGroupRef group = TrackGroup::create(area, view);
    group->setDeviceConfig(DeviceConfig({zo2Segment(leds)}, DeviceConfig::TYPE_ZO2_CUSTOM));
    for (int start = 0, e = 0; start < showMs; start += 1000, ++e) {
        AbstractElementRef element = effect(e);
        element->setTimes(start, start + 800);
        group->getFirstTrack()->addElement(element, false);
    }
    return group;
}

long statusKilobytes(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string key;
    long value = -1;
    while (in >> key) {
        if (key == field) {
            in >> value;
            return value;
        }
        in.ignore(1 << 16, '\n');
    }
    return -1;
}

struct Figures {
    long growthKb = -1;
    long scriptBytes = 0;
    long binaryBytes = 0;
    double seconds = 0;
};

Figures measure(int leds, int showMs)
{
    int fds[2];
    if (::pipe(fds) != 0) return {};
    // What stdout holds would be printed again by the child.
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        Rectf area{200.0f, 50.0f, 1200.0f, 800.0f};
        Rectf view{200.0f, 30.0f, 1200.0f, 800.0f};
        startMark = 0;
        endMark = showMs;
        TrackGroupRef group = makeShow(&area, &view, leds, showMs);
        Figures f;
        {
            const bench::QuietStdout quiet;
            std::ofstream("/proc/self/clear_refs") << "5";
            const long before = statusKilobytes("VmRSS:");
            KpoiGenerator generator(group);
            f.seconds = bench::seconds([&] {
                generator.generate(group->getDeviceConfig().getSegments().front(), 0, 0);
                generator.wait();
            });
            f.growthKb = statusKilobytes("VmHWM:") - before;
            f.scriptBytes = long(generator.getCacheEntry()->getKpoiScript().size());
            f.binaryBytes = generator.getCacheEntry()->getBinarySize();
        }
        (void)!::write(fds[1], &f, sizeof f);
        ::_exit(0);
    }
    ::close(fds[1]);
    Figures f;
    if (::read(fds[0], &f, sizeof f) != sizeof f) f = {};
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return f;
}

} // namespace

int main()
{
    const bench::QuietLog quiet;
    std::printf("Kpoi generation for ZO2, one 800 ms effect element a second; peak growth of the resident set\n");
    std::printf("%7s %6s %12s %12s %12s %8s %8s\n", "pixels", "min", "script KiB", "binary KiB", "peak KiB",
                "peak/out", "s");
    for (int minutes : {1, 4})
        for (int leds : {144, 512, 1024}) {
            const Figures f = measure(leds, minutes * 60 * 1000);
            const double output = double(f.scriptBytes + f.binaryBytes) / 1024.0;
            std::printf("%7d %6d %12.0f %12.0f %12ld %8.2f %8.2f\n", leds, minutes, f.scriptBytes / 1024.0,
                        f.binaryBytes / 1024.0, f.growthKb, output > 0 ? double(f.growthKb) / output : 0.0,
                        f.seconds);
            std::fflush(stdout);
        }
    return 0;
}
