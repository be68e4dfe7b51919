#pragma once
// A selector cell that shows which mode of a group is current, as the number mode - base + 1.
// It takes no mouse input.
#include <string>

#include "ui/SelectorRect.h"

namespace gm {

class SelectorModeIndicator : public SelectorRect {
public:
    // mode is the caller's and outlives the cell.
    SelectorModeIndicator(const glm::vec2& size, const glm::vec2& position, const glm::vec2* ownerPosition,
                          const int& base, const int& mode);

    void update() override;
    void draw() override;

    std::string getText() const;

protected:
    const int* mode;
    int lastMode;
    int base;
};

} // namespace gm
