#pragma once
// The tick of a checkbox menu row: "iconCheckbox.png" at 14 x 14 points, centred.
#include "ui/DrawableBase.h"

namespace gm {

class CheckboxIcon : public DrawableBase {
public:
    CheckboxIcon();
    void draw(bool enabled, bool hovered, Rectf rect) override;
    glm::vec2 getSize() override { return {24.0f, 24.0f}; }
};

} // namespace gm
