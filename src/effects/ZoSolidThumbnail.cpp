/*
 * Draws the library tile of solid elements as a filled rectangle, in a colour copied from the
 * default element at construction and again in refresh. New elements are made from this copy, not
 * from the default, so they match the tile the user sees even before refresh has caught up.
 */
#include "effects/ZoSolidThumbnail.h"

#include "core/Draw.h"
#include "effects/ZoSolidElement.h"

namespace gm {

ZoSolidThumbnail::ZoSolidThumbnail(Rectf* windowRect) : Thumbnail(windowRect) {
    name = "Solid";
    elementType = solidElement;
    color = ZoSolidElement::getDefault()->getColor();
    layoutName();
}

void ZoSolidThumbnail::draw() {
    if (!isVisible()) return;
    Draw::rect(placedTileRect(), ColorA(color, 1.0f));
    drawName();
}

void ZoSolidThumbnail::drawDragged() {
    if (!pressed) return;
    Draw::rect(ghostRect(), ColorA(color, highlightAlpha));
}

AbstractElementRef ZoSolidThumbnail::createElement(ImageBuffer&) { return std::make_shared<ZoSolidElement>(color); }

void ZoSolidThumbnail::refresh() {
    const Color& current = ZoSolidElement::getDefault()->getColor();
    if (current == color) return;
    color = current;
    changed = true;
}

} // namespace gm
