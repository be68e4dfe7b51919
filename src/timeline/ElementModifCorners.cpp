/*
 * Tracks whether the pointer rests on one of the two corner squares of a timeline element and, on
 * a press there, makes a new element and hands it to the placement. mouseMove runs hoverTest,
 * which stores the element, its lane, the corner, the corner's time and the edge colours; the
 * mouse and key handlers then work from that stored state. It is not cleared when the pointer
 * leaves, so isActive() has to be checked before it is used. hasHandles, cursorFor and
 * createElement each switch over the element type and have to agree.
 */
#include "timeline/ElementModifCorners.h"

#include <algorithm>

#include "core/Cursor.h"
#include "core/Globals.h"
#include "core/TimeUtils.h"
#include "effects/CrossfadeElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoSolidElement.h"
#include "model/TrackHandle.h"
#include "timeline/ElementListUtils.h"
#include "timeline/ElementPlacement.h"

namespace gm {

namespace {
constexpr unsigned shiftBit = 8;
constexpr float handleSize = 7.0f;
constexpr int flashDuty = 50;
constexpr int flashPeriod = 100;
} // namespace

ElementModifCorners::ElementModifCorners(const std::shared_ptr<TrackList>& trackList,
                                         std::shared_ptr<ElementPlacement> placement)
    : TrackEventManager(trackList), placement(std::move(placement)) {}

// Gradients and flashes have no conversion with Shift held, so they show no handles then;
// createElement returns null for the same cases. A type added here also needs its case in
// cursorFor and createElement.
bool ElementModifCorners::hasHandles(ElementType type, bool shift) {
    switch (type) {
    case imageElement:
    case gradientElement:
    case flashElement: return !shift;
    case solidElement:
    case dotsElement:
    case pulseElement: return true;
    default: return false;
    }
}

int ElementModifCorners::cursorFor(ElementType type, bool shift) {
    switch (type) {
    case imageElement: return cursorConvertCrossfade;
    case solidElement: return shift ? cursorConvertFlash : cursorConvertGradient;
    case gradientElement:
    case flashElement: return shift ? cursorSystem : cursorConvertSolid;
    case dotsElement:
    case pulseElement: return shift ? cursorConvertFlash : cursorConvertSolid;
    default: return cursorSystem;
    }
}

void ElementModifCorners::setActive(bool value) {
    // The cursor is put back just on the change from active to inactive. Doing it on each move
    // without a hit would overwrite a cursor set elsewhere.
    if (active && !value) Cursor::setKind(cursorSystem);
    active = value;
}

void ElementModifCorners::mouseMove(MouseEvent& e) {
    if (e.isHandled()) {
        setActive(false);
        return;
    }
    const bool hit = hoverTest(e);
    setActive(hit);
    if (hit) e.setHandled();
}

bool ElementModifCorners::hoverTest(const MouseEvent& e) {
    const glm::vec2 pos(e.getPos());
    const bool shift = (e.getModifiers() & shiftBit) != 0;
    const Rectf* view = trackList->getTimelineView();
    // Twenty pixels hold both 7-pixel handles with 6 to spare, so the two squares of one element
    // do not overlap. Shorter elements get none.
    const int minDuration = utils::pixelsToMs(20.0f);
    for (const TrackGroupRef& group : trackList->getGroups(false)) {
        const Rectf* header = group->getHandle() ? &group->getHandle()->getRect() : nullptr;
        for (const TrackRef& track : group->getTracks()) {
            Rectf r = track->getRect();
            // The lane is cut to the visible part of the timeline, so a handle scrolled out of
            // view does not react.
            if (view) {
                r.x1 = std::max(r.x1, view->x1);
                r.y1 = std::max(r.y1, view->y1);
                r.x2 = std::min(r.x2, view->x2);
                r.y2 = std::min(r.y2, view->y2);
            }
            if (!r.contains(pos) || (header && header->contains(pos))) continue;
            // Handles lie inside their element, so only elements under the pointer's time count.
            const std::vector<AbstractElementRef>& elements = track->getElements();
            const int t = int((pos.x - track->getLeft()) / timelineZoom);
            // t is cut to a whole millisecond, so the span is widened by one pixel plus 1 ms on
            // both sides; an element whose edge lies right at the pointer is still looked at.
            const int margin = utils::pixelsToMs(1.0f) + 1;
            const auto span = utils::elementsInSpan(elements, t - margin, t + margin);
            for (size_t i = span.first; i < span.second; ++i) {
                const AbstractElementRef& element = elements[i];
                if (!hasHandles(element->getType(), shift) || element->getDuration() < minDuration) continue;
                const Rectf er = element->getRect(track->getRect(), track->getLeft());
                const Rectf startHandle{er.x1, er.y1, er.x1 + handleSize, er.y1 + handleSize};
                const Rectf endHandle{er.x2 - handleSize, er.y1, er.x2, er.y1 + handleSize};
                if (startHandle.contains(pos)) corner = 0;
                else if (endHandle.contains(pos)) corner = 1;
                else continue;
                hovered = element;
                lane = track;
                if (corner == 0) {
                    cornerTime = element->getStartTime();
                    rightColor = element->getStartColor();
                    // Black stands in when no other element ends exactly at this corner; a gap of
                    // 1 ms already counts as no neighbour. For a red element right after a blue
                    // one, leftColor becomes blue and rightColor red.
                    leftColor = Color(0.0f, 0.0f, 0.0f);
                    for (const AbstractElementRef& other : elements)
                        if (other->getEndTime() == cornerTime && other != element) leftColor = other->getEndColor();
                } else {
                    cornerTime = element->getEndTime();
                    leftColor = element->getEndColor();
                    rightColor = Color(0.0f, 0.0f, 0.0f);
                    for (const AbstractElementRef& other : elements)
                        if (other->getStartTime() == cornerTime && other != element) rightColor = other->getStartColor();
                }
                Cursor::setKind(cursorFor(element->getType(), shift));
                return true;
            }
        }
    }
    return false;
}

AbstractElementRef ElementModifCorners::createElement(bool shift) const {
    if (!hovered) return nullptr;
    const Color edge = corner == 0 ? hovered->getStartColor() : hovered->getEndColor();
    const Color black(0.0f, 0.0f, 0.0f);
    switch (hovered->getType()) {
    case imageElement: return std::make_shared<CrossfadeElement>();
    case solidElement:
        if (shift) return std::make_shared<ZoFlashElement>(edge, black, flashDuty, flashPeriod);
        return std::make_shared<ZoGradientElement>(leftColor, rightColor);
    case gradientElement:
    case flashElement:
        if (shift) return nullptr;
        return std::make_shared<ZoSolidElement>(edge);
    case dotsElement:
    case pulseElement:
        if (shift) return std::make_shared<ZoFlashElement>(edge, black, flashDuty, flashPeriod);
        return std::make_shared<ZoSolidElement>(edge);
    default: return nullptr;
    }
}

void ElementModifCorners::mouseDown(MouseEvent& e) {
    if (e.isHandled() || !e.isLeft() || !isActive()) return;
    // The modifiers are read again at the press, so Shift counts as it is now, not as it was at
    // the last hover.
    if (AbstractElementRef element = createElement((e.getModifiers() & shiftBit) != 0)) {
        element->setTimes(cornerTime, cornerTime);
        placement->addElement(element, {lane}, false);
    }
    // The press is consumed even when nothing was created, so it does not also arm a drag in
    // ElementMouseMoving, which ignores handled presses.
    e.setHandled();
}

void ElementModifCorners::mouseUp(MouseEvent& e) {
    if (!isActive()) return;
    setActive(false);
    e.setHandled();
}

void ElementModifCorners::keyDown(KeyEvent& e) {
    TrackEventManager::keyDown(e);
    if (!isActive() || !hovered) return;
    // Shift changes what a click makes, so the cursor is refreshed without waiting for the mouse
    // to move.
    Cursor::setKind(cursorFor(hovered->getType(), (e.getModifiers() & shiftBit) != 0));
    e.setHandled();
}

void ElementModifCorners::keyUp(KeyEvent& e) {
    if (!isActive() || !hovered) return;
    Cursor::setKind(cursorFor(hovered->getType(), (e.getModifiers() & shiftBit) != 0));
    e.setHandled();
}

bool ElementModifCorners::cancel() {
    // A mere hover is not something to cancel: false is returned unless the placement is running
    // too.
    if (isActive() && placement->isActive()) {
        setActive(false);
        placement->cancel();
        return true;
    }
    return false;
}

} // namespace gm
