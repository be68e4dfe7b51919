/*
 * Draws a button whose look depends on whether its value equals the caller's int, and leaves
 * clicks to Button.
 */
#include "widgets/PlayerButton.h"

#include "core/Draw.h"

namespace gm {

PlayerButton::PlayerButton(Rectf& parentRect, Rectf& clipRect, std::function<void(int)> callback, const int& value,
                           int& current, const glm::vec2& offset, const Format& format)
    : Button(parentRect, clipRect, std::move(callback), value, offset, format), current(&current) {}

void PlayerButton::draw() {
    if (!isVisible()) return;
    // Read afresh at each draw, so a choice made elsewhere shows without this button being told.
    const bool chosen = value == *current;
    label.setColor(chosen ? ColorA(colWhite, 1.0f) : ColorA(colGreyLight, 1.0f));
    const ColorA& background = chosen ? colorPressedBackground : currentBackground;
    // Alpha is forced to 1, whatever the background colour carries.
    Draw::rect(rect, ColorA(background.r, background.g, background.b, 1.0f));
    if (!label.getText().empty()) Draw::textLine(label, {0.0f, 0.0f});
}

} // namespace gm
