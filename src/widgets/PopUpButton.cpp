/*
 * Handles the press of a radio choice in a list.
 */
#include "widgets/PopUpButton.h"

namespace gm {

PopUpButton::PopUpButton(Rectf& parentRect, Rectf& clipRect, const int& value, int& target, const glm::vec2& offset,
                         const Format& format)
    : Button(parentRect, clipRect, value, offset, format), target(&target) {}

void PopUpButton::mouseDown(MouseEvent& e) {
    if (e.isHandled() || !isVisible()) return;
    if (!inside(e) || !e.isLeftDown()) return;
    currentBackground = colorPressedBackground;
    // With a callback the target is not written here; storing the choice is then up to the
    // callback.
    if (hasCallback) callback();
    else *target = value;
    pressed = true;
    redraw = true;
}

} // namespace gm
