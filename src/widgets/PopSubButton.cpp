/*
 * Passes both kinds of construction, event code or callback, on to Button and replaces only the
 * drawing.
 */
#include "widgets/PopSubButton.h"

#include "core/Draw.h"

namespace gm {

PopSubButton::PopSubButton(Rectf& parentRect, Rectf& clipRect, const int& eventCode, const glm::vec2& offset,
                           const Format& format)
    : Button(parentRect, clipRect, eventCode, offset, format) {}

PopSubButton::PopSubButton(Rectf& parentRect, Rectf& clipRect, std::function<void(int)> callback, const int& value,
                           const glm::vec2& offset, const Format& format)
    : Button(parentRect, clipRect, std::move(callback), value, offset, format) {}

void PopSubButton::draw() {
    // Unlike Button kinds that test isVisible() first, this paints unconditionally, with the
    // background colour passed on unchanged.
    Draw::rect(rect, currentBackground);
    if (!label.getText().empty()) Draw::textLine(label, {0.0f, 0.0f});
}

} // namespace gm
