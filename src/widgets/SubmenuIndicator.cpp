/*
 * Draws a small triangle centred in the rect, whatever the size of that rect, with hover affecting
 * the colour only while enabled.
 */
#include "widgets/SubmenuIndicator.h"

#include "core/Draw.h"

namespace gm {

void SubmenuIndicator::draw(bool enabled, bool hovered, Rectf rect) {
    // The height of an equilateral triangle of side 8.
    const float t = 6.928203f;
    const float cx = (rect.x1 + rect.x2) / 2.0f, cy = (rect.y1 + rect.y2) / 2.0f;
    ColorA colour(colGrey30, 1.0f);
    if (enabled) colour = hovered ? ColorA(colWhite, 1.0f) : ColorA(colGreyLight, 1.0f);
    // Pointing down, the tip lies 4 below the centre and the flat side about 2.9 above it.
    if (direction == 1)
        Draw::triangle({cx, cy + 4.0f}, {cx - 4.0f, cy + 4.0f - t}, {cx + 4.0f, cy + 4.0f - t}, colour);
    else
        Draw::triangle({cx + 4.0f, cy}, {cx + 4.0f - t, cy - 4.0f}, {cx + 4.0f - t, cy + 4.0f}, colour);
}

} // namespace gm
