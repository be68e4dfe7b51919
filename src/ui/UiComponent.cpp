/*
 * Turns two align codes, an offset and a parent rect into a component's placed rect, and keeps its
 * hidden, enabled and redraw flags. A new size reaches that rect, which visibility and hit tests
 * read, only through updatePosition. The align and offset setters call the virtual resize, so a
 * subclass's own layout runs too.
 */
#include "ui/UiComponent.h"

#include <cmath>

namespace gm {

UiComponent::UiComponent(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, int align, int verticalAlign)
    : parentRect(&parentRect), clipRect(&clipRect), offset(offset), align(align), verticalAlign(verticalAlign) {}

bool UiComponent::newRender() {
    const bool was = redraw;
    redraw = false;
    return was;
}

bool UiComponent::isVisible() const {
    if (hidden) return false;
    const Rectf& c = *clipRect;
    return !(c.x1 > rect.x2 || c.x2 < rect.x1 || c.y1 > rect.y2 || c.y2 < rect.y1);
}

// Without this test, a repeated show would enable a component that was disabled while shown.
void UiComponent::show() {
    if (hidden) setHidden(false);
}

void UiComponent::hide() {
    if (!hidden) setHidden(true);
}

void UiComponent::setEnabled(bool enabled) {
    this->enabled = enabled;
    redraw = true;
}

void UiComponent::setHidden(bool hidden) {
    this->hidden = hidden;
    setEnabled(!hidden);
}

void UiComponent::updatePosition() {
    const Rectf& p = *parentRect;
    const float w = sizeRect.getWidth(), h = sizeRect.getHeight();
    float x = position.x, y = position.y;
    // With a parent from 0 to 200, width 50 and offset 10, code 0 gives x 10, code 1 gives 140 and
    // code 2 gives 85. Any other code keeps the current x.
    switch (align) {
    case 0: x = p.x1 + offset.x; break;
    case 1: x = p.x2 - offset.x - w; break;
    case 2: x = p.x1 + (p.x2 - p.x1) / 2.0f - w / 2.0f + offset.x; break;
    default: break;
    }
    switch (verticalAlign) {
    case 0: y = p.y1 + offset.y; break;
    case 1: y = p.y2 - offset.y - h; break;
    // Whole points vertically keep centred text on its baseline grid.
    case 2: y = std::floor(p.y1 + (p.y2 - p.y1) / 2.0f - h / 2.0f + offset.y); break;
    default: break;
    }
    position = {x, y};
    rect = Rectf(sizeRect.x1 + x, sizeRect.y1 + y, sizeRect.x2 + x, sizeRect.y2 + y);
}

void UiComponent::setAlign(const int& code) {
    align = code;
    resize();
}

void UiComponent::setVerticalAlign(const int& code) {
    verticalAlign = code;
    resize();
}

void UiComponent::setOffset(const glm::vec2& offset) {
    this->offset = offset;
    resize();
}

bool UiComponent::hits(const MouseEvent& event) const {
    const float x = float(event.getX()), y = float(event.getY());
    return rect.x1 <= x && x <= rect.x2 && rect.y1 <= y && y <= rect.y2;
}

} // namespace gm
