/*
 * Tracks the element edge under the pointer and turns a press on it into a new crossfade. Pointer
 * moves record the edge's time and lane and switch the manager on if Shift is down; the press then
 * passes a zero-length crossfade to the placement. From there until the release the placing flag
 * keeps drags and key changes from switching the manager off.
 */
#include "timeline/ElementDragCrossfade.h"

#include <algorithm>
#include <cmath>

#include "core/Cursor.h"
#include "core/Globals.h"
#include "core/TimeUtils.h"
#include "effects/CrossfadeElement.h"
#include "model/TrackHandle.h"
#include "timeline/ElementListUtils.h"
#include "timeline/ElementPlacement.h"

namespace gm {

namespace {
constexpr unsigned shiftBit = 8;
// Reach in pixels to each side of an edge.
constexpr float grip = 7.0f;
constexpr int keyRightShift = 303;
constexpr int keyLeftShift = 304;
} // namespace

ElementDragCrossfade::ElementDragCrossfade(const std::shared_ptr<TrackList>& trackList,
                                           std::shared_ptr<ElementPlacement> placement)
    : TrackEventManager(trackList), placement(std::move(placement)) {}

void ElementDragCrossfade::setActive(bool on) {
    // The cursor is saved only on the change from off to on. Repeated calls while active would
    // otherwise save the crossfade cursor itself and never bring the former one back.
    if (on && !active) {
        savedCursor = Cursor::getKind();
        Cursor::setKind(cursorDragCrossfade);
    } else if (!on && active) {
        Cursor::setKind(savedCursor);
    }
    active = on;
}

void ElementDragCrossfade::mouseMove(MouseEvent& e) {
    if (e.isHandled()) {
        setActive(false);
        return;
    }
    if (findCrossfadeEdge(e)) {
        setActive(true);
        e.setHandled();
    } else {
        setActive(false);
    }
}

int ElementDragCrossfade::edgeTimeAt(const AbstractElement& element, const TrackRef& lane, const glm::vec2& pos) const {
    // Elements narrower than 20 pixels offer no edge. At 20 pixels the two grips of 7 still leave
    // 6 between them, so start and end stay distinct.
    if (element.getDuration() < utils::pixelsToMs(20.0f)) return -1;
    const Rectf r = element.getRect(lane->getRect(), lane->getLeft());
    if (r.y1 <= pos.y && pos.y <= r.y2) {
        if (r.x1 - grip <= pos.x && pos.x <= r.x1 + grip) return element.getStartTime();
        if (r.x2 - grip <= pos.x && pos.x <= r.x2 + grip) return element.getEndTime();
    }
    return -1;
}

// Returns true only with Shift down, yet leaves edgeTime and edgeTrack set without it, so that
// keyDown can switch on later without another pointer move.
bool ElementDragCrossfade::findCrossfadeEdge(const MouseEvent& e) {
    const glm::vec2 pos(e.getPos());
    const Rectf* view = trackList->getTimelineView();
    edgeTime = -1;
    for (const TrackGroupRef& group : trackList->getGroups(false)) {
        // First-generation ZO devices play no crossfades; the groups after one still may.
        if (group->getDeviceConfig().isZo1()) continue;
        const Rectf* handleRect = group->getHandle() ? &group->getHandle()->getRect() : nullptr;
        for (const TrackRef& lane : group->getTracks()) {
            Rectf r = lane->getRect();
            // Lanes are clipped to the visible timeline, so parts scrolled out of view offer no
            // edge.
            if (view) {
                r.x1 = std::max(r.x1, view->x1);
                r.y1 = std::max(r.y1, view->y1);
                r.x2 = std::min(r.x2, view->x2);
                r.y2 = std::min(r.y2, view->y2);
            }
            if (!r.contains(pos) || (handleRect && handleRect->contains(pos))) continue;
            // Only the elements within the grip of the pointer can offer an edge.
            const std::vector<AbstractElementRef>& elements = lane->getElements();
            // With the lane's left at 100 and a zoom of 0.5, a pointer at x 350 gives time 500.
            // The margin is the grip in milliseconds plus one to absorb rounding.
            const int t = int(std::floor((pos.x - lane->getLeft()) / timelineZoom));
            const int margin = utils::pixelsToMs(grip) + 1;
            const auto span = utils::elementsInSpan(elements, t - margin, t + margin);
            for (size_t i = span.first; i < span.second; ++i) {
                edgeTime = edgeTimeAt(*elements[i], lane, pos);
                // Zero is a valid edge, that of an element starting at time 0; only negative means
                // none.
                if (edgeTime >= 0) {
                    edgeTrack = lane;
                    return (e.getModifiers() & shiftBit) != 0;
                }
            }
        }
    }
    edgeTime = -1;
    return false;
}

void ElementDragCrossfade::mouseDown(MouseEvent& e) {
    if (e.isHandled() || !e.isLeft()) return;
    if (!isActive()) {
        // Forgetting the edge stops a Shift pressed during this drag from switching the manager
        // on.
        edgeTime = -1;
        return;
    }
    auto crossfade = std::make_shared<CrossfadeElement>();
    placing = true;
    // Start and end both lie on the edge.
    crossfade->setTimes(edgeTime, edgeTime);
    placement->addElement(crossfade, {edgeTrack}, false);
    e.setHandled();
}

void ElementDragCrossfade::mouseDrag(MouseEvent&) {
    if (!placing && isActive()) {
        edgeTime = -1;
        setActive(false);
    }
}

void ElementDragCrossfade::mouseUp(MouseEvent& e) {
    placing = false;
    if (isActive()) {
        setActive(false);
        e.setHandled();
    }
}

void ElementDragCrossfade::keyDown(KeyEvent& e) {
    TrackEventManager::keyDown(e);
    // Relies on the edge found by the last pointer move.
    if (!placing && !e.isHandled() && !isActive() && (e.getModifiers() & shiftBit) && edgeTime >= 0) setActive(true);
}

void ElementDragCrossfade::keyUp(KeyEvent& e) {
    // Once the crossfade is being placed, Shift may be let go without ending the gesture.
    if (!e.isHandled() && !placing && isActive() && (e.getCode() == keyRightShift || e.getCode() == keyLeftShift))
        setActive(false);
}

bool ElementDragCrossfade::cancel() {
    if (isActive() && placement->isActive()) {
        setActive(false);
        placement->cancel();
        return true;
    }
    return false;
}

} // namespace gm
