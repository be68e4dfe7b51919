/*
 * Draws one dot of fixed size, ignoring the enabled and hovered flags.
 */
#include "widgets/ColorIndicator.h"

#include "core/Draw.h"

namespace gm {

void ColorIndicator::draw(bool, bool, Rectf rect) {
    Draw::circle({(rect.x1 + rect.x2) / 2.0f, (rect.y1 + rect.y2) / 2.0f}, ColorA(color, 1.0f), 5.0f);
}

} // namespace gm
