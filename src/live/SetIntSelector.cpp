/*
 * Fills a row with one cell per option label, then a backward and a forward arrow, and can point
 * the whole row at another int later. All cells share the caller's int and callback, which is how
 * a step on an arrow shows up in the labelled cells.
 */
#include "live/SetIntSelector.h"

#include <memory>

#include "live/DarkSelectorCell.h"
#include "widgets/SelectorButton.h"
#include "widgets/SelectorButtonAdd.h"

namespace gm {

SetIntSelector::SetIntSelector(Rectf& parentRect, Rectf& clipRect, std::function<void(int)> callback, int& value,
                               const glm::vec2& offset, const Format& format)
    : ValueSelector(parentRect, clipRect, offset, format) {
    const glm::vec2 w = format.cellSize;
    const float g = format.cellSpacing;
    glm::vec2 at = getLabelHeight();
    int index = 0;
    for (const std::string& text : format.optionLabels) {
        // A cell's index is the value it stands for, so reordering the labels changes what each
        // pick means.
        addCell(std::make_shared<SelectorButton>(w, at, getScreenPosition(), index++, text, callback, value));
        at.x += w.x + g;
    }
    const glm::vec2 arrow(w.y, w.y);
    // The arrows step within 0..last: four labels give 0..3.
    const int last = int(format.optionLabels.size()) - 1;
    addCell(std::make_shared<DarkSelectorCell<SelectorButtonAdd>>(arrow, at, getScreenPosition(), -1, 0, last,
                                                                   callback, value, false));
    at.x += arrow.x + g;
    addCell(std::make_shared<DarkSelectorCell<SelectorButtonAdd>>(arrow, at, getScreenPosition(), 1, 0, last, callback,
                                                                   value, false));
    resize();
}

SetIntSelector::~SetIntSelector() = default;

void SetIntSelector::bindValue(int* value) {
    for (const auto& cell : cells) {
        // The two cell kinds are told apart by dynamic type and each is re-pointed through its own
        // bindTarget.
        if (auto button = std::dynamic_pointer_cast<SelectorButton>(cell)) button->bindTarget(value);
        else if (auto step = std::dynamic_pointer_cast<SelectorButtonAdd>(cell)) step->bindTarget(value);
        // The next update marks what the new int holds, not what the old one did.
        cell->setState(SelectorRect::normal);
    }
}

} // namespace gm
