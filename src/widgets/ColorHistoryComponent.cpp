#include "widgets/ColorHistoryComponent.h"

#include <deque>

#include "core/Draw.h"
#include "core/GeometryUtils.h"
#include "model/ColorHistory.h"

namespace gm {

ColorHistoryComponent::ColorHistoryComponent(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset,
                                             Color* color, const Format& format)
    : UiComponent(parentRect, clipRect, offset, format.align, format.verticalAlign), color(color),
      history(ColorHistory::getInstance()), size(format.size), vertical(format.vertical) {
    setSize(size);
    updatePosition();
}

ColorHistoryComponent::~ColorHistoryComponent() = default;

Rectf ColorHistoryComponent::cellRect(int i) const {
    return utils::stripCell(position, size, cellCount, int(i), vertical != 0);
}

void ColorHistoryComponent::draw() {
    if (!isVisible()) return;
    int i = 0;
    for (const Color& c : history->colors)
        Draw::rect(cellRect(i++), ColorA(c, 1.0f));
}

void ColorHistoryComponent::resize() { updatePosition(); }

void ColorHistoryComponent::mouseDown(MouseEvent& e) {
    if (!isFor(e)) return;
    const glm::vec2 p(e.getPos());
    // A copy: picking a colour reorders the history under the walk.
    const std::deque<Color> colours = history->colors;
    int i = 0;
    for (const Color& c : colours) {
        const Rectf cell = cellRect(i++);
        if (p.x < cell.x1 || p.x > cell.x2 || p.y < cell.y1 || p.y > cell.y2) continue;
        *color = c;
        lastColor = c;
        history->addColor(*color);
        redraw = true;
        e.setHandled();
    }
}

} // namespace gm
