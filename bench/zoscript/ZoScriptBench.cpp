// Generates the device data of shows built as the editor builds them, the way an upload makes it:
//  A: one group of a Kiro Hoop 28" (ZO2 hardware, 224 LEDs) with 300 effect elements, one a
//     second, each 800 ms long; its Kpoi generation, and the ZO script text and QSF compile of
//     the same lane;
//  B: a troupe of 16 groups (Kiro poi, staffs, clubs and buugeng) of 120 effect elements each,
//     placed over 10 minutes; the 16 Kpoi generations one after another and all at once, as an
//     upload of every group starts them, and the 16 ZO scripts with their QSF compiles.
// A Kpoi generation is the real one: KpoiGenerator::generate for the segment the upload makes
// for a device of the group's type (makeDeviceSegment), until its worker has stored the script
// and, on ZO2 hardware, the compiled binary in the group's cache. The show's length is the span
// of its marks, which placing the elements raised as editing does.
// Every line says what it measures: the generation's own time and its share of the show's
// length (with the goal), then the reference measured in the same rounds: the elements' export
// records rendered alone, the least any generator of the data must do, run the same way (one
// after another, or on as many threads at once). Times are medians of rounds that alternate
// reference and subject.
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "core/Globals.h"
#include "effects/KpoiGenerator.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoExport.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"
#include "formats/QsfCommandList.h"
#include "model/DeviceConfig.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "upload/UploadRelation.h"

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

// A group of the device type with elements effects, one every slotMs, each 4/5 of its slot,
// placed through the lane's placement rule, which raises the end mark as the editor does.
TrackGroupRef addShow(TrackList& list, DeviceTypeId type, const std::string& name, int elements, int slotMs,
                      int seed)
{
    TrackGroupRef group = list.addGroup(DeviceConfig(type), name);
    const TrackRef lane = group->getFirstTrack();
    for (int e = 0; e < elements; ++e) {
        AbstractElementRef element = effect(e + seed);
        element->setTimes(e * slotMs, e * slotMs + slotMs * 4 / 5);
        lane->addElement(element, true);
    }
    return group;
}

// The segment an upload generates for: one device of the group's own type, first device part.
DeviceSegment uploadSegment(const TrackGroupRef& group)
{
    const DeviceConfig& config = group->getDeviceConfig();
    return makeDeviceSegment(config, 0, DeviceConfig::getDeviceSegment(config.getType()), config.getType());
}

double showSeconds()
{
    return double(endMark - startMark) / 1000.0;
}

// The reference: export records of every element for the upload's segment, on this thread,
// no script and no binary.
double renderOnly(const TrackGroupRef& group)
{
    return seconds([&] {
        const DeviceSegment segment = uploadSegment(group);
        KpoiGenerator::Job job;
        job.segment = segment;
        job.laneSegment = group->getFirstTrack()->getDeviceSegment();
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

void printShare(const char* what, double secondsTaken, double goal = 0.0)
{
    const double share = secondsTaken / showSeconds();
    std::printf("  %-58s %9.3f ms = %.4f %% of the show", what, secondsTaken * 1e3, share * 100.0);
    if (goal > 0.0)
        std::printf(" (goal at most %.3g %%: %s)", goal * 100.0, share <= goal ? "met" : "NOT met");
    std::printf("\n");
}

// The subject's line, then its reference's line with the ratio of the two.
void report(const char* what, const bench::Comparison& c, double goal = 0.0)
{
    printShare(what, c.subject, goal);
    std::printf("    %-56s %9.3f ms = %.4f %% of the show; %s / reference %.3g\n",
                "reference: the export records rendered alone", c.reference * 1e3,
                c.reference / showSeconds() * 100.0, goal > 0.0 ? "generation" : "this", c.ratio());
}

// Every group's Kpoi data generated as an upload does, each on its generator's worker: one
// after another, or all started before the first is waited for. Leaves the generators with
// their entries.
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
            // Bank 0, first device part.
            generators.back()->generate(uploadSegment(group), 0, 0);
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

std::string timeText(int ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d.%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
    return text;
}

void printShow(const char* label)
{
    std::printf("%s\n  show %s long (marks %d to %d ms); medians of %d rounds; load %s\n", label,
                timeText(endMark - startMark).c_str(), startMark, endMark, kRounds, bench::loadAverage().c_str());
}

} // namespace

int main()
{
    const bench::QuietLog quiet;

    // ---- A: one hoop, 300 elements ----
    {
        TrackList list;
        startMark = 0;
        endMark = 0;
        TrackGroupRef group = addShow(list, 6, "Hoop", 300, 1000, 0);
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

        const DeviceSegment segment = uploadSegment(group);
        printShow(("A: one " + group->getDeviceConfig().getName() + " lane (" +
                   std::to_string(KpoiGenerator::pixelCount(segment)) + " LEDs), 300 effect elements")
                      .c_str());
        std::printf("  Kpoi script: %zu bytes, %d lines; binary %d bytes (%s)\n", script.size(), countLines(script),
                    entry->getBinarySize(), entry->isFailed() ? "compile FAILED" : "compiled");
        std::printf("  ZO script: %zu bytes, %d lines; QSF show %zu records\n", zo.size(), countLines(zo),
                    show.commands.size());
        report("Kpoi generation, upload of one device (script + binary)", generation, kKpoiGoal);
        report("ZO script text", zoTime);
        report("QSF compile of the ZO script", qsfTime);
        std::printf("  peak memory so far: %ld KiB\n", peakKilobytes());
    }

    // ---- B: a troupe of 16 groups over 10 minutes ----
    {
        TrackList list;
        startMark = 0;
        endMark = 0;
        // Kiro Poi V4 MINI (Kpoi), Tesk Staff 85cm, Club ZO2, Buugeng ZO2 (simple).
        const DeviceTypeId types[] = {72, 16, 32, 10};
        std::vector<TrackGroupRef> groups;
        for (int g = 0; g < 16; ++g)
            groups.push_back(addShow(list, types[g % 4], "Prop " + std::to_string(g + 1), 120, 5000, g));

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

        printShow("B: 16 groups of 120 effect elements (4 each of Kiro poi, staff, club, buugeng)");
        std::printf("  Kpoi scripts: %zu bytes, %d lines; binaries %zu bytes (%d failed)\n", scriptBytes, scriptLines,
                    binaryBytes, failed);
        std::printf("  ZO scripts: %zu bytes, %d lines; QSF shows %zu records\n", zoBytes, zoLines, records);
        report("16 Kpoi generations, one after another", serial, kKpoiGoal);
        report("16 Kpoi generations at once", parallel, kKpoiGoal);
        report("16 ZO scripts + QSF compiles", zoTime);
        std::printf("  peak memory: %ld KiB\n", peakKilobytes());
    }
    return 0;
}
