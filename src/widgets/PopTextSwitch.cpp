/*
 * Adds a second label to a list button and picks between the two at each draw.
 */
#include "widgets/PopTextSwitch.h"

#include "core/Draw.h"

namespace gm {

PopTextSwitch::PopTextSwitch(Rectf& parentRect, Rectf& clipRect, const int& eventCode, bool& flag,
                             const glm::vec2& offset, const Format& format)
    : PopSubButton(parentRect, clipRect, eventCode, offset, format) {
    hasAlternateLabel = true;
    // The address is kept, not the value, so flipping the caller's flag changes the next draw.
    this->flag = &flag;
    alternateLabel.setText(format.alternateLabel);
    alternateLabel.setSize(format.fontSize);
    // Placed like the label, now that it is measured.
    resize();
}

void PopTextSwitch::draw() {
    Draw::rect(rect, currentBackground);
    // The background is already painted, so an empty label leaves a plain filled cell.
    if (label.getText().empty()) return;
    Draw::textLine(*flag ? label : alternateLabel, {0.0f, 0.0f});
}

} // namespace gm
