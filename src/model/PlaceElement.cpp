#include "model/PlaceElement.h"

#include <algorithm>
#include <climits>

#include "core/Globals.h"
#include "platform/Log.h"

namespace gm {
namespace utils {

namespace {

// The first index from which on every element ends after the time (an ordered lane's ends are
// ordered too).
size_t firstEndingAfter(const std::vector<AbstractElementRef>& elements, int timeMs) {
    size_t lo = 0, hi = elements.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (elements[mid]->getEndTime() > timeMs)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// The first index whose element starts after the time.
size_t firstStartingAfter(const std::vector<AbstractElementRef>& elements, int timeMs) {
    size_t lo = 0, hi = elements.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (elements[mid]->getStartTime() > timeMs)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Removes, trims or splits the elements that [s, t) overlaps. The elements before the first
// one ending after s are out of reach, so the pass starts there.
void clearRange(int s, int t, std::vector<AbstractElementRef>& elements, const DeviceSegment& segment) {
    size_t i = firstEndingAfter(elements, s);
    while (i < elements.size()) {
        const AbstractElementRef p = elements[i];
        const int ps = p->getStartTime();
        const int pe = p->getEndTime();
        // The list is ordered: nothing from here on reaches into the range.
        if (i > 0 && t <= ps) break;

        if (s <= ps && t >= pe) {
            elements.erase(elements.begin() + long(i));
            continue;
        }
        if (s > ps && t < pe) {
            // The new element lands inside p: p keeps the part before, a copy the part after.
            AbstractElementRef rest = p->clone();
            p->setEndTime(s, segment);
            rest->setStartTime(t, segment);
            elements.insert(elements.begin() + long(i) + 1, rest);
            i += 2;
            continue;
        }
        if (s > ps && s < pe && t >= pe)
            p->setEndTime(s, segment);
        else if (s <= ps && ps < t && t < pe)
            p->setStartTime(t, segment);
        ++i;
    }
}

} // namespace

void placeElement(AbstractElementRef element, std::vector<AbstractElementRef>& elements,
                  const DeviceSegment& segment, bool raiseEndMark) {
    if (!element || element->getDuration() == 0) return;
    element->normalizeTimes();
    element->setSelected(true);
    if (element->getEndTime() <= 0) return;
    if (element->getStartTime() < 0) element->setTimes(0, element->getEndTime());

    const int s = element->getStartTime();
    const int t = element->getEndTime();
    if (raiseEndMark && t > endMark) endMark = t;

    if (elements.empty()) {
        elements.push_back(element);
        return;
    }
    if (t <= elements.front()->getStartTime()) {
        elements.insert(elements.begin(), element);
        return;
    }
    if (s >= elements.back()->getEndTime()) {
        elements.push_back(element);
        return;
    }

    clearRange(s, t, elements, segment);

    const int firstStart = elements.empty() ? INT_MAX : elements.front()->getStartTime();
    if (t <= firstStart) {
        elements.insert(elements.begin(), element);
        return;
    }
    // Everything before the first element ending after s stays before the new one.
    const size_t from = firstEndingAfter(elements, s);
    for (size_t i = from > 0 ? from - 1 : 0; i < elements.size(); ++i) {
        const int prevEnd = i == 0 ? 0 : elements[i - 1]->getEndTime();
        const int nextStart = i + 1 < elements.size() ? elements[i + 1]->getStartTime() : INT_MAX;
        if (s >= prevEnd && t <= nextStart) {
            elements.insert(elements.begin() + long(i) + 1, element);
            return;
        }
    }
    // Only a list that was out of order before the call gets here.
    LW_LOG_W("Element " << s << "-" << t << " not placed: the lane's elements are out of order");
}

std::pair<size_t, size_t> elementsInSpan(const std::vector<AbstractElementRef>& elements, int startMs, int endMs) {
    // Ends at or after startMs: the first index whose end exceeds startMs - 1.
    const size_t first = startMs == INT_MIN ? 0 : firstEndingAfter(elements, startMs - 1);
    const size_t last = firstStartingAfter(elements, endMs);
    return {first, std::max(first, last)};
}

} // namespace utils
} // namespace gm
