/*
 * Mirrors the default dots element in its own colour and whole-number spacing. The base class's
 * update calls refresh, which copies a changed default and raises changed; createElement builds
 * new elements from these copies.
 */
#include "effects/ZoDotsThumbnail.h"

#include "core/Draw.h"
#include "effects/ZoDotsElement.h"

namespace gm {

ZoDotsThumbnail::ZoDotsThumbnail(Rectf* windowRect) : Thumbnail(windowRect) {
    name = "Dots";
    elementType = dotsElement;
    const auto defaults = ZoDotsElement::getDefault();
    color = defaults->getColor();
    spacing = int(defaults->getSpacing());
    // Comes after name is set, since the label is made from it.
    layoutName();
}

Area ZoDotsThumbnail::previewArea() const {
    // For the 80 wide tile this is 80 / 6 / 80 x 200 = 33.3, cut to 33 texels.
    return Area(0, 0, int(tileRect.getWidth() / 6.0f / tileSize * 200.0f), 200);
}

void ZoDotsThumbnail::draw() {
    if (!isVisible()) return;
    Draw::textureArea(ZoDotsElement::getDefault()->getTexture(), placedTileRect(), previewArea());
    drawName();
}

void ZoDotsThumbnail::drawDragged() {
    if (!pressed) return;
    Draw::textureArea(ZoDotsElement::getDefault()->getTexture(), ghostRect(), previewArea());
}

AbstractElementRef ZoDotsThumbnail::createElement(ImageBuffer&) {
    return std::make_shared<ZoDotsElement>(color, double(spacing));
}

void ZoDotsThumbnail::refresh() {
    const auto defaults = ZoDotsElement::getDefault();
    if (defaults->getColor() == color && defaults->getSpacing() == double(spacing)) return;
    color = defaults->getColor();
    spacing = int(defaults->getSpacing());
    changed = true;
}

} // namespace gm
