#pragma once
// The one rule by which an element enters a lane's time-ordered list. Every insertion into a
// lane (Track::addElement) goes through it, so a lane's list stays ordered by start time,
// every element with start < end, none before 0 and no two overlapping (touching is fine).
#include <cstddef>
#include <utility>
#include <vector>

#include "model/AbstractElement.h"
#include "model/DeviceSegment.h"

namespace gm {
namespace utils {

// Normalises the element's times, marks it selected, removes what it covers, trims what it
// overlaps and splits an element that contains it, then inserts it in order. A zero-length
// element, or one ending at or before 0, is not inserted; one starting before 0 starts at 0.
// With raiseEndMark the end mark moves to the element's end when that is later.
// Trimming goes through the element setters with the lane's segment, so size-locked
// elements keep their repeat count.
void placeElement(AbstractElementRef element, std::vector<AbstractElementRef>& elements,
                  const DeviceSegment& segment, bool raiseEndMark);

// The index range [first, last) of a lane's time-ordered elements that end at or after startMs
// and start at or before endMs, found by binary search, so that the cost of culling follows
// the elements in the span and not the length of the lane. Both bounds count as inside.
std::pair<size_t, size_t> elementsInSpan(const std::vector<AbstractElementRef>& elements, int startMs, int endMs);

} // namespace utils
} // namespace gm
