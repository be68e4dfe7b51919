#include "ui/SelectorRect.h"

namespace gm {

SelectorRect::SelectorRect(const glm::vec2& size, const glm::vec2& positionInOwner, const glm::vec2* ownerPosition)
    : localRect(positionInOwner, positionInOwner + size), ownerPosition(ownerPosition) {}

Rectf SelectorRect::getScreenRect() const {
    const glm::vec2 p = *ownerPosition;
    return Rectf(localRect.x1 + p.x, localRect.y1 + p.y, localRect.x2 + p.x, localRect.y2 + p.y);
}

void SelectorRect::updateHover(const platform::MouseEvent& e) {
    hovered = getScreenRect().contains(glm::vec2(e.getX(), e.getY()));
}

bool SelectorRect::newRender() {
    bool changed = false;
    if (hovered != lastHovered) {
        lastHovered = hovered;
        changed = true;
    }
    if (redraw) {
        redraw = false;
        changed = true;
    }
    return changed;
}

} // namespace gm
