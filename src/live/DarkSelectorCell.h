#pragma once
// A selector cell whose resting fill is a darker grey than the other cells', for the cells
// that stand apart from a selector's value grid: step arrows, family modes and the colour mode.
#include "core/Color.h"
#include "ui/SelectorRect.h"

namespace gm {

template <typename Cell>
class DarkSelectorCell : public Cell {
public:
    using Cell::Cell;

    void updateColor() override {
        Cell::updateColor();
        if (this->state != SelectorRect::hovered && this->state != SelectorRect::selected &&
            this->state != SelectorRect::remembered)
            this->currentColor = Color(0.18f, 0.18f, 0.18f);
    }
};

} // namespace gm
