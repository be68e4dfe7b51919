/*
 * Paints a right-pointing triangle centred in the given rect, in the colour stateColor returns for
 * the two flags.
 */
#include "ui/SubmenuIndicator.h"

#include "core/Draw.h"

namespace gm {

SubmenuIndicator::SubmenuIndicator() {
    color = Color(0.442f, 0.442f, 0.458f);
    hoverColor = Color(1.0f, 1.0f, 1.0f);
    disabledColor = Color(0.3f, 0.3f, 0.3f);
}

void SubmenuIndicator::draw(bool enabled, bool hovered, Rectf rect) {
    const glm::vec2 c(rect.x1 + rect.getWidth() * 0.5f, rect.y1 + rect.getHeight() * 0.5f);
    // Fixed at 5 by 8 points, whatever the rect's size.
    Draw::triangle({c.x - 2.5f, c.y - 4.0f}, {c.x + 2.5f, c.y}, {c.x - 2.5f, c.y + 4.0f},
                   ColorA(stateColor(enabled, hovered), 1.0f));
}

} // namespace gm
