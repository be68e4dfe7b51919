// A show of 16 groups x 2 lanes x 2,000 mixed effect elements: times the change check, the
// select-all toggle and the export of every lane for its device segment. Each figure stands
// beside the element-level work it cannot do without, done by a plain loop over the elements,
// so the ratio is what the list, its groups and lanes add on top:
//  - change check: every element's own commitChanges;
//  - select all and its second press: every element's selected and main flags written;
//  - export: every element's pattern rendered (getExportData renders it and adds the timing).
// Figures are medians of rounds that alternate reference and subject, each round repeated
// until it lasts long enough to measure.
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "MixedShow.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "model/ElementData.h"
#include "model/TrackList.h"

namespace {

using bench::kGroups;
constexpr int kSamples = 9;

void print(const char* what, const char* reference, const bench::Comparison& c, int repetitions) {
    std::printf("%-34s %10.3f ms   %-34s %10.3f ms   ratio %6.2f  (median of %d rounds x %d)\n", what,
                c.subject * 1e3, reference, c.reference * 1e3, c.ratio(), c.samples, repetitions);
}

} // namespace

int main() {
    // getExportData logs a line per element; the figures are about the work, not the log.
    const bench::QuietLog quiet;

    gm::Rectf tracksArea{0.0f, 0.0f, 1200.0f, 0.0f};
    gm::Rectf timelineView{0.0f, 0.0f, 1200.0f, 800.0f};
    gm::TrackList list;
    list.setup(&tracksArea, &timelineView);

    const double buildSeconds = bench::seconds([&] { bench::buildMixedShow(list); });
    const size_t lanes = list.getTrackCount();
    const size_t elements = list.getElementCount();
    std::printf("show: %d groups, %zu lanes, %zu elements, %d s long (built in %.3f s)\n", kGroups, lanes, elements,
                bench::kElementsPerLane * (bench::kElementMs + bench::kGapMs) / 1000, buildSeconds);
    list.checkChanges();
    const std::vector<gm::AbstractElementRef> all = list.getElements(true);

    long long sink = 0;
    auto commitEveryElement = [&] {
        for (const gm::AbstractElementRef& element : all)
            sink += element->commitChanges() ? 1 : 0;
    };
    auto checkChanges = [&] { sink += list.checkChanges() ? 1 : 0; };

    int reps = bench::repetitionsFor(commitEveryElement);
    print("checkChanges, nothing changed", "elements' commitChanges", bench::compare(kSamples, reps, commitEveryElement,
                                                                                      checkChanges),
          reps);

    // Every element moved by a millisecond (untimed) before each timed check, so that each
    // check commits everything.
    int shift = 1;
    auto moveAll = [&] {
        shift = -shift;
        for (const gm::AbstractElementRef& element : all)
            element->setTimes(element->getStartTime() + shift, element->getEndTime() + shift);
    };
    auto afterMove = [&](auto& work) {
        return [&] {
            double total = 0.0;
            for (int i = 0; i < reps; ++i) {
                moveAll();
                total += bench::seconds(work);
            }
            return total / reps;
        };
    };
    print("checkChanges, every element moved", "elements' commitChanges",
          bench::compareMeasured(kSamples, afterMove(commitEveryElement), afterMove(checkChanges)), reps);

    // A pair of presses: select all, then the second press deselects.
    auto flagEveryElement = [&] {
        for (const gm::AbstractElementRef& element : all) {
            element->setSelected(true);
            element->setMain(false);
        }
        for (const gm::AbstractElementRef& element : all) {
            element->setSelected(false);
            element->setMain(false);
        }
    };
    auto pressTwice = [&] {
        for (int press = 0; press < 2; ++press) {
            gm::postEvent(gm::EventCode::selectAll);
            list.update();
        }
    };
    pressTwice();
    if (list.hasSelectedElements()) std::printf("(select all did not toggle back)\n");
    reps = bench::repetitionsFor(flagEveryElement);
    print("select all + second press", "flags written per element", bench::compare(kSamples, reps, flagEveryElement,
                                                                                    pressTwice),
          reps);

    // Export: every element of every lane for the lane's own segment, as the generators do on
    // their worker (no OpenGL). Two groups of the show, to keep the rounds short.
    std::vector<std::pair<gm::AbstractElementRef, gm::DeviceSegment>> exported;
    for (const gm::TrackRef& track : list.getTracks(true))
        if (exported.size() < 4u * bench::kElementsPerLane)
            for (const gm::AbstractElementRef& element : track->getElements())
                exported.emplace_back(element, track->getDeviceSegment());
    size_t columns = 0, exportedColumns = 0;
    auto render = [&] {
        columns = 0;
        for (const auto& [element, segment] : exported)
            columns += size_t(element->renderPattern(segment).getWidth());
    };
    auto exportData = [&] {
        exportedColumns = 0;
        for (const auto& [element, segment] : exported) {
            gm::ElementDataRef data = element->getExportData(segment);
            if (data) exportedColumns += size_t(data->surface.getWidth());
        }
    };
    reps = 1;
    char what[64];
    std::snprintf(what, sizeof what, "getExportData, %zu elements", exported.size());
    print(what, "renderPattern of each", bench::compare(5, reps, render, exportData), reps);
    std::printf("(columns %zu rendered, %zu exported; checksum %lld)\n", columns, exportedColumns, sink);
    return 0;
}
