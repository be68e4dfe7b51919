#pragma once
// The small arrow at the right end of a menu row that opens a child menu.
#include "ui/DrawableBase.h"

namespace gm {

class SubmenuIndicator : public DrawableBase {
public:
    SubmenuIndicator();
    void draw(bool enabled, bool hovered, Rectf rect) override;
    glm::vec2 getSize() override { return {24.0f, 24.0f}; }
};

} // namespace gm
