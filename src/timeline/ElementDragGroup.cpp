/*
 * Carries a dragged row of elements without changing them until the drop. setTarget records where
 * the row should be, ease moves the drawn values there frame by frame, and draw paints the
 * elements shifted by the time offset. Only apply writes new times. setTarget has to come before
 * the first ease, because targetY starts at 0 while y starts at the lane's top.
 */
#include "timeline/ElementDragGroup.h"

#include <cmath>
#include <utility>

#include "core/Draw.h"
#include "core/Globals.h"
#include "model/PlaceElement.h"

namespace gm {

namespace {

void easeValue(float& current, float target, float snapLimit) {
    // The gap is measured before the step: from 0 to 10 with a limit of 1 the value goes 4, 6.4,
    // 7.84, 8.704, 9.2224, then lands on 10.
    const float d = target - current;
    if (current != target) current += 0.4f * d;
    if (std::fabs(d) < snapLimit) current = target;
}

} // namespace

ElementDragGroup::ElementDragGroup(std::vector<AbstractElementRef> list, int grabTime, const DeviceSegment& segment,
                                   float laneTop, float pointerY, float laneHeight)
    : elements(std::move(list)), grabTime(grabTime), grabLaneY(laneTop), grabPointerY(pointerY), y(laneTop),
      sourceSegment(segment), targetSegment(segment), height(laneHeight), targetHeight(laneHeight),
      grabYOffset(int(laneTop - pointerY)) {
    if (!elements.empty()) {
        // Takes the span from the first and last element, so the list must come in time order.
        spanStart = elements.front()->getStartTime();
        spanEnd = elements.back()->getEndTime();
        empty = false;
    }
}

void ElementDragGroup::setTarget(int time, int newMode, float newY, float newHeight) {
    timeOffset = time - grabTime;
    targetY = newY;
    targetHeight = newHeight;
    targetAlpha = newMode == dragOnLane ? 1.0f : 0.7f;
    // A free row follows the pointer without lag; in the other modes y eases from where it was.
    if (newMode == dragFree) y = newY;
    mode = newMode;
}

void ElementDragGroup::setTargetSegment(const DeviceSegment& segment) { targetSegment = segment; }

void ElementDragGroup::ease() {
    easeValue(y, targetY, 1.0f);
    easeValue(height, targetHeight, 1.0f);
    easeValue(alpha, targetAlpha, 0.05f);
}

void ElementDragGroup::draw(float originX) {
    if (empty) return;
    const glm::vec2 origin(originX, y);
    // Opacity 1 gives 0, 0.85 gives 0.5 and 0.7 gives 1.
    const float grey = (alpha - 0.7f) / -0.3f + 1.0f;
    // The elements keep their lane's time order, so the visible ones are found by binary search:
    // a drag of a whole show draws what is on screen, not every element.
    const auto [first, last] = utils::elementsInSpan(elements, visibleStartTime - timeOffset, visibleEndTime - timeOffset);
    for (size_t i = first; i < last; ++i) {
        AbstractElement& element = *elements[i];
        if (mode != dragOnLane) {
            const Rectf r = element.getRectAt(origin, timeOffset, height);
            Draw::rect(Rectf(r.x1 + 5.0f, r.y1 + 6.0f, r.x2 + 5.0f, r.y2 + 6.0f), ColorA(0.0f, 0.0f, 0.0f, 0.33f));
        }
        element.drawAt(origin, timeOffset, element.isLockSizing() ? sourceSegment : targetSegment, height, alpha, grey);
    }
}

std::vector<AbstractElementRef> ElementDragGroup::apply(int time) {
    // Adds to the stored times, so a second call would shift again. Grabbed at 1000 and dropped at
    // 1500, an element from 200 to 400 moves to 700 to 900.
    const int d = time - grabTime;
    for (const AbstractElementRef& element : elements) {
        element->setTimes(element->getStartTime() + d, element->getEndTime() + d);
        element->onDeviceSegmentChanged(sourceSegment, targetSegment);
    }
    return elements;
}

} // namespace gm
