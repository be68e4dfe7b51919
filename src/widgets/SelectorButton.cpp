/*
 * Runs one choice of a selector, with its state driven from two sides. The mouse handlers set
 * normal, hovered or selected from the pointer, and update() puts selected back while the target
 * holds this value. draw() turns the state into a colour.
 */
#include "widgets/SelectorButton.h"

#include "core/Draw.h"

namespace gm {

SelectorButton::SelectorButton(const glm::vec2& size, const glm::vec2& position, const glm::vec2* ownerPosition,
                               const int& value, const std::string& label, std::function<void(int)> callback,
                               int& target)
    : SelectorRect(size, position, ownerPosition), callback(std::move(callback)), target(&target), value(value),
      label(label) {
    // Measured once, relative to the owner; drawLabel() adds the owner's position, so the label
    // follows when the owner moves.
    if (!label.empty()) labelPosition = centredLabel(localRect, label);
}

glm::vec2 SelectorButton::centredLabel(const Rectf& rect, const std::string& text) {
    const glm::vec2 size = Draw::measureText(text, 13.0f);
    const glm::vec2 cell(rect.getWidth(), rect.getHeight());
    // Text of 20 by 14 in a 40 by 20 cell at the origin lands at 10, 15.
    return glm::vec2(rect.x1, rect.y1) + (cell - size) * 0.5f + glm::vec2(0.0f, 12.0f);
}

void SelectorButton::drawLabel() const {
    if (label.empty()) return;
    Draw::text(label, labelPosition + *ownerPosition, {1.0f, 1.0f, 1.0f, 1.0f}, 13.0f);
}

void SelectorButton::update() {
    // Never clears the state; the mouse handlers do that.
    if (*target == value) state = selected;
}

void SelectorButton::draw() {
    updateColor();
    Draw::rect(getScreenRect(), ColorA(currentColor, 1.0f));
    drawLabel();
}

void SelectorButton::mouseDrag(platform::MouseEvent& e) {
    if (!contains(e)) {
        state = normal;
    } else if (e.isLeftDown()) {
        state = selected;
        // Once the callback has stored the value, further moves with the button held do not run it
        // again.
        if (*target != value) runCallback();
    } else {
        state = hovered;
    }
}

void SelectorButton::mouseDown(platform::MouseEvent& e) {
    if (!contains(e)) {
        state = normal;
    } else if (e.isLeft()) {
        state = selected;
        runCallback();
    } else {
        state = hovered;
    }
}

void SelectorButton::runCallback() { callback(value); }

} // namespace gm
