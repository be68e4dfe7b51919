/*
 * Builds a compact mode picker of five family rows, with eight mode numbers to a row, and one tall
 * colour cell beside them. The cells of a row share an entry of rowModes, which holds the mode
 * remembered for that family, while the callback and the value are common to the cells that pick.
 */
#include "live/CompactDynamicModeSelector.h"

#include <memory>

#include "live/DarkSelectorCell.h"
#include "live/DynamicModeSelector.h"
#include "widgets/SelectorButton.h"
#include "widgets/SelectorButtonCompactMode.h"
#include "widgets/SelectorButtonModeAdd.h"
#include "widgets/SelectorModeIndicator.h"

namespace gm {

CompactDynamicModeSelector::CompactDynamicModeSelector(Rectf& parentRect, Rectf& clipRect,
                                                       std::function<void(int)> callback, int& value,
                                                       const glm::vec2& offset, const Format& format)
    : ValueSelector(parentRect, clipRect, offset, format) {
    const glm::vec2 w = format.cellSize;
    const float g = format.cellSpacing;
    const float familyWidth = DynamicModeSelector::familyWidth;
    const glm::vec2 top = getLabelHeight();
    // Each row starts at the first mode of its family: row 2 holds 16 and covers 16 to 23. The
    // cells below take references to these entries, so the array must live as long as they do.
    for (int r = 0; r < 5; ++r) rowModes[size_t(r)] = 8 * r;
    for (int r = 0; r < 5; ++r)
        addCell(std::make_shared<SelectorButtonCompactMode>(
            glm::vec2(familyWidth, w.y), top + glm::vec2(0.0f, float(r) * (w.y + g)), getScreenPosition(),
            DynamicModeSelector::familyNames[r], 8 * r, 8 * r + 7, callback, value, rowModes[size_t(r)]));
    glm::vec2 at = top;
    for (int r = 0; r < 5; ++r) {
        int& remembered = rowModes[size_t(r)];
        at.x = familyWidth + g;
        // The pair steps backwards and forwards within the row's own eight modes.
        for (int step : {-1, 1}) {
            addCell(std::make_shared<SelectorButtonModeAdd>(w, at, getScreenPosition(), step, 8 * r, 8 * r + 7,
                                                            callback, value, remembered, true));
            at.x += w.x + g;
        }
        addCell(std::make_shared<SelectorModeIndicator>(w, at, getScreenPosition(), 8 * r, remembered));
        at.y += w.y + g;
    }
    // The last cell so far is the indicator of the fifth row, so its bottom edge gives the height
    // of all rows: with cells 20 high and a spacing of 2, that is 5 * 20 + 4 * 2 = 108. Mode 45
    // lies outside the families, which end at 39.
    const Rectf& last = cells.back()->getLocalRect();
    addCell(std::make_shared<DarkSelectorCell<SelectorButton>>(glm::vec2(w.x, last.y2 - top.y),
                                                                glm::vec2(last.x2 + g, top.y), getScreenPosition(), 45,
                                                                "C\nO\nL\nO\nR", callback, value));
    resize();
}

CompactDynamicModeSelector::~CompactDynamicModeSelector() = default;

// Points the picking and stepping cells at another int without rebuilding them. The remembered
// modes in rowModes stay as they are, and cells of neither type only have their state reset.
void CompactDynamicModeSelector::bindValue(int* value) {
    for (const auto& cell : cells) {
        if (auto button = std::dynamic_pointer_cast<SelectorButton>(cell)) button->bindTarget(value);
        else if (auto step = std::dynamic_pointer_cast<SelectorButtonAdd>(cell)) step->bindTarget(value);
        // The next update marks what the new int holds, not what the old one did.
        cell->setState(SelectorRect::normal);
    }
}

} // namespace gm
