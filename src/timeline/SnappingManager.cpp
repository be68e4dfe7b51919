/*
 * Turns a mouse event into a corrected timeUnderMouse. snapMouseTime finds the running gesture and
 * expresses each edge it moves as an offset from the mouse time. The snapTo methods test that edge
 * against their targets, and a catch shifts timeUnderMouse in snapToTime. The outcome then goes
 * back to the gesture's manager or to the ruler's line colour, and the guides go out last.
 */
#include "timeline/SnappingManager.h"

#include <cmath>
#include <limits>
#include <utility>

#include "core/Actions.h"
#include "core/Globals.h"
#include "core/TimeUtils.h"
#include "timeline/ElementMouseMoving.h"
#include "timeline/TimeRuler.h"
#include "timeline/TimelineState.h"

namespace gm {

namespace {

bool isActiveManager(const TrackEventManagerRef& manager) { return manager && manager->isActive(); }

// Pixels between two times at the current zoom; each time is placed on its own, as it is drawn.
float pixelDistance(int a, int b) { return std::fabs(utils::msToPixels(a) - utils::msToPixels(b)); }

} // namespace

SnappingManager::SnappingManager(std::shared_ptr<TrackList> trackList, std::shared_ptr<ElementMouseMoving> mouseMoving,
                                 TrackEventManagerRef verticalResizing, TrackEventManagerRef fromLib,
                                 TrackEventManagerRef placement, TrackEventManagerRef resizing,
                                 std::shared_ptr<TimeRuler> timeRuler)
    : TrackEventManager(std::move(trackList)), mouseMoving(std::move(mouseMoving)),
      verticalResizing(std::move(verticalResizing)), fromLib(std::move(fromLib)), placement(std::move(placement)),
      resizing(std::move(resizing)), timeRuler(std::move(timeRuler)) {}

SnappingManager::~SnappingManager() = default;

void SnappingManager::setVerticalEdge(std::function<int()> edgeTime, std::function<void(bool)> setSnapped) {
    verticalEdgeTime = std::move(edgeTime);
    verticalEdgeSnapped = std::move(setSnapped);
}

void SnappingManager::mouseMove(MouseEvent&) { snapMouseTime(); }

void SnappingManager::mouseDrag(MouseEvent& e) {
    if (!e.isHandled()) snapMouseTime();
}

// t is the offset of the tested edge from the mouse. With the mouse at 1000 and t = -200 the edge
// is at 800; a target at 830 within reach moves the mouse time to 1030, which puts the edge on
// 830.
bool SnappingManager::snapToTime(int target, int t) {
    if (pixelDistance(target, t + timeUnderMouse) > catchDistance) return false;
    timeUnderMouse = target - t;
    return true;
}

bool SnappingManager::snapToMarks(int t) {
    // The ruler clears these switches while it drags the mark itself, otherwise the mark would
    // stick to its own position.
    if (snapToStartMark && snapToTime(startMark, t)) return true;
    if (snapToEndMark && snapToTime(endMark, t)) return true;
    return snapToTime(0, t);
}

bool SnappingManager::nearest(const std::vector<int>& candidates, int time, int& found) {
    // Whole pixels, so that candidates a fraction of a pixel apart count as equally near and the
    // earlier one stays. The best starts farther than any candidate can be: the first one is
    // always taken and an empty list finds nothing. Kept as float: far times at a high zoom lie
    // more pixels apart than an int holds.
    float best = std::numeric_limits<float>::infinity();
    bool any = false;
    for (int candidate : candidates) {
        // Distances of 4.7 and 4.2 pixels both become 4, so the candidate listed first stays.
        const float distance = std::trunc(pixelDistance(candidate, time));
        if (distance < best) {
            best = distance;
            found = candidate;
            any = true;
        }
    }
    return any;
}

bool SnappingManager::snapToMarkers(int t) {
    if (!markersVisible) return false;
    std::vector<int> times;
    times.reserve(markers.size());
    // Markers being dragged are not snappable, so they cannot catch on themselves.
    for (const Marker& marker : markers)
        if (marker.snappable) times.push_back(marker.time);
    int target = 0;
    // The catch distance is tested for the chosen marker alone, and an empty list stops before
    // target is used.
    return nearest(times, t + timeUnderMouse, target) && snapToTime(target, t);
}

std::vector<int> SnappingManager::elementEdgeCandidates() const {
    std::vector<int> candidates;
    const std::vector<AbstractElement*> visible = trackList->getVisibleElements();
    candidates.reserve(visible.size() * 2 + 2);
    for (const AbstractElement* element : visible) {
        candidates.push_back(element->getStartTime());
        candidates.push_back(element->getEndTime());
    }
    // These times come after the element edges, so an edge wins a tie with them.
    if (mouseMoving)
        for (int time : mouseMoving->getSnapTimes()) candidates.push_back(time);
    return candidates;
}

bool SnappingManager::snapToElements(int t) {
    int target = 0;
    return nearest(elementEdgeCandidates(), t + timeUnderMouse, target) && snapToTime(target, t);
}

// Stops at the first catch, because each catch rewrites timeUnderMouse and a further test would
// start from the moved time.
bool SnappingManager::snapTime(int t) {
    if (snapToCursor && snapToTime(timeCursor, t)) return true;
    if (snapToMarks(t)) return true;
    if (snapToMarkers(t)) return true;
    return snapToElements(t);
}

// Tries the start edge before the end edge within each kind of target. At most one of the two
// results is true, since the whole span shifts with the edge that caught.
std::pair<bool, bool> SnappingManager::snapMovedGroup() {
    const int startOffset = mouseMoving->getStartOffset();
    const int endOffset = mouseMoving->getEndOffset();
    // The switches of the ruler's own drags do not apply: nothing of the ruler moves here.
    auto toFixedTimes = [this](int t) {
        return snapToTime(timeCursor, t) || snapToTime(startMark, t) || snapToTime(endMark, t) || snapToTime(0, t);
    };
    if (toFixedTimes(startOffset)) return {true, false};
    if (toFixedTimes(endOffset)) return {false, true};
    if (snapToMarkers(startOffset)) return {true, false};
    if (snapToMarkers(endOffset)) return {false, true};
    if (snapToElements(startOffset)) return {true, false};
    if (snapToElements(endOffset)) return {false, true};
    return {false, false};
}

// Tests for an exact hit and leaves timeUnderMouse alone, so it can follow a snap without undoing
// it.
bool SnappingManager::isOnSnapTarget(int t) {
    std::vector<int> candidates = elementEdgeCandidates();
    // Hidden markers still count: an edge lying exactly on one coincides with it.
    for (const Marker& marker : markers)
        if (marker.snappable) candidates.push_back(marker.time);
    candidates.push_back(startMark);
    candidates.push_back(endMark);
    candidates.push_back(0);
    const int time = t + timeUnderMouse;
    int found = 0;
    return nearest(candidates, time, found) && found == time;
}

bool SnappingManager::editsOwnTime() const {
    return isActiveManager(fromLib) || isActiveManager(placement) || isActiveManager(resizing) ||
           (timeRuler && timeRuler->isDragging());
}

void SnappingManager::snapMouseTime() {
    std::vector<int> guides;
    if (mouseMoving && mouseMoving->isActive()) {
        auto [startSnapped, endSnapped] = snapMovedGroup();
        const int startOffset = mouseMoving->getStartOffset();
        const int endOffset = mouseMoving->getEndOffset();
        // The other edge has moved along and may coincide with a target of its own. If the start
        // of a span of 500 snaps to 1000 and a marker lies at 1500, both edges count as snapped
        // and both get a guide.
        if (startSnapped)
            endSnapped = isOnSnapTarget(endOffset);
        else if (endSnapped)
            startSnapped = isOnSnapTarget(startOffset);
        mouseMoving->setSnapped(startSnapped, endSnapped);
        if (startSnapped) guides.push_back(startOffset + timeUnderMouse);
        if (endSnapped) guides.push_back(endOffset + timeUnderMouse);
    } else if (isActiveManager(verticalResizing) && verticalEdgeTime) {
        // The edge time already contains the mouse time, so subtracting it leaves the offset: an
        // edge at 1200 with the mouse at 1150 gives 50.
        const bool snapped = snapTime(verticalEdgeTime() - timeUnderMouse);
        if (verticalEdgeSnapped) verticalEdgeSnapped(snapped);
        // Read again after the snap, because the edge follows the changed timeUnderMouse.
        if (snapped) guides.push_back(verticalEdgeTime());
    } else if (editsOwnTime()) {
        // Here the mouse time itself is what the gesture edits, so the offset is 0.
        const bool snapped = snapTime(0);
        snapGuideColorAction.invoke(snapped ? snappedColour : normalColour);
        if (snapped) guides.push_back(timeUnderMouse);
    } else {
        // With no gesture running the mouse time still sticks to the marks and to 0, without a
        // guide. This lets the ruler recognise a mark under the mouse by comparing times for
        // equality.
        snapToMarks(0);
        snapGuideColorAction.invoke(normalColour);
    }
    // Sent even when empty, so that the guides of the previous event disappear.
    snapGuidesAction.invoke(guides);
}

} // namespace gm
