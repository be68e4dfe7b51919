#pragma once
// The small triangle of a submenu row (pointing right) or of a drop-down (pointing down),
// centred in the rect, in palette colours chosen by state rather than the face's own.
#include "widgets/DrawableBase.h"

namespace gm {

class SubmenuIndicator : public DrawableBase {
public:
    // 1 points down, any other value right.
    explicit SubmenuIndicator(int direction) : direction(direction) {}
    ~SubmenuIndicator() override = default;

    void draw(bool enabled, bool hovered, Rectf rect) override;
    glm::vec2 getSize() override { return {24.0f, 0.0f}; }
    int getDirection() const { return direction; }

private:
    int direction;
};

} // namespace gm
