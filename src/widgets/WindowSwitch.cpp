/*
 * Paints a tab whose background follows an int shared with the caller. The int is read through a
 * pointer at each draw, so a changed selection shows without notifying the tab.
 */
#include "widgets/WindowSwitch.h"

#include "core/Draw.h"

namespace gm {

WindowSwitch::WindowSwitch(Rectf& parentRect, Rectf& clipRect, const int& eventCode, const int& value, int& current,
                           const glm::vec2& offset, const Format& format)
    : Button(parentRect, clipRect, eventCode, offset, format), tabValue(value), current(&current) {}

void WindowSwitch::draw() {
    if (!isVisible()) return;
    const ColorA& background = tabValue == *current ? colorPressedBackground : currentBackground;
    // Alpha is forced to 1, whatever the chosen colour carries.
    Draw::rect(rect, ColorA(background.r, background.g, background.b, 1.0f));
    if (!label.getText().empty()) Draw::textLine(label, {0.0f, 0.0f});
}

} // namespace gm
