/*
 * Displays the position of the current mode within its group and asks for a redraw when that mode
 * changes. The owner's int is read through a pointer, and a private copy of its last value reveals
 * the change.
 */
#include "widgets/SelectorModeIndicator.h"

#include <string>

#include "core/Draw.h"
#include "widgets/SelectorButton.h"

namespace gm {

SelectorModeIndicator::SelectorModeIndicator(const glm::vec2& size, const glm::vec2& position,
                                             const glm::vec2* ownerPosition, const int& base, const int& mode)
    : SelectorRect(size, position, ownerPosition), mode(&mode), lastMode(mode), base(base) {}

void SelectorModeIndicator::update() {
    if (*mode == lastMode) return;
    lastMode = *mode;
    redraw = true;
}

// Counts from one: with base 8, mode 10 reads as "3".
std::string SelectorModeIndicator::getText() const { return std::to_string(*mode - base + 1); }

void SelectorModeIndicator::draw() {
    // Always the normal colour: the indicator has no states of its own.
    Draw::rect(getScreenRect(), ColorA(currentColor, 1.0f));
    const std::string text = getText();
    Draw::text(text, SelectorButton::centredLabel(localRect, text) + *ownerPosition, {1.0f, 1.0f, 1.0f, 1.0f}, 13.0f);
}

} // namespace gm
