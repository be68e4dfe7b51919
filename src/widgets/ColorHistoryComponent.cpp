/*
 * Shows the shared history as cells and lets a click pick one. Drawing and clicking walk the list
 * in the same order, so a cell's index leads to the colour shown there.
 */
#include "widgets/ColorHistoryComponent.h"

#include <deque>

#include "core/Draw.h"
#include "model/ColorHistory.h"

namespace gm {

ColorHistoryComponent::ColorHistoryComponent(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, Color* color,
                                             const Format& format)
    : ColorCellStrip(parentRect, clipRect, offset, color, format, cells), history(ColorHistory::getInstance()) {}

ColorHistoryComponent::~ColorHistoryComponent() = default;

void ColorHistoryComponent::draw() {
    if (!isVisible()) return;
    int i = 0;
    for (const Color& c : history->colors)
        Draw::rect(cellRect(i++), ColorA(c, 1.0f));
}

void ColorHistoryComponent::mouseDown(MouseEvent& e) {
    if (!isFor(e)) return;
    // A copy: picking a colour reorders the history under the walk.
    const std::deque<Color> colours = history->colors;
    int i = 0;
    for (const Color& c : colours) {
        if (!inCell(e, i++)) continue;
        *color = c;
        // Noted here so that ColorEdit::mouseMove does not add the same colour again when the
        // pointer leaves.
        lastColor = c;
        history->addColor(*color);
        redraw = true;
        e.setHandled();
    }
}

} // namespace gm
