/*
 * Lays out the mode table and later points its cells at another int. The constructor adds the
 * family column, then the numbered grid, then the colour cell, all with the same callback and
 * target. The cells of one row also share that row's entry in rowModes, which bindValue leaves
 * alone.
 */
#include "live/DynamicModeSelector.h"

#include <memory>

#include "live/DarkSelectorCell.h"
#include "widgets/SelectorButton.h"
#include "widgets/SelectorButtonMode.h"

namespace gm {

const char* const DynamicModeSelector::familyNames[5] = {"DOTS", "STROBE", "PULSE", "FADE", "FLASH"};

DynamicModeSelector::DynamicModeSelector(Rectf& parentRect, Rectf& clipRect, std::function<void(int)> callback,
                                         int& value, const glm::vec2& offset, const Format& format)
    : ValueSelector(parentRect, clipRect, offset, format) {
    const glm::vec2 w = format.cellSize;
    const float g = format.cellSpacing;
    const glm::vec2 top = getLabelHeight();
    for (int r = 0; r < 5; ++r)
        addCell(std::make_shared<DarkSelectorCell<SelectorButtonMode>>(
            glm::vec2(familyWidth, w.y), top + glm::vec2(0.0f, float(r) * (w.y + g)), getScreenPosition(), 40 + r,
            familyNames[r], callback, value, rowModes[size_t(r)]));
    glm::vec2 at = top;
    for (int r = 0; r < 5; ++r) {
        at.x = familyWidth + g;
        for (int c = 0; c < 8; ++c) {
            // Row 2, column 3 is mode 8 * 2 + 3 = 19 and carries the label "4", since labels count
            // from 1.
            addCell(std::make_shared<SelectorButtonMode>(w, at, getScreenPosition(), 8 * r + c, std::to_string(c + 1),
                                                         callback, value, rowModes[size_t(r)]));
            at.x += w.x + g;
        }
        at.y += w.y + g;
    }
    // The cell added last is the grid's bottom right one, so its edges give the colour cell its
    // place and height. With cells 40 high and spacing 3 that is 5 * 40 + 4 * 3 = 212. Cells added
    // between the grid and this line would break the measure.
    const Rectf& last = cells.back()->getLocalRect();
    addCell(std::make_shared<DarkSelectorCell<SelectorButton>>(glm::vec2(w.x, last.y2 - top.y),
                                                                glm::vec2(last.x2 + g, top.y), getScreenPosition(), 45,
                                                                "C\nO\nL\nO\nR", callback, value));
    resize();
}

DynamicModeSelector::~DynamicModeSelector() = default;

void DynamicModeSelector::bindValue(int* value) {
    for (const auto& cell : cells) {
        if (auto button = std::dynamic_pointer_cast<SelectorButton>(cell)) button->bindTarget(value);
        // The next update marks what the new int holds, not what the old one did.
        cell->setState(SelectorRect::normal);
    }
}

} // namespace gm
