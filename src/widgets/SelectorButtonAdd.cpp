/*
 * Steps an int by a fixed amount on each left press and draws a triangle for the direction. The
 * press reads the source, passes it through stepped(), writes the result to source and target and
 * then reports it. Dragging and releasing only change the hover state.
 */
#include "widgets/SelectorButtonAdd.h"

#include "core/Draw.h"
#include "ui/PictureCache.h"

namespace gm {

const Color SelectorButtonAdd::triangleNormal{0.29f, 0.29f, 0.29f};
const Color SelectorButtonAdd::triangleHovered{0.75f, 0.75f, 0.75f};
const Color SelectorButtonAdd::trianglePressed{1.0f, 1.0f, 1.0f};

SelectorButtonAdd::SelectorButtonAdd(const glm::vec2& size, const glm::vec2& position, const glm::vec2* ownerPosition,
                                     const int& step, const int& minimum, const int& maximum,
                                     std::function<void(int)> callback, int& target, const bool& wrap)
    : SelectorRect(size, position, ownerPosition), triangleColor(triangleNormal), callback(std::move(callback)),
      target(&target), source(&target), step(step), maximum(maximum), minimum(minimum), wrap(wrap) {
    // The triangle scales with the cell's height alone: a cell 24 by 16 gets one of 7 by 8, placed
    // at 8.5, 4 within the cell.
    const float h = localRect.getHeight();
    const glm::vec2 triangle(0.4375f * h, 0.5f * h);
    const glm::vec2 at = glm::vec2(localRect.x1, localRect.y1) + (size - triangle) * 0.5f;
    triangleRect = Rectf(at, at + triangle);
}

void SelectorButtonAdd::updateColor() {
    SelectorRect::updateColor();
    triangleColor = state == hovered ? triangleHovered : state == selected ? trianglePressed : triangleNormal;
}

void SelectorButtonAdd::draw() {
    updateColor();
    Draw::rect(getScreenRect(), ColorA(currentColor, 1.0f));
    const glm::vec2 p = *ownerPosition;
    // A copy in screen coordinates, so the mirroring below leaves triangleRect as it was.
    Rectf r(triangleRect.x1 + p.x, triangleRect.y1 + p.y, triangleRect.x2 + p.x, triangleRect.y2 + p.y);
    // One picture for both ways: increments mirror it.
    if (step > 0) std::swap(r.x1, r.x2);
    Draw::textureTinted(PictureCache::get("bTriangle.png"), r, ColorA(triangleColor, 1.0f));
}

void SelectorButtonAdd::mouseDrag(platform::MouseEvent& e) { state = contains(e) ? hovered : normal; }

void SelectorButtonAdd::mouseUp(platform::MouseEvent& e) { state = contains(e) ? hovered : normal; }

int SelectorButtonAdd::stepped(int value) const {
    int v = value + step;
    // Wrapping jumps to the opposite limit and drops the excess: with 0 to 5 and step 2, 4 becomes
    // 6 and then 0, not 1. Only the limit in the step's direction is tested.
    if (wrap) {
        if (step <= 0 && v < minimum) v = maximum;
        else if (step > 0 && v > maximum) v = minimum;
        return v;
    }
    // Clamping checks both limits: with 0 to 5 and step 2, 4 becomes 5.
    if (v > maximum) v = maximum;
    if (v < minimum) v = minimum;
    return v;
}

void SelectorButtonAdd::mouseDown(platform::MouseEvent& e) {
    if (!contains(e)) {
        state = normal;
        return;
    }
    if (!e.isLeft()) {
        state = hovered;
        return;
    }
    state = selected;
    // Both ints are written before the callback runs, so it already finds the new value in them.
    const int v = stepped(*source);
    *source = v;
    *target = v;
    callback(v);
}

} // namespace gm
