/*
 * Draws the tick from a cached picture around the rect's centre, tinted by the enabled state and
 * never scaled with the rect.
 */
#include "widgets/CheckboxIcon.h"

#include "core/Draw.h"
#include "ui/PictureCache.h"

namespace gm {

void CheckboxIcon::draw(bool enabled, bool, Rectf rect) {
    const glm::vec2 c{(rect.x1 + rect.x2) / 2.0f, (rect.y1 + rect.y2) / 2.0f};
    Draw::textureTinted(PictureCache::get("iconCheckbox.png"), Rectf(c.x - 7.0f, c.y - 7.0f, c.x + 7.0f, c.y + 7.0f),
                        enabled ? ColorA(colWhite, 1.0f) : ColorA(colGrey30, 1.0f));
}

} // namespace gm
