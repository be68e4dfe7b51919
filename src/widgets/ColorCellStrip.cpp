#include "widgets/ColorCellStrip.h"

#include "core/GeometryUtils.h"

namespace gm {

ColorCellStrip::ColorCellStrip(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, Color* color,
                               const Format& format, int cellCount)
    : UiComponent(parentRect, clipRect, offset, format.align, format.verticalAlign), color(color), size(format.size),
      vertical(format.vertical), cellCount(cellCount) {
    setSize(size);
    updatePosition();
}

Rectf ColorCellStrip::cellRect(int i) const { return utils::stripCell(position, size, cellCount, i, vertical != 0); }

bool ColorCellStrip::inCell(const MouseEvent& e, int i) const {
    const Rectf cell = cellRect(i);
    const glm::vec2 p(e.getPos());
    return p.x >= cell.x1 && p.x <= cell.x2 && p.y >= cell.y1 && p.y <= cell.y2;
}

} // namespace gm
