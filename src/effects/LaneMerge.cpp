#include "effects/LaneMerge.h"

#include <set>
#include <vector>

#include "core/Globals.h"
#include "effects/GroupLayerList.h"
#include "effects/GroupedElement.h"
#include "model/DeviceConfig.h"
#include "model/MergeGroupTracks.h"
#include "model/TrackGroup.h"

namespace gm {

TrackRef mergeLanes(const TrackGroup& group, const DeviceSegment& target, bool forExport) {
    const std::vector<TrackRef>& lanes = group.getTracks();
    if (lanes.empty()) return {};

    std::set<int> bounds{startMark, endMark};
    for (const TrackRef& lane : lanes) {
        for (const AbstractElementRef& e : lane->getElements()) {
            bounds.insert(e->getStartTime());
            bounds.insert(e->getEndTime());
        }
    }

    const DeviceHardware hardware = lanes.front()->getDeviceSegment().hardware;
    auto merged = std::make_shared<Track>();
    merged->setDeviceSegment(DeviceSegment(LedMap(), target.resolution, hardware));

    std::vector<DeviceSegment> laneSegments;
    for (const TrackRef& lane : lanes) laneSegments.push_back(lane->getDeviceSegment());
    const std::vector<int> shares = DeviceConfig::splitResolution(laneSegments, target.resolution);
    std::vector<DeviceSegment> layerSegments;
    for (int share : shares) layerSegments.emplace_back(LedMap(), share, hardware);

    if (forExport) {
        for (size_t i = 0; i < lanes.size(); ++i) lanes[i]->prepareExport(layerSegments[i]);
    }

    // Lanes are ordered and free of overlaps, so the element over a slice is the last one
    // starting before the slice's end, when it also ends after the slice's start; slices come
    // in time order, so each lane keeps a cursor instead of walking from its start.
    std::vector<size_t> startedBefore(lanes.size(), 0);
    for (auto it = bounds.begin(); it != bounds.end(); ++it) {
        const auto next = std::next(it);
        if (next == bounds.end()) break;
        const int a = *it;
        const int b = *next;
        GroupLayerList list;
        for (size_t i = 0; i < lanes.size(); ++i) {
            const std::vector<AbstractElementRef>& elements = lanes[i]->getElements();
            size_t& n = startedBefore[i];
            while (n < elements.size() && elements[n]->getStartTime() < b) ++n;
            AbstractElementRef found;
            if (n > 0 && elements[n - 1]->getEndTime() > a) found = elements[n - 1];
            list.add(layerSegments[i], found);
        }
        if (list.isEmpty()) continue;
        list.setTimeRange(a, b);
        for (const GroupedElementRef& element : GroupedElement::create(list, forExport))
            merged->addElement(element, false);
    }
    return merged;
}

void installLaneMerge() { setMergeGroupTracksFunction(&mergeLanes); }

} // namespace gm
