/*
 * Draws a tinted picture of fixed size around the centre of the given rect, ignoring the hover
 * flag.
 */
#include "ui/CheckboxIcon.h"

#include "core/Draw.h"
#include "ui/PictureCache.h"

namespace gm {

CheckboxIcon::CheckboxIcon() { disabledColor = Color(0.3f, 0.3f, 0.3f); }

void CheckboxIcon::draw(bool enabled, bool, Rectf rect) {
    const TextureRef& picture = PictureCache::get("iconCheckbox.png");
    if (!picture) return;
    const glm::vec2 c(rect.x1 + rect.getWidth() * 0.5f, rect.y1 + rect.getHeight() * 0.5f);
    // In a 24 x 24 rect at (0, 0) the centre is 12, so the picture covers 5 to 19.
    Draw::textureTinted(picture, Rectf(c.x - 7.0f, c.y - 7.0f, c.x + 7.0f, c.y + 7.0f),
                        ColorA(enabled ? color : disabledColor, 1.0f));
}

} // namespace gm
