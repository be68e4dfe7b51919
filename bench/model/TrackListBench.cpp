// A show of 16 groups x 2 lanes x 2,000 mixed effect elements: times the change check, the
// select-all toggle and the export of every lane for its device segment. Each figure stands
// beside a reference pass that does the least such work must do: one walk over every element.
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
#include "platform/Log.h"

namespace {

using bench::kGroups;
using bench::seconds;

// The least any pass over the show does: touch every element once.
long long walk(const gm::TrackList& list) {
    long long sum = 0;
    for (const gm::TrackRef& track : list.getTracks(true))
        for (const gm::AbstractElementRef& element : track->getElements())
            sum += element->getEndTime() - element->getStartTime();
    return sum;
}

} // namespace

int main() {
    // getExportData logs a line per element; the figures are about the work, not the log.
    platform::Log::setMinimumLevel(platform::LogLevel::Warning);

    gm::Rectf tracksArea{0.0f, 0.0f, 1200.0f, 0.0f};
    gm::Rectf timelineView{0.0f, 0.0f, 1200.0f, 800.0f};
    gm::TrackList list;
    list.setup(&tracksArea, &timelineView);

    const double buildSeconds = seconds([&] { bench::buildMixedShow(list); });
    const size_t lanes = list.getTrackCount();
    const size_t elements = list.getElementCount();
    std::printf("show: %d groups, %zu lanes, %zu elements, %d s long (built in %.3f s)\n", kGroups, lanes, elements,
                bench::kElementsPerLane * (bench::kElementMs + bench::kGapMs) / 1000, buildSeconds);

    long long sink = 0;
    const double walkSeconds = seconds([&] { sink += walk(list); });
    std::printf("reference walk over every element: %.6f s\n", walkSeconds);

    const double firstCheck = seconds([&] { sink += list.checkChanges() ? 1 : 0; });
    const double quietCheck = seconds([&] { sink += list.checkChanges() ? 1 : 0; });
    std::printf("checkChanges, first (commits everything): %.6f s  ratio to walk %.1f\n", firstCheck,
                firstCheck / walkSeconds);
    std::printf("checkChanges, nothing changed:            %.6f s  ratio to walk %.1f\n", quietCheck,
                quietCheck / walkSeconds);

    const double selectAll = seconds([&] {
        gm::postEvent(gm::EventCode::selectAll);
        list.update();
    });
    const double deselectAll = seconds([&] {
        gm::postEvent(gm::EventCode::selectAll);
        list.update();
    });
    std::printf("select all (%zu elements):   %.6f s  ratio to walk %.1f\n", elements, selectAll,
                selectAll / walkSeconds);
    std::printf("deselect all (second press): %.6f s  ratio to walk %.1f\n", deselectAll, deselectAll / walkSeconds);

    // Export: every element of every lane for the lane's own segment, as the generators do on
    // their worker (no OpenGL); the pattern render alone is the reference.
    size_t columns = 0;
    const double renderSeconds = seconds([&] {
        for (const gm::TrackRef& track : list.getTracks(true))
            for (const gm::AbstractElementRef& element : track->getElements())
                columns += size_t(element->renderPattern(track->getDeviceSegment()).getWidth());
    });
    size_t exportedColumns = 0;
    const double exportSeconds = seconds([&] {
        for (const gm::TrackRef& track : list.getTracks(true))
            for (const gm::AbstractElementRef& element : track->getElements()) {
                gm::ElementDataRef data = element->getExportData(track->getDeviceSegment());
                if (data) exportedColumns += size_t(data->surface.getWidth());
            }
    });
    std::printf("render patterns (reference): %.3f s, %zu columns\n", renderSeconds, columns);
    std::printf("getExportData of every lane:  %.3f s, %zu columns  ratio to render %.2f\n", exportSeconds,
                exportedColumns, exportSeconds / renderSeconds);
    std::printf("(checksum %lld)\n", sink);
    return 0;
}
