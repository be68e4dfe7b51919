/*
 * Builds a row of three cells that share one callback and one value.
 */
#include "live/ABmodeSelector.h"

#include <memory>

#include "widgets/SelectorButton.h"

namespace gm {

ABmodeSelector::ABmodeSelector(Rectf& parentRect, Rectf& clipRect, std::function<void(int)> callback, int& value,
                               const glm::vec2& offset, const Format& format)
    : ValueSelector(parentRect, clipRect, offset, format) {
    glm::vec2 at = getLabelHeight();
    int mode = 0;
    // The position in this list is the mode number, so reordering the texts changes what they
    // select. "B" gets 2 and stands two cell widths and two spacings from the start.
    for (const char* text : {"A+B", "A", "B"}) {
        addCell(std::make_shared<SelectorButton>(format.cellSize, at, getScreenPosition(), mode++, text, callback,
                                                 value));
        at.x += format.cellSize.x + format.cellSpacing;
    }
    resize();
}

ABmodeSelector::~ABmodeSelector() = default;

} // namespace gm
