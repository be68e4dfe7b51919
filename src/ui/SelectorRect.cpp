/*
 * Turns a cell's state into a fill colour and a draw-once signal. The state changes through
 * updateHover() or setState(); updateColor() then picks the fill, and newRender() compares the
 * state with the last one it reported.
 */
#include "ui/SelectorRect.h"

namespace gm {

// The palette's grey 22, grey 44 and blue; the remembered colour is the cells' own.
const Color SelectorRect::stateColors[4] = {Color(0.22f, 0.22f, 0.22f), Color(0.44f, 0.44f, 0.44f),
                                            Color(0.0f, 0.4765f, 0.7968f), Color(0.29f, 0.29f, 0.29f)};

SelectorRect::SelectorRect(const glm::vec2& size, const glm::vec2& positionInOwner, const glm::vec2* ownerPosition)
    : localRect(positionInOwner, positionInOwner + size), ownerPosition(ownerPosition), currentColor(stateColors[0]) {}

Rectf SelectorRect::getScreenRect() const {
    const glm::vec2 p = *ownerPosition;
    return Rectf(localRect.x1 + p.x, localRect.y1 + p.y, localRect.x2 + p.x, localRect.y2 + p.y);
}

bool SelectorRect::contains(const platform::MouseEvent& e) const {
    const Rectf r = getScreenRect();
    const float x = float(e.getX()), y = float(e.getY());
    return x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
}

void SelectorRect::updateHover(const platform::MouseEvent& e) { state = contains(e) ? hovered : normal; }

void SelectorRect::updateColor() {
    // The state is a plain int, so anything outside 1 to 3 gets the normal colour instead of
    // indexing past the table.
    currentColor = state >= hovered && state <= remembered ? stateColors[state] : stateColors[normal];
}

// Reading consumes the signal: a state change and a pending request together count once, and a
// state that changed and came back between two calls is not reported as a change.
bool SelectorRect::newRender() {
    if (state != lastState) {
        lastState = state;
        redraw = false;
        return true;
    }
    if (redraw) {
        redraw = false;
        return true;
    }
    return false;
}

} // namespace gm
