/*
 * Shows the preview texture of the default rainbow element as its library tile, so there is no
 * painting code here. The tile keeps its own copy of the default's colour and period only so that
 * refresh can notice a difference and raise changed; the picture and new elements come straight
 * from the default.
 */
#include "effects/ZoRainbowThumbnail.h"

#include "core/Draw.h"
#include "effects/ZoRainbowElement.h"

namespace gm {

ZoRainbowThumbnail::ZoRainbowThumbnail(Rectf* windowRect) : Thumbnail(windowRect) {
    name = "Rainbow";
    elementType = rainbowElement;
    const auto defaults = ZoRainbowElement::getDefault();
    color = defaults->getColor();
    period = defaults->getPeriod();
    layoutName();
}

void ZoRainbowThumbnail::draw() {
    if (!isVisible()) return;
    Draw::texture(ZoRainbowElement::getDefault()->getTexture(), placedTileRect());
    drawName();
}

void ZoRainbowThumbnail::drawDragged() {
    if (!pressed) return;
    Draw::texture(ZoRainbowElement::getDefault()->getTexture(), ghostRect());
}

AbstractElementRef ZoRainbowThumbnail::createElement(ImageBuffer&) { return ZoRainbowElement::getDefault()->clone(); }

void ZoRainbowThumbnail::refresh() {
    const auto defaults = ZoRainbowElement::getDefault();
    // Without this early return, changed would be raised at every call, even when the default is
    // as before.
    if (defaults->getColor() == color && defaults->getPeriod() == period) return;
    color = defaults->getColor();
    period = defaults->getPeriod();
    changed = true;
}

} // namespace gm
