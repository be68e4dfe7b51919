/*
 * Draws a tinted square picture from a texture given directly or looked up in PictureCache by
 * name.
 */
#include "widgets/TextureIcon.h"

#include <algorithm>

#include "core/Draw.h"
#include "ui/PictureCache.h"

namespace gm {

TextureIcon::TextureIcon(const std::string& assetName, const Color& normalColor)
    : TextureIcon(PictureCache::get(assetName), normalColor) {}

TextureIcon::TextureIcon(TextureRef texture, const Color& normalColor) : texture(std::move(texture)) {
    color = normalColor;
}

void TextureIcon::draw(bool enabled, bool hovered, Rectf rect) {
    // A 40 by 24 rect gives s = 24, so the left 16 px stay bare.
    const float s = std::min(rect.getWidth(), rect.getHeight());
    Draw::textureTinted(texture, Rectf(rect.x2 - s, rect.y2 - s, rect.x2, rect.y2), colorByState(enabled, hovered));
}

} // namespace gm
