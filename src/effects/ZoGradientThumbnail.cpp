/*
 * Shows the default gradient as a library tile and makes new gradient elements from it. Drawing
 * and createElement both use the tile's own colour copies, so a changed default shows up in
 * neither until refresh has run.
 */
#include "effects/ZoGradientThumbnail.h"

#include "core/Draw.h"
#include "effects/ZoGradientElement.h"

namespace gm {

ZoGradientThumbnail::ZoGradientThumbnail(Rectf* windowRect) : Thumbnail(windowRect) {
    name = "Gradient";
    elementType = gradientElement;
    const auto defaults = ZoGradientElement::getDefault();
    colorStart = defaults->getColorStart();
    colorEnd = defaults->getColorEnd();
    layoutName();
}

void ZoGradientThumbnail::draw() {
    if (!isVisible()) return;
    Draw::gradientRect(placedTileRect(), ColorA(colorStart, 1.0f), ColorA(colorEnd, 1.0f));
    drawName();
}

void ZoGradientThumbnail::drawDragged() {
    if (!pressed) return;
    Draw::gradientRect(ghostRect(), ColorA(colorStart, 1.0f), ColorA(colorEnd, 1.0f));
}

AbstractElementRef ZoGradientThumbnail::createElement(ImageBuffer&) {
    return std::make_shared<ZoGradientElement>(colorStart, colorEnd);
}

void ZoGradientThumbnail::refresh() {
    const auto defaults = ZoGradientElement::getDefault();
    // Equal colours end the method with changed as it was, so it is raised only for a real
    // difference.
    if (defaults->getColorStart() == colorStart && defaults->getColorEnd() == colorEnd) return;
    colorStart = defaults->getColorStart();
    colorEnd = defaults->getColorEnd();
    changed = true;
}

} // namespace gm
