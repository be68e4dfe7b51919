/*
 * Draws a thin dark grey line across the row at half its height.
 */
#include "widgets/SeparatorMenuItem.h"

#include "core/Draw.h"

namespace gm {

void SeparatorMenuItem::draw(float) {
    const float y = rect.y1 + getHeight() / 2.0f;
    Draw::line({rect.x1, y}, {rect.x2, y}, ColorA(0.2f, 0.2f, 0.2f, 1.0f), 1.0f);
}

} // namespace gm
