/*
 * Splits one area evenly into cells; the hit test uses the same cellRect as the drawing, so the
 * two agree.
 */
#include "widgets/ColorCellStrip.h"

namespace gm {

ColorCellStrip::ColorCellStrip(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, Color* color,
                               const Format& format, int cellCount)
    : UiComponent(parentRect, clipRect, offset, format.align, format.verticalAlign), color(color), size(format.size),
      vertical(format.vertical), cellCount(cellCount) {
    setSize(size);
    updatePosition();
}

// A strip 200 wide with 12 cells gives 16.67 each, so cell 3 spans 50 to 66.67 from position.x.
Rectf ColorCellStrip::cellRect(int i) const {
    const float n = float(cellCount);
    if (vertical == 0) {
        const float w = size.x / n;
        return Rectf(position.x + float(i) * w, position.y, position.x + float(i + 1) * w, position.y + size.y);
    }
    const float h = size.y / n;
    return Rectf(position.x, position.y + float(i) * h, position.x + size.x, position.y + float(i + 1) * h);
}

// Edges are included, so a point on a shared edge is in both neighbours.
bool ColorCellStrip::inCell(const MouseEvent& e, int i) const {
    const Rectf cell = cellRect(i);
    const glm::vec2 p(e.getPos());
    return p.x >= cell.x1 && p.x <= cell.x2 && p.y >= cell.y1 && p.y <= cell.y2;
}

} // namespace gm
