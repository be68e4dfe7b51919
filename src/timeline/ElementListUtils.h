#pragma once
// Free functions on lists of timeline elements: the main element and the time range of a
// list, the boundary times that keyboard moves stop at, deep copies, the pairing of elements
// with lane segments. The binary search for the elements of a lane meeting a time
// span (utils::elementsInSpan) and the insertion rule of a lane (utils::placeElement) are
// in model/PlaceElement.h.
// Nothing here changes the lists it is given.
#include <set>
#include <utility>
#include <vector>

#include "model/AbstractElement.h"
#include "model/ElementDevicePair.h"
#include "model/PlaceElement.h"
#include "model/Track.h"
#include "timeline/TrackElements.h"

namespace gm {
namespace utils {

using ElementList = std::vector<AbstractElementRef>;

AbstractElementRef getMainElement(const ElementList& elements);
AbstractElementRef getMainElement(const std::vector<TrackElements>& lanes);
// 0 when no element carries the main flag.
int getMainElementDuration(const std::vector<TrackElements>& lanes);
// (smallest start, largest end); (INT_MAX, INT_MIN) when there is no element.
std::pair<int, int> getElementsTimeRange(const ElementList& elements);
std::pair<int, int> getElementsTimeRange(const std::vector<TrackElements>& lanes);
// |largest end - smallest start|; 0 for an empty list.
int getElementsTimeSpan(const ElementList& elements);
// The start and end marks, every start and end of the list and, while markers are shown,
// every marker time: sorted, without repeats.
std::vector<int> getSnapBoundaries(const ElementList& elements);
ElementList cloneElements(const ElementList& elements);
std::vector<TrackRef> getTracks(const std::vector<TrackElements>& lanes);
std::set<int> getImageIds(const std::vector<TrackElements>& lanes);
// Element i with a copy of lane i's segment, for i below the shorter length.
std::vector<ElementDevicePair> makeElementDevicePairs(const ElementList& elements, const std::vector<TrackRef>& tracks);

} // namespace utils
} // namespace gm
