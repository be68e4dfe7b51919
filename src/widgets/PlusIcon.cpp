/*
 * Strokes two crossing lines through the rect's centre.
 */
#include "widgets/PlusIcon.h"

#include "core/Draw.h"

namespace gm {

void PlusIcon::draw(bool, bool, Rectf rect) {
    // A rect from 0 to 24 has its centre at 12, so a stroke runs from 7 to 17.
    const float cx = (rect.x1 + rect.x2) / 2.0f, cy = (rect.y1 + rect.y2) / 2.0f;
    const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);
    Draw::line({cx, cy - 5.0f}, {cx, cy + 5.0f}, white, 2.0f);
    Draw::line({cx - 5.0f, cy}, {cx + 5.0f, cy}, white, 2.0f);
}

} // namespace gm
