// The lane merge of a two-lane group with 2,000 elements per lane (dots, solids and
// crossfades, the lanes' edges interleaved so that nearly every edge cuts a slice): the time
// of the merge for drawing and of the export merge (lanes prepared, grouped elements
// composed), and the frame buffers used (by the export, and by the previews of every merged
// element under a GL context when a display is available). The merges stand beside cloning
// both lanes (the same number of elements placed on new lanes); the previews of the merged
// elements beside the previews of the cloned lanes' own elements. Every figure is the median
// of rounds that alternate reference and subject, with the log kept to warnings (the export
// logs lines per element).
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "core/Globals.h"
#include "effects/CrossfadeElement.h"
#include "effects/LaneMerge.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoSolidElement.h"
#include "model/DeviceConfig.h"
#include "model/TrackGroup.h"
#include "platform/Window.h"

using namespace gm;

namespace {

constexpr int kElementsPerLane = 2000;
constexpr int kSamples = 9;

DeviceSegment kpoiSegment(int leds) {
    DeviceHardware hw;
    hw.scaleOne = 1000.0;
    hw.defaultLimitMicroS = 1000.0;
    hw.ledDensity = 100.0f;
    hw.hwType = DeviceHardware::HW_KPOI;
    return DeviceSegment(LedMap(), leds, hw);
}

// Every third element a crossfade between a dots and a solid element.
void fillLane(Track& lane, int length, int offset) {
    std::vector<AbstractElementRef> elements;
    for (int i = 0; i < kElementsPerLane; ++i) {
        const int start = offset + i * length;
        AbstractElementRef e;
        switch (i % 3) {
        case 0: e = std::make_shared<ZoDotsElement>(Color(1.0f, 0.5f, 0.0f), double(i % 4)); break;
        case 1: e = std::make_shared<CrossfadeElement>(); break;
        default: e = std::make_shared<ZoSolidElement>(Color(0.0f, 0.3f, 1.0f)); break;
        }
        e->setTimes(start, start + length);
        lane.addElement(e, false);
    }
}

int countFrameBuffers(const Track& lane) {
    int n = 0;
    for (const AbstractElementRef& e : lane.getElements())
        if (e->getFbo()) ++n;
    return n;
}

} // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    installLaneMerge();
    Rectf area(0, 0, 1000, 400);
    Rectf view(0, 0, 1000, 400);
    TrackGroupRef group = TrackGroup::create(&area, &view);
    group->setDeviceConfig(DeviceConfig({kpoiSegment(36), kpoiSegment(36)}, 136));
    fillLane(*group->getTrack(0), 10, 0);
    fillLane(*group->getTrack(1), 7, 3);
    startMark = 0;
    endMark = 20000;
    const DeviceSegment target = group->getDeviceConfig().getMergedSegment();
    const bench::QuietLog quiet;

    TrackRef laneA, laneB, drawn, exported;
    auto cloneLanes = [&] {
        laneA = group->getTrack(0)->clone();
        laneB = group->getTrack(1)->clone();
    };
    auto mergeForDrawing = [&] { drawn = mergeLanes(*group, target, false); };
    auto mergeForExport = [&] { exported = group->getExportTrack(target); };
    const int repetitions = bench::repetitionsFor(cloneLanes);
    const bench::Comparison draw = bench::compare(kSamples, repetitions, cloneLanes, mergeForDrawing);
    const bench::Comparison exportMerge = bench::compare(kSamples, repetitions, cloneLanes, mergeForExport);

    std::printf("lane merge, 2 lanes x %d elements (%zu + %zu on the cloned reference lanes); medians of %d rounds"
                " of %d runs\n",
                kElementsPerLane, laneA->getElementCount(), laneB->getElementCount(), kSamples, repetitions);
    std::printf("  reference (clone both lanes):          %9.3f ms\n", draw.reference * 1e3);
    std::printf("  merge for drawing:                     %9.3f ms, %zu grouped elements, ratio %.2f\n",
                draw.subject * 1e3, drawn->getElementCount(), draw.ratio());
    std::printf("  reference again (beside the export):   %9.3f ms\n", exportMerge.reference * 1e3);
    std::printf("  merge for export (prepare + compose):  %9.3f ms, %zu grouped elements, ratio %.2f\n",
                exportMerge.subject * 1e3, exported->getElementCount(), exportMerge.ratio());
    std::printf("  frame buffers used by the export:      %9d\n", countFrameBuffers(*exported));

    try {
        platform::Window window(bench::hiddenWindow("Lumaweave crossfade bench"));
        // Each round makes new elements (a preview is made once per element), untimed, and
        // times the previews of all of them.
        auto previews = [](const Track& lane) {
            return bench::seconds([&] {
                for (const AbstractElementRef& e : lane.getElements()) e->getTexture();
            });
        };
        int laneFrameBuffers = 0, mergedFrameBuffers = 0;
        const bench::Comparison preview = bench::compareMeasured(
            kSamples,
            [&] {
                cloneLanes();
                const double t = previews(*laneA) + previews(*laneB);
                laneFrameBuffers = countFrameBuffers(*laneA) + countFrameBuffers(*laneB);
                return t;
            },
            [&] {
                mergeForDrawing();
                const double t = previews(*drawn);
                mergedFrameBuffers = countFrameBuffers(*drawn);
                return t;
            });
        std::printf("  previews of the lanes' elements (ref): %9.3f ms, %d frame buffers\n", preview.reference * 1e3,
                    laneFrameBuffers);
        std::printf("  previews of the drawn merge:           %9.3f ms, %d frame buffers, ratio %.2f\n",
                    preview.subject * 1e3, mergedFrameBuffers, preview.ratio());
    } catch (const std::exception& e) {
        std::printf("  previews skipped (no GL context: %s)\n", e.what());
    }
    return 0;
}
