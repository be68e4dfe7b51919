// Generates the device data of two shows from real effect elements:
//  A: a 5-minute show on one 200-LED ZO2 lane with 300 elements (Kpoi script and binary on
//     the generator's worker, and the ZO script text);
//  B: 16 groups of effect elements over 10 minutes (the 16 Kpoi generations one after another
//     and all at once, as an upload of every group starts them, and the 16 ZO scripts with
//     their QSF compiles).
// Prints script bytes and lines, binary size, generation time, peak memory and the ratio of
// generation time to show length (with its goal for the Kpoi generations), beside a
// reference measured in the same run: rendering the elements' export records alone, the least
// any generator of the data must do, run the same way as the subject (one after another, or on
// as many threads at once). Times are medians of rounds that alternate reference and subject.
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "core/Globals.h"
#include "formats/QsfCommandList.h"
#include "effects/KpoiGenerator.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoExport.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"
#include "model/DeviceConfig.h"
#include "model/TrackGroup.h"

using namespace gm;

namespace {

using bench::peakKilobytes;
using bench::seconds;

int countLines(const std::string& text)
{
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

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

// elements effects spread over showMs on one lane, each taking 4/5 of its slot.
TrackGroupRef makeShow(Rectf* area, Rectf* view, const std::string& name, int leds, int elements, int showMs,
                       int seed)
{
    TrackGroupRef group = TrackGroup::create(area, view);
    group->setDeviceConfig(DeviceConfig({zo2Segment(leds)}, DeviceConfig::TYPE_ZO2_CUSTOM));
    group->setName(name);
    const int slot = showMs / elements;
    for (int e = 0; e < elements; ++e) {
        AbstractElementRef element = effect(e + seed);
        element->setTimes(e * slot, e * slot + slot * 4 / 5);
        group->getFirstTrack()->addElement(element, false);
    }
    return group;
}

// The reference: export records of every element, on this thread, nothing written.
double renderOnly(const TrackGroupRef& group)
{
    return seconds([&] {
        const DeviceSegment segment = group->getDeviceConfig().getSegments().front();
        KpoiGenerator::Job job;
        job.segment = segment;
        job.laneSegment = segment;
        job.startMark = startMark;
        job.endMark = endMark;
        job.elements = KpoiGenerator::cloneElementsInMarks(group->getFirstTrack()->getElements(), startMark, endMark);
        volatile size_t sink = KpoiGenerator::getExportableElements(job).size();
        (void)sink;
    });
}

constexpr int kRounds = 5;

// The most of the show's length a Kpoi generation may take on a quiet computer; "NOT met" on
// a busy one says as much about the computer as about the generator.
constexpr double kKpoiGoal = 0.0005;

void report(const char* what, double showSeconds, const bench::Comparison& c, double goal = 0.0)
{
    std::printf("  %-38s %10.3f ms  (%.3g of the show length", what, c.subject * 1e3, c.subject / showSeconds);
    if (goal > 0.0)
        std::printf(", goal at most %.3g: %s", goal, c.subject / showSeconds <= goal ? "met" : "NOT met");
    std::printf("; render-only reference %.1f ms, ratio %.3g)\n", c.reference * 1e3, c.ratio());
}

// Every group's Kpoi data generated, each on its generator's worker: one after another, or
// all started before the first is waited for. Leaves the generators with their entries.
double generateAll(const std::vector<TrackGroupRef>& groups, std::vector<std::unique_ptr<KpoiGenerator>>& generators,
                   bool atOnce)
{
    generators.clear();
    for (const TrackGroupRef& group : groups)
        group->getDataCaches().clear();
    // The compiler reports the show time on stdout at every compile.
    const bench::QuietStdout quiet;
    return seconds([&] {
        for (const TrackGroupRef& group : groups) {
            generators.push_back(std::make_unique<KpoiGenerator>(group));
            generators.back()->generate(group->getDeviceConfig().getSegments().front(), 0, 0);
            if (!atOnce) generators.back()->wait();
        }
        for (auto& generator : generators)
            generator->wait();
    });
}

// The render-only reference for every group, one after another or one thread per group.
double renderAll(const std::vector<TrackGroupRef>& groups, bool atOnce)
{
    if (!atOnce) {
        double total = 0.0;
        for (const TrackGroupRef& group : groups)
            total += renderOnly(group);
        return total;
    }
    return seconds([&] {
        std::vector<std::thread> threads;
        for (const TrackGroupRef& group : groups)
            threads.emplace_back([group] { renderOnly(group); });
        for (std::thread& thread : threads)
            thread.join();
    });
}

} // namespace

int main()
{
    const bench::QuietLog quiet;
    Rectf area{200.0f, 50.0f, 1200.0f, 800.0f};
    Rectf view{200.0f, 30.0f, 1200.0f, 800.0f};

    // ---- A: 5 minutes, 200 LEDs, 300 elements ----
    {
        const int showMs = 5 * 60 * 1000;
        startMark = 0;
        endMark = showMs;
        TrackGroupRef group = makeShow(&area, &view, "Bench A", 200, 300, showMs, 0);
        const std::vector<TrackGroupRef> groups{group};
        std::vector<std::unique_ptr<KpoiGenerator>> generators;
        const bench::Comparison generation = bench::compareMeasured(
            kRounds, [&] { return renderAll(groups, false); }, [&] { return generateAll(groups, generators, false); });
        const DataCacheRef entry = generators.front()->getCacheEntry();
        const std::string script = entry->getKpoiScript();

        // Each well under the reference: repeated within a round so that a round lasts long
        // enough to measure.
        std::string zo;
        QsfCommandList show;
        auto makeScript = [&] { zo = ZoExport::createScript(group); };
        auto compile = [&] { show = QsfCommandList(zo); };
        auto repeated = [](auto& work) {
            return [&work, reps = bench::repetitionsFor(work)] {
                return seconds([&] {
                           for (int i = 0; i < reps; ++i)
                               work();
                       }) /
                       reps;
            };
        };
        const bench::Comparison zoTime =
            bench::compareMeasured(kRounds, [&] { return renderAll(groups, false); }, repeated(makeScript));
        const bench::Comparison qsfTime =
            bench::compareMeasured(kRounds, [&] { return renderAll(groups, false); }, repeated(compile));

        std::printf("A: 5-minute show, one 200-LED ZO2 lane, 300 effect elements (medians of %d rounds)\n", kRounds);
        std::printf("  Kpoi script: %zu bytes, %d lines; binary %d bytes (%s)\n", script.size(), countLines(script),
                    entry->getBinarySize(), entry->isFailed() ? "compile FAILED" : "compiled");
        std::printf("  ZO script: %zu bytes, %d lines; QSF show %zu records\n", zo.size(), countLines(zo),
                    show.commands.size());
        report("Kpoi generation (worker + compile)", showMs / 1000.0, generation, kKpoiGoal);
        report("ZO script text", showMs / 1000.0, zoTime);
        report("QSF compile", showMs / 1000.0, qsfTime);
        std::printf("  peak memory so far: %ld KiB\n", peakKilobytes());
    }

    // ---- B: 16 groups over 10 minutes ----
    {
        const int showMs = 10 * 60 * 1000;
        startMark = 0;
        endMark = showMs;
        std::vector<TrackGroupRef> groups;
        for (int g = 0; g < 16; ++g)
            groups.push_back(makeShow(&area, &view, "Poi " + std::to_string(g + 1), 60, 120, showMs, g));

        std::vector<std::unique_ptr<KpoiGenerator>> generators;
        const bench::Comparison serial = bench::compareMeasured(
            kRounds, [&] { return renderAll(groups, false); }, [&] { return generateAll(groups, generators, false); });
        const bench::Comparison parallel = bench::compareMeasured(
            kRounds, [&] { return renderAll(groups, true); }, [&] { return generateAll(groups, generators, true); });
        size_t scriptBytes = 0, binaryBytes = 0;
        int scriptLines = 0, failed = 0;
        for (auto& generator : generators) {
            const std::string script = generator->getCacheEntry()->getKpoiScript();
            scriptBytes += script.size();
            scriptLines += countLines(script);
            binaryBytes += size_t(generator->getCacheEntry()->getBinarySize());
            failed += generator->getCacheEntry()->isFailed() ? 1 : 0;
        }

        size_t zoBytes = 0, records = 0;
        int zoLines = 0;
        const bench::Comparison zoTime = bench::compareMeasured(
            kRounds, [&] { return renderAll(groups, false); },
            [&] {
                zoBytes = records = 0;
                zoLines = 0;
                return seconds([&] {
                    for (const TrackGroupRef& group : groups) {
                        const std::string zo = ZoExport::createScript(group);
                        zoBytes += zo.size();
                        zoLines += countLines(zo);
                        records += QsfCommandList(zo).commands.size();
                    }
                });
            });

        std::printf("B: 16 groups of 120 effect elements on 60-LED ZO2 lanes over 10 minutes (medians of %d rounds)\n",
                    kRounds);
        std::printf("  Kpoi scripts: %zu bytes, %d lines; binaries %zu bytes (%d failed)\n", scriptBytes, scriptLines,
                    binaryBytes, failed);
        std::printf("  ZO scripts: %zu bytes, %d lines; QSF shows %zu records\n", zoBytes, zoLines, records);
        report("16 Kpoi generations, one after another", showMs / 1000.0, serial, kKpoiGoal);
        report("16 Kpoi generations at once", showMs / 1000.0, parallel, kKpoiGoal);
        report("16 ZO scripts + QSF compiles", showMs / 1000.0, zoTime);
        std::printf("  peak memory: %ld KiB\n", peakKilobytes());
    }
    return 0;
}
