#pragma once
// A dot of radius 5 in the face's normal colour, centred in the rect, in every state.
#include "widgets/DrawableBase.h"

namespace gm {

class ColorIndicator : public DrawableBase {
public:
    explicit ColorIndicator(const Color& normalColor) { color = normalColor; }
    ~ColorIndicator() override = default;

    void draw(bool enabled, bool hovered, Rectf rect) override;
    glm::vec2 getSize() override { return {20.0f, 0.0f}; }
};

} // namespace gm
