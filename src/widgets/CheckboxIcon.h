#pragma once
// The tick of a check-box menu row: "iconCheckbox.png" at 14 x 14 centred in the rect, white
// while enabled and grey while not; hover and the face's own colours play no part.
#include "widgets/DrawableBase.h"

namespace gm {

class CheckboxIcon : public DrawableBase {
public:
    ~CheckboxIcon() override = default;
    void draw(bool enabled, bool hovered, Rectf rect) override;
    glm::vec2 getSize() override { return {24.0f, 0.0f}; }
};

} // namespace gm
