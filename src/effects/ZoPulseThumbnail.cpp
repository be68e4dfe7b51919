/*
 * Shows the default pulse element as a library tile and makes new pulse elements from it. Both
 * draw methods read the default's texture at the time of drawing, while createElement uses the
 * colour and period copied by the constructor or the last refresh.
 */
#include "effects/ZoPulseThumbnail.h"

#include "core/Draw.h"
#include "effects/ZoPulseElement.h"

namespace gm {

ZoPulseThumbnail::ZoPulseThumbnail(Rectf* windowRect) : Thumbnail(windowRect) {
    name = "Pulse";
    elementType = pulseElement;
    const auto defaults = ZoPulseElement::getDefault();
    color = defaults->getColor();
    period = defaults->getPeriod();
    layoutName();
}

Area ZoPulseThumbnail::previewArea() {
    // The preview texture repeats, so the area runs over three of its widths.
    return Area(0, 0, 3 * ZoPulseElement::getDefault()->getTextureSize().x + 2, 200);
}

void ZoPulseThumbnail::draw() {
    if (!isVisible()) return;
    const auto defaults = ZoPulseElement::getDefault();
    Draw::textureArea(defaults->getTexture(), placedTileRect(), previewArea());
    drawName();
}

void ZoPulseThumbnail::drawDragged() {
    if (!pressed) return;
    Draw::textureArea(ZoPulseElement::getDefault()->getTexture(), ghostRect(), previewArea());
}

AbstractElementRef ZoPulseThumbnail::createElement(ImageBuffer&) {
    return std::make_shared<ZoPulseElement>(color, period);
}

void ZoPulseThumbnail::refresh() {
    const auto defaults = ZoPulseElement::getDefault();
    // The period counts too, though the picture does not show it, because createElement passes it
    // on.
    if (defaults->getColor() == color && defaults->getPeriod() == period) return;
    color = defaults->getColor();
    period = defaults->getPeriod();
    changed = true;
}

} // namespace gm
