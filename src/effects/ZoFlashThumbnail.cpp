/*
 * Shows the default flash element as a library tile and makes new flash elements from it. The
 * picture comes straight from the default's texture, while createElement uses the tile's own
 * copies of the colours, duty and period. refresh has to run after the default changes, or new
 * elements still get the earlier values.
 */
#include "effects/ZoFlashThumbnail.h"

#include "core/Draw.h"
#include "effects/ZoFlashElement.h"

namespace gm {

ZoFlashThumbnail::ZoFlashThumbnail(Rectf* windowRect) : Thumbnail(windowRect) {
    name = "Flash";
    elementType = flashElement;
    const auto defaults = ZoFlashElement::getDefault();
    colorA = defaults->getColorA();
    colorB = defaults->getColorB();
    duty = defaults->getDuty();
    period = defaults->getPeriod();
    layoutName();
}

// The width grows with the tile: one as wide as tileSize shows 200 x 200 texels, one half as wide
// 100 x 200.
Area ZoFlashThumbnail::previewArea() const { return Area(0, 0, int(tileRect.getWidth() / tileSize * 200.0f), 200); }

void ZoFlashThumbnail::draw() {
    if (!isVisible()) return;
    Draw::textureArea(ZoFlashElement::getDefault()->getTexture(), placedTileRect(), previewArea());
    drawName();
}

void ZoFlashThumbnail::drawDragged() {
    if (!pressed) return;
    Draw::textureArea(ZoFlashElement::getDefault()->getTexture(), ghostRect(), previewArea());
}

AbstractElementRef ZoFlashThumbnail::createElement(ImageBuffer&) {
    return std::make_shared<ZoFlashElement>(colorA, colorB, duty, period);
}

void ZoFlashThumbnail::refresh() {
    const auto defaults = ZoFlashElement::getDefault();
    // With nothing different, changed keeps its value; it is set below but not cleared here.
    if (defaults->getColorA() == colorA && defaults->getColorB() == colorB && defaults->getDuty() == duty &&
        defaults->getPeriod() == period)
        return;
    colorA = defaults->getColorA();
    colorB = defaults->getColorB();
    duty = defaults->getDuty();
    period = defaults->getPeriod();
    changed = true;
}

} // namespace gm
