/*
 * Keeps two linked positions: the scroll offset, which lives in the caller's vector, and the
 * thumb's position along the track. The ratio of thumbTravel to the maximum scroll converts one
 * into the other. layout() derives the rectangles from the view, input either moves the thumb
 * directly or sets a target, and update() eases the offset toward that target. setup() has to come
 * first, because the other steps read the content, view and scroll through its pointers.
 */
#include "ui/ScrollBar.h"

#include <algorithm>
#include <cmath>

#include "core/Draw.h"
#include "core/Globals.h"

namespace gm {

namespace {

// All four edges count as inside, so a point on the border between an end button and the track
// hits the button, which mouseDown() tests first.
bool inside(const Rectf& r, const MouseEvent& e) {
    const float x = float(e.getX()), y = float(e.getY());
    return r.x1 <= x && x <= r.x2 && r.y1 <= y && y <= r.y2;
}

Rectf movedTo(const Rectf& r, float x, float y) { return Rectf(x, y, x + r.getWidth(), y + r.getHeight()); }

} // namespace

// Only the pointers are kept, so the rectangles and the scroll vector must outlive the bar. Later
// changes to them reach the bar's own rectangles at the next layout().
void ScrollBar::setup(Rectf* contentRect, Rectf* viewRect, glm::vec2* scroll) {
    this->contentRect = contentRect;
    this->viewRect = viewRect;
    this->scroll = scroll;
    layout();
}

// The current colours fall back to normal until the next pointer event. A new thickness reaches
// the rectangles only at the next layout().
void ScrollBar::setFormat(const Format& format) {
    thickness = format.thickness;
    colors = format;
    backButtonColor = forwardButtonColor = thumbColor = colors.normalColor;
}

// Assigning a fresh ScrollBar resets every member, thumb and animation state included, so the axis
// and the three pointers are saved first and put back afterwards.
void ScrollBar::resetFormat() {
    const bool axis = vertical;
    Rectf* c = contentRect;
    Rectf* v = viewRect;
    glm::vec2* s = scroll;
    *this = ScrollBar();
    vertical = axis;
    contentRect = c;
    viewRect = v;
    scroll = s;
}

float ScrollBar::getContentLength() const {
    return vertical ? contentRect->getHeight() : contentRect->getWidth();
}

float ScrollBar::getViewLength() const {
    return vertical ? viewRect->getHeight() : viewRect->getWidth();
}

float ScrollBar::getScroll() const { return axisOf(*scroll); }

void ScrollBar::setScrollRaw(float value) { (vertical ? scroll->y : scroll->x) = value; }

void ScrollBar::addScroll(float value) { (vertical ? scroll->y : scroll->x) += value; }

// Jumps without easing and cancels a running animation. With a maximum of 300 and a thumb travel
// of 150, setScroll(400) stores 300 and puts the thumb at 150. The outer max wins, so a negative
// maximum gives 0.
void ScrollBar::setScroll(float value) {
    const float m = maxScroll();
    setScrollRaw(std::max(0.0f, std::min(value, m)));
    thumbPosition = m != 0.0f ? getScroll() * thumbTravel / m : 0.0f;
    updateThumbRect();
    animating = false;
}

// Only records the target; the offset moves in update(). The value is not clamped here, so callers
// clamp it and update() checks it again.
void ScrollBar::animateTo(float value) {
    animating = true;
    target = value;
}

void ScrollBar::scrollBackward(float distance) {
    animateTo(std::min(maxScroll(), std::max(0.0f, getScroll() - distance)));
}

void ScrollBar::scrollForward(float distance) {
    animateTo(std::min(maxScroll(), std::max(0.0f, getScroll() + distance)));
}

void ScrollBar::stepForward() { scrollForward(step); }

void ScrollBar::scrollTo(float value) { animateTo(std::min(maxScroll(), std::max(0.0f, value))); }

void ScrollBar::wheelScroll(MouseEvent& e) {
    // From where the easing is heading: a slow frame hands on a turn before the one before has
    // settled, and counting from the eased offset would lose part of that turn.
    const float from = animating ? target : getScroll();
    // A positive increment scrolls back. With a step of 30, an offset of 40 easing toward 100 and
    // an increment of -1, the new target is 130 and not 70, if the maximum allows it.
    animateTo(std::min(maxScroll(), std::max(0.0f, from - wheelStep * e.getWheelIncrement())));
}

// Alt or Cmd refuses the wheel in every case. Otherwise a turn without Shift needs plainWheel, and
// one with Shift needs shiftWheel.
bool ScrollBar::acceptsWheel(const MouseEvent& e) const {
    const bool shift = e.isShiftDown(), altOrCmd = e.isAltDown() || e.isCmdDown();
    if (plainWheel && !shift) return !altOrCmd;
    return shift && shiftWheel && !altOrCmd;
}

// The delta is in track points: with a travel of 150 and a maximum scroll of 300, moving the thumb
// by 10 scrolls by 20. A thumb already at its end returns early and leaves the offset alone.
void ScrollBar::moveThumb(float delta) {
    const float next = std::max(0.0f, std::min(thumbTravel, thumbPosition + delta));
    if (next == thumbPosition) return;
    thumbPosition = next;
    updateThumbRect();
    setScrollRaw(thumbTravel != 0.0f ? thumbPosition * maxScroll() / thumbTravel : 0.0f);
}

float ScrollBar::scrollToThumb(float offset) const { return offset * thumbTravel / maxScroll(); }

float ScrollBar::thumbPositionToScroll(float position) const { return maxScroll() * position / thumbTravel; }

void ScrollBar::thumbToScroll(float position) { setScrollRaw(thumbPositionToScroll(position)); }

// The bar lies just outside the view, along its right or bottom edge, with a square button at each
// end. A view 200 high with a thickness of 10 leaves a track of 180.
void ScrollBar::layout() {
    if (!shown && !reserved) return;
    const float t = thickness;
    const Rectf& v = *viewRect;
    const Rectf button(0.0f, 0.0f, t, t);
    if (vertical) {
        trackLength = v.getHeight() - 2.0f * t;
        barRect = Rectf(v.x2, v.y1, v.x2 + t, v.y2);
        backButtonRect = movedTo(button, v.x2, v.y1);
        forwardButtonRect = movedTo(button, v.x2, v.y2 - t);
    } else {
        trackLength = v.getWidth() - 2.0f * t;
        barRect = Rectf(v.x1, v.y2, v.x2, v.y2 + t);
        backButtonRect = movedTo(button, v.x1, v.y2);
        forwardButtonRect = movedTo(button, v.x2 - t, v.y2);
    }
    const float across = vertical ? v.getWidth() : v.getHeight();
    // The view must have room for both buttons and a thumb of the same length, so a thickness of
    // 10 needs at least 30. This only switches shown off; a view that grows again does not switch
    // it back on here.
    if (across < 1.0f || 3.0f * t > getViewLength()) shown = false;
    if (shown) {
        updateThumb();
        updateThumbRect();
    }
}

void ScrollBar::updateThumb() {
    const float t = thickness, c = getContentLength(), v = getViewLength();
    // The thumb takes the same share of the track as the view takes of the content: view 200,
    // content 400 and track 180 give 90. With a thickness of 10, a track of 10 gives 6, and at 20
    // the short-track formula reaches 10, where the ordinary minimum takes over.
    float length = v * trackLength / c;
    // Very short tracks shrink the thumb toward 2 points rather than filling the track.
    if (trackLength < 2.0f * t)
        length = (t - 2.0f) * trackLength / (2.0f * t) + 2.0f;
    else if (length < t)
        length = t;
    thumbLength = length;
    thumbTravel = trackLength - thumbLength;
    const float m = c - v;
    thumbPosition = m != 0.0f ? getScroll() * thumbTravel / m : 0.0f;
    // Content that shrank can leave the offset past its end. With view 200, track 180, offset 50
    // and content now 240, the travel is 30 and the position 37.5, so the thumb stops at 30 and
    // the offset becomes 40.
    if (thumbPosition > thumbTravel) {
        thumbPosition = thumbTravel;
        setScrollRaw(m);
    }
    if (thumbPosition < 0.0f) {
        thumbPosition = 0.0f;
        setScrollRaw(0.0f);
    }
}

// The thumb is placed from the far edge of the back button, so backButtonRect and thumbLength must
// be up to date before this runs.
void ScrollBar::updateThumbRect() {
    if (vertical)
        thumbRect = Rectf(0.0f, 0.0f, thickness, thumbLength);
    else
        thumbRect = Rectf(0.0f, 0.0f, thumbLength, thickness);
    if (vertical)
        thumbRect = movedTo(thumbRect, backButtonRect.x1, backButtonRect.y2 + thumbPosition);
    else
        thumbRect = movedTo(thumbRect, backButtonRect.x2 + thumbPosition, backButtonRect.y1);
}

void ScrollBar::update() {
    if (!shown || !animating) return;
    const float m = maxScroll();
    // The content may have shrunk since the target was set, so the target is limited again, and
    // the offset is pulled in only if it lies outside itself.
    if (target > m) {
        target = m;
        if (getScroll() > m) setScrollRaw(m);
    }
    if (target < 0.0f) {
        target = 0.0f;
        if (getScroll() < 0.0f) setScrollRaw(0.0f);
    }
    const float d = target - getScroll();
    // Each call covers 40% of the remaining distance, whatever time has passed: from 0 to 100 the
    // offset goes 40, 64, 78.4.
    setScrollRaw(getScroll() + 0.4f * d);
    // The fraction alone would never arrive, so the last stretch below one point snaps to the
    // target and ends the animation.
    if (std::fabs(d) < 1.0f) {
        setScrollRaw(target);
        animating = false;
        // A held end button keeps stepping, one step after the previous one settled.
        if (backHeld) animateTo(std::min(m, std::max(0.0f, getScroll() - step)));
        if (forwardHeld) animateTo(std::min(m, std::max(0.0f, getScroll() + step)));
    }
    thumbPosition = m != 0.0f ? getScroll() * thumbTravel / m : 0.0f;
    updateThumbRect();
}

void ScrollBar::draw() {
    // A reserved bar that is not shown still draws its track and buttons, just without a thumb.
    if (!shown && !reserved) return;
    Draw::rect(barRect, ColorA(colors.trackColor, 1.0f));
    auto shrunk = [](const Rectf& r) { return Rectf(r.x1 + 2.0f, r.y1 + 2.0f, r.x2 - 2.0f, r.y2 - 2.0f); };
    Draw::rect(shrunk(backButtonRect), ColorA(backButtonColor, 1.0f));
    Draw::rect(shrunk(forwardButtonRect), ColorA(forwardButtonColor, 1.0f));
    if (shown) {
        // The copy is narrowed across the bar only, so the thumb keeps its full length and
        // thumbRect its full area for hit tests.
        Rectf thumb = thumbRect;
        if (vertical) {
            thumb.x1 += 2.0f;
            thumb.x2 -= 2.0f;
        } else {
            thumb.y1 += 2.0f;
            thumb.y2 -= 2.0f;
        }
        Draw::rect(thumb, ColorA(thumbColor, 1.0f));
    }
}

void ScrollBar::updateHover(const glm::vec2& p) {
    auto colourFor = [&](const Rectf& r) { return r.contains(p) ? colors.hoverColor : colors.normalColor; };
    backButtonColor = colourFor(backButtonRect);
    forwardButtonColor = colourFor(forwardButtonRect);
    thumbColor = colourFor(thumbRect);
}

void ScrollBar::mouseMove(MouseEvent& e) {
    if (e.isHandled() || !shown) return;
    updateHover(glm::vec2(e.getPos()));
}

void ScrollBar::mouseDown(MouseEvent& e) {
    // Over a splitter the press belongs to the splitter's drag.
    if (e.isHandled() || !shown || !inside(barRect, e) || isResizeCursorActive()) return;
    if (inside(backButtonRect, e)) {
        backButtonColor = colors.pressedColor;
        animateTo(std::min(maxScroll(), std::max(0.0f, getScroll() - step)));
        backHeld = true;
    } else if (inside(forwardButtonRect, e)) {
        forwardButtonColor = colors.pressedColor;
        stepForward();
        forwardHeld = true;
    } else if (inside(thumbRect, e)) {
        thumbColor = colors.pressedColor;
        // The drag is measured from here, so the thumb keeps its place under the pointer instead
        // of jumping to it.
        dragPoint = glm::vec2(e.getPos());
        dragging = true;
    } else {
        // A press on the bare track centres the thumb on the pointer: at 100 along the track, a
        // thumb of length 40 at 20 moves by 60 and then spans 80 to 120. It does not start a drag.
        const float along = vertical ? float(e.getY()) - backButtonRect.y2 : float(e.getX()) - backButtonRect.x2;
        moveThumb(along - (thumbPosition + thumbLength / 2.0f));
    }
}

void ScrollBar::mouseDrag(MouseEvent& e) {
    if (e.isHandled() || !shown || !dragging || isResizeCursorActive()) return;
    const glm::vec2 p(e.getPos());
    moveThumb(vertical ? p.y - dragPoint.y : p.x - dragPoint.x);
    // The reference point advances even when the thumb is stopped at an end, so the thumb moves
    // back as soon as the pointer reverses. The pointer may leave the bar during a drag.
    dragPoint = p;
}

void ScrollBar::mouseUp(MouseEvent& e) {
    // Whether handled or not: a press must never stay held.
    dragging = false;
    if (shown) updateHover(glm::vec2(e.getPos()));
    backHeld = false;
    forwardHeld = false;
}

void ScrollBar::mouseWheel(MouseEvent& e) {
    if (e.isHandled() || !shown) return;
    // Over the bar itself the wheel works with any modifiers; acceptsWheel() filters only turns
    // over the view.
    if (inside(barRect, e) || (inside(*viewRect, e) && acceptsWheel(e))) wheelScroll(e);
}

} // namespace gm
