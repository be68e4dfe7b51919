/*
 * Lays out a small image box and its label in one rect and routes mouse input between them. Box
 * and label share the caller's bool, so the callbacks read it after either path has run. The last
 * seen value is kept so that a change made elsewhere also asks for a redraw.
 */
#include "widgets/CheckBox.h"

#include "core/Cursor.h"
#include "core/Draw.h"

namespace gm {

Button::Format CheckBox::boxFormat(const Format& format) {
    return Button::Format()
        .setSize({16.0f, 16.0f})
        .setAlign(format.boxSide)
        .setImagePadding({2.0f, 2.0f})
        .setColorBackground(format.boxBackground)
        .setColorPressedBackground(format.boxPressedBackground)
        .setColorHoverBackground(format.boxHoverBackground);
}

CheckBox::CheckBox(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, bool& value, const Format& format)
    : UiComponent(parentRect, clipRect, offset, format.align, format.verticalAlign), format(format),
      width(float(format.gap) + Draw::measureText(format.label, 13.0f).x + 16.0f),
      box(rect, clipRect, value, {0.0f, 0.0f}, "bCheckedOn.png", "bCheckedOff.png", boxFormat(format)),
      value(&value), lastValue(value) {
    // The box was built on rect before its size was known, so resize places it again.
    setSize({width, height});
    resize();
}

void CheckBox::update() {
    box.update();
    if (*value != lastValue) {
        lastValue = *value;
        redraw = true;
    }
}

void CheckBox::draw() {
    if (!isVisible()) return;
    box.draw();
    if (format.label.empty()) return;
    // With gap 8 and a label 50 wide the rect is 74 wide: text flush right starts at 24, which
    // leaves the gap after the 16 wide box.
    const float x = format.boxSide == 1 ? rect.x1 : rect.x2 - Draw::measureText(format.label, 13.0f).x;
    Draw::text(format.label, {x, rect.y2 - 4.0f}, format.labelColor, 13.0f);
}

void CheckBox::resize() {
    updatePosition();
    box.resize();
}

void CheckBox::mouseMove(MouseEvent& e) {
    if (e.isHandled() || !isVisible()) return;
    if (hits(e)) Cursor::setTooltip(format.tooltip, rect);
    box.mouseMove(e);
}

void CheckBox::mouseDown(MouseEvent& e) {
    // A press another component took is not this check box's: neither the box nor the label
    // flips the value then, and no callback hears of it.
    if (e.isHandled() || !isVisible() || !enabled) return;
    if (!hits(e)) return;
    const Rectf& b = box.getRect();
    const float x = float(e.getX()), y = float(e.getY());
    if (b.x1 <= x && x <= b.x2 && b.y1 <= y && y <= b.y2) {
        box.mouseDown(e);
    } else {
        *value = !*value;
        redraw = true;
    }
    for (const auto& callback : callbacks)
        callback(e, *value);
}

void CheckBox::mouseUp(MouseEvent& e) {
    box.mouseUp(e);
}

bool CheckBox::newRender() {
    // Both are called before the or, which would otherwise skip the second when the first is true.
    const bool boxRedraw = box.newRender();
    const bool own = UiComponent::newRender();
    return boxRedraw || own;
}

} // namespace gm
