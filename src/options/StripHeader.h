#pragma once
// The header of the one-colour panels with a sketch strip (rainbow, dots, pulse): the label, a
// circle of the colour and the strip to its right.
#include <string>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "core/Draw.h"
#include "core/Rect.h"

namespace gm {

struct StripHeader {
    // origin: the panel's top left; width: the panel's.
    void layout(const glm::vec2& origin, float width) {
        labelPosition = origin + glm::vec2(25.0f, 32.0f);
        centre = origin + glm::vec2(40.0f, 62.0f);
        strip = Rectf(origin.x + 55.0f, origin.y + 57.0f, origin.x + width - 25.0f, origin.y + 67.0f);
    }
    // The circle cut out of the background, then the label.
    void drawCircleAndLabel(const Color& colour, const ColorA& background, const std::string& label) const {
        Draw::circle(centre, background, radius + 3.0f);
        Draw::circle(centre, ColorA(colour, 1.0f), radius);
        Draw::text(label, labelPosition, ColorA(1.0f), 13.0f);
    }

    Rectf strip;
    glm::vec2 centre{0.0f, 0.0f};
    float radius = 15.0f;
    glm::vec2 labelPosition{0.0f, 0.0f};
};

} // namespace gm
