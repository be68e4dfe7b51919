#pragma once
// A white plus sign, 10 x 10 and 2 px thick, centred in the rect, in every state.
#include "widgets/DrawableBase.h"

namespace gm {

class PlusIcon : public DrawableBase {
public:
    ~PlusIcon() override = default;
    void draw(bool enabled, bool hovered, Rectf rect) override;
    glm::vec2 getSize() override { return {24.0f, 0.0f}; }
};

} // namespace gm
