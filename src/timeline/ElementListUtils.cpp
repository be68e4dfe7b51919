/*
 * Answers questions about lists of timeline elements and builds copies and pairings from them. The
 * overloads for several lanes apply the single-list version to each lane and merge the results,
 * and the duration and span functions build on those. getSnapBoundaries also depends on the global
 * marks and markers. The time functions and cloneElements dereference each element, so their lists
 * must not hold null, whereas getMainElement skips null entries.
 */
#include "timeline/ElementListUtils.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "core/Globals.h"
#include "effects/ImgElement.h"

namespace gm {
namespace utils {

// If several elements carry the flag, the first in list order wins.
AbstractElementRef getMainElement(const ElementList& elements) {
    for (const AbstractElementRef& element : elements)
        if (element && element->isMain()) return element;
    return {};
}

AbstractElementRef getMainElement(const std::vector<TrackElements>& lanes) {
    for (const TrackElements& lane : lanes)
        if (AbstractElementRef main = getMainElement(lane.elements)) return main;
    return {};
}

int getMainElementDuration(const std::vector<TrackElements>& lanes) {
    const AbstractElementRef main = getMainElement(lanes);
    return main ? main->getDuration() : 0;
}

std::pair<int, int> getElementsTimeRange(const ElementList& elements) {
    // These limits are neutral for min and max: the first element replaces both, and an empty lane
    // changes nothing in a merge. An empty lane and one holding 100-300 give (100, 300).
    std::pair<int, int> range{INT_MAX, INT_MIN};
    for (const AbstractElementRef& element : elements) {
        range.first = std::min(range.first, element->getStartTime());
        range.second = std::max(range.second, element->getEndTime());
    }
    return range;
}

std::pair<int, int> getElementsTimeRange(const std::vector<TrackElements>& lanes) {
    std::pair<int, int> range{INT_MAX, INT_MIN};
    for (const TrackElements& lane : lanes) {
        const std::pair<int, int> r = getElementsTimeRange(lane.elements);
        range.first = std::min(range.first, r.first);
        range.second = std::max(range.second, r.second);
    }
    return range;
}

int getElementsTimeSpan(const ElementList& elements) {
    // Without this return the neutral limits would be subtracted as if they were times.
    if (elements.empty()) return 0;
    const std::pair<int, int> range = getElementsTimeRange(elements);
    // The subtraction is done in long long because the difference of two ints can overflow. The
    // absolute value covers a reversed element: a lone one from 500 to 200 spans 300.
    return int(std::llabs(static_cast<long long>(range.second) - range.first));
}

std::vector<int> getSnapBoundaries(const ElementList& elements) {
    std::vector<int> times;
    times.reserve(2 + 2 * elements.size() + (markersVisible ? markers.size() : 0));
    times.push_back(startMark);
    times.push_back(endMark);
    for (const AbstractElementRef& element : elements) {
        times.push_back(element->getStartTime());
        times.push_back(element->getEndTime());
    }
    if (markersVisible)
        for (const Marker& marker : markers) times.push_back(marker.time);
    std::sort(times.begin(), times.end());
    // std::unique drops only adjacent repeats, so the sort has to come first. Marks 0 and 200 with
    // elements 0-100 and 100-200 give 0, 100, 200.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

ElementList cloneElements(const ElementList& elements) {
    ElementList copies;
    copies.reserve(elements.size());
    for (const AbstractElementRef& element : elements) copies.push_back(element->clone());
    return copies;
}

std::vector<TrackRef> getTracks(const std::vector<TrackElements>& lanes) {
    std::vector<TrackRef> tracks;
    tracks.reserve(lanes.size());
    // One entry per lane, with or without elements, so index i still refers to lanes[i].
    for (const TrackElements& lane : lanes) tracks.push_back(lane.track);
    return tracks;
}

std::set<int> getImageIds(const std::vector<TrackElements>& lanes) {
    // An image used by several elements is listed once; elements of other kinds are skipped by the
    // cast.
    std::set<int> ids;
    for (const TrackElements& lane : lanes)
        for (const AbstractElementRef& element : lane.elements)
            if (const auto* image = dynamic_cast<const ImgElement*>(element.get())) ids.insert(image->getImageId());
    return ids;
}

std::vector<ElementDevicePair> makeElementDevicePairs(const ElementList& elements, const std::vector<TrackRef>& tracks) {
    std::vector<ElementDevicePair> pairs;
    // Surplus entries of the longer list are ignored: three elements and two tracks give two
    // pairs.
    const size_t n = std::min(elements.size(), tracks.size());
    pairs.reserve(n);
    for (size_t i = 0; i < n; ++i) pairs.push_back(ElementDevicePair{elements[i], tracks[i]->getDeviceSegment()});
    return pairs;
}

} // namespace utils
} // namespace gm
