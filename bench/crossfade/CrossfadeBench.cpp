// The lane merge of a two-lane group with 2,000 elements per lane (dots, solids and
// crossfades, the lanes' edges interleaved so that nearly every edge cuts a slice): the time
// of the merge for drawing and of the export merge (lanes prepared, grouped elements
// composed), and the frame buffers used (by the export, and by the previews of every merged
// element under a GL context when a display is available). The reference, measured in the
// same run, is cloning both lanes: the same number of elements placed on new lanes.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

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

using Clock = std::chrono::steady_clock;
constexpr int kElementsPerLane = 2000;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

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

    Clock::time_point t0 = Clock::now();
    const TrackRef laneA = group->getTrack(0)->clone();
    const TrackRef laneB = group->getTrack(1)->clone();
    const double referenceMs = msSince(t0);

    t0 = Clock::now();
    const TrackRef drawn = mergeLanes(*group, target, false);
    const double drawMergeMs = msSince(t0);

    t0 = Clock::now();
    const TrackRef exported = group->getExportTrack(target);
    const double exportMergeMs = msSince(t0);

    std::printf("lane merge, 2 lanes x %d elements (%zu + %zu on the cloned reference lanes)\n", kElementsPerLane,
                laneA->getElementCount(), laneB->getElementCount());
    std::printf("  reference (clone both lanes):        %9.2f ms\n", referenceMs);
    std::printf("  merge for drawing:                   %9.2f ms, %zu grouped elements, ratio %.2f\n", drawMergeMs,
                drawn->getElementCount(), drawMergeMs / referenceMs);
    std::printf("  merge for export (prepare + compose): %8.2f ms, %zu grouped elements, ratio %.2f\n",
                exportMergeMs, exported->getElementCount(), exportMergeMs / referenceMs);
    std::printf("  frame buffers used by the export:    %9d\n", countFrameBuffers(*exported));

    try {
        platform::AppSettings settings;
        settings.size = {64, 64};
        settings.hidden = true;
        settings.vsync = false;
        settings.title = "Lumaweave crossfade bench";
        platform::Window window(settings);
        t0 = Clock::now();
        for (const AbstractElementRef& e : drawn->getElements()) e->getTexture();
        const double previewMs = msSince(t0);
        std::printf("  previews of the drawn merge:         %9.2f ms, %d frame buffers, ratio %.2f\n", previewMs,
                    countFrameBuffers(*drawn), previewMs / referenceMs);
    } catch (const std::exception& e) {
        std::printf("  previews skipped (no GL context: %s)\n", e.what());
    }
    return 0;
}
