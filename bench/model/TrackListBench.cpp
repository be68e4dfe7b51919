// A show of 16 groups x 2 lanes x 2,000 mixed effect elements: times the change check, the
// select-all toggle and the export of every lane for its device segment. Each figure stands
// beside a reference pass that does the least such work must do: one walk over every element.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"
#include "model/ElementData.h"
#include "model/TrackList.h"
#include "platform/Log.h"

namespace {

constexpr int kGroups = 16;
constexpr int kElementsPerLane = 2000;
constexpr int kElementMs = 400;
constexpr int kGapMs = 100;
// ZO device with two segments ("Device AB").
constexpr gm::DeviceTypeId kDeviceType = 2;

template <typename F>
double seconds(F&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

gm::AbstractElementRef makeElement(int index) {
    switch (index % 6) {
    case 0: return gm::ZoSolidElement::getDefault()->clone();
    case 1: return gm::ZoGradientElement::getDefault()->clone();
    case 2: return gm::ZoFlashElement::getDefault()->clone();
    case 3: return gm::ZoRainbowElement::getDefault()->clone();
    case 4: return gm::ZoDotsElement::getDefault()->clone();
    default: return gm::ZoPulseElement::getDefault()->clone();
    }
}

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

    const double buildSeconds = seconds([&] {
        for (int g = 0; g < kGroups; ++g) {
            gm::TrackGroupRef group = list.addGroup(gm::DeviceConfig(kDeviceType), "group " + std::to_string(g));
            int lane = 0;
            for (const gm::TrackRef& track : group->getTracks()) {
                std::vector<gm::AbstractElementRef>& elements = track->getElements();
                elements.reserve(kElementsPerLane);
                for (int i = 0; i < kElementsPerLane; ++i) {
                    gm::AbstractElementRef element = makeElement(i + lane + g);
                    const int start = i * (kElementMs + kGapMs);
                    element->setTimes(start, start + kElementMs);
                    // Appended in order and apart, so the placement rule has nothing to cut.
                    elements.push_back(element);
                }
                track->setChanged();
                ++lane;
            }
        }
    });
    const size_t lanes = list.getTrackCount();
    const size_t elements = list.getElementCount();
    std::printf("show: %d groups, %zu lanes, %zu elements, %d s long (built in %.3f s)\n", kGroups, lanes, elements,
                kElementsPerLane * (kElementMs + kGapMs) / 1000, buildSeconds);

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
