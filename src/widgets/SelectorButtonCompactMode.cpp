/*
 * Lets one cell stand for a range of modes. update() copies the target into the remembered int
 * while it lies in the range, the bar shows that int's place, and a press hands it back to the
 * callback.
 */
#include "widgets/SelectorButtonCompactMode.h"

#include "core/Draw.h"

namespace gm {

// The base gets -1 as its value because a group has no single one; the overrides here go by the
// range instead.
SelectorButtonCompactMode::SelectorButtonCompactMode(const glm::vec2& size, const glm::vec2& position,
                                                     const glm::vec2* ownerPosition, const std::string& label,
                                                     const int& first, const int& last,
                                                     std::function<void(int)> callback, int& target, int& remembered)
    : SelectorButton(size, position, ownerPosition, -1, label, std::move(callback), target), first(first), last(last),
      remembered(&remembered) {}

void SelectorButtonCompactMode::update() {
    // A mode outside the group leaves the remembered one alone, so it survives a visit elsewhere.
    if (!inGroup(*target)) return;
    state = selected;
    if (*remembered != *target) *remembered = *target;
}

Rectf SelectorButtonCompactMode::getBarRect() const {
    const Rectf r = getScreenRect();
    // Each mode adds an eighth of the width: with first 10 and 12 remembered, a cell 80 wide gets
    // a bar of 30.
    return Rectf(r.x1, r.y1, r.x1 + r.getWidth() * 0.125f * float(*remembered - first + 1), r.y2);
}

void SelectorButtonCompactMode::draw() {
    updateColor();
    Draw::rect(getScreenRect(), ColorA(0.18f, 0.18f, 0.18f, 1.0f));
    Draw::rect(getBarRect(), ColorA(currentColor, 1.0f));
    drawLabel();
}

void SelectorButtonCompactMode::mouseDrag(platform::MouseEvent& e) {
    if (!contains(e)) {
        state = normal;
    } else if (e.isLeftDown()) {
        state = selected;
        // Any mode of the group counts as chosen, so dragging across does not call again.
        if (!inGroup(*target)) callback(*remembered);
    } else {
        state = hovered;
    }
}

void SelectorButtonCompactMode::mouseDown(platform::MouseEvent& e) {
    if (!contains(e)) {
        state = normal;
    } else if (e.isLeft()) {
        state = selected;
        callback(*remembered);
    } else {
        state = hovered;
    }
}

} // namespace gm
