#pragma once
// The header of the two-colour panels (gradient, flash): two circles joined by a bar, the edited
// colour's circle large. A press within sqrt(325) px of a centre picks that colour, whatever the
// circles' radii. Plain geometry; the panel draws the bar's fill.
#include <functional>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "core/Rect.h"

namespace gm {

class TwoColorHeader {
public:
    static constexpr float pickDistanceSquared = 15.0f * 15.0f + 100.0f;

    // origin: the panel's top left.
    void layout(const glm::vec2& origin);
    // -1 outside both circles' pick areas, else 0 (first colour) or 1.
    int pick(const glm::vec2& point) const;
    // True when a hover flag changed.
    bool hover(const glm::vec2& point);
    // Rings, hover rings and circles; the bar is the caller's, drawn first.
    void drawCircles(const Color& first, const Color& second, const ColorA& background, const Color& highlight) const;

    int editedColor = 0;
    Rectf bar;
    glm::vec2 centres[2]{{0.0f, 0.0f}, {0.0f, 0.0f}};
    float radii[2]{15.0f, 10.0f};
    bool hovered[2]{false, false};
    glm::vec2 labelPosition{0.0f, 0.0f};
};

} // namespace gm
