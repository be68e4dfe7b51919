/*
 * Places two circles and their bar, and tests points against them. The results of layout() feed
 * the other methods, so it must run before them and again whenever editedColor changes.
 */
#include "options/TwoColorHeader.h"

#include <glm/geometric.hpp>

#include "core/Draw.h"

namespace gm {

void TwoColorHeader::layout(const glm::vec2& origin) {
    labelPosition = origin + glm::vec2(25.0f, 32.0f);
    radii[0] = editedColor == 0 ? 15.0f : 10.0f;
    radii[1] = editedColor == 0 ? 10.0f : 15.0f;
    centres[0] = origin + glm::vec2(40.0f, 62.0f);
    centres[1] = origin + glm::vec2(185.0f, 62.0f);
    // With the first colour edited the bar starts at x 55, that circle's right edge; otherwise it
    // starts at 45, under the small circle, which reaches 50 and is drawn over it.
    bar = Rectf(origin.x + 25.0f + 2.0f * radii[0], origin.y + 57.0f, origin.x + 175.0f, origin.y + 67.0f);
}

int TwoColorHeader::pick(const glm::vec2& point) const {
    for (int i = 0; i < 2; ++i) {
        const glm::vec2 d = point - centres[i];
        if (glm::dot(d, d) < pickDistanceSquared) return i;
    }
    return -1;
}

bool TwoColorHeader::hover(const glm::vec2& point) {
    bool changed = false;
    for (int i = 0; i < 2; ++i) {
        const bool now = glm::distance(point, centres[i]) < radii[i];
        changed = changed || now != hovered[i];
        hovered[i] = now;
    }
    return changed;
}

void TwoColorHeader::drawCircles(const Color& first, const Color& second, const ColorA& background,
                                 const Color& highlight) const {
    const Color colours[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        // Largest first: each smaller circle leaves just a ring of the one beneath.
        Draw::circle(centres[i], background, radii[i] + 3.0f);
        if (hovered[i]) Draw::circle(centres[i], ColorA(highlight, 1.0f), radii[i] + 2.0f);
        Draw::circle(centres[i], ColorA(colours[i], 1.0f), radii[i]);
    }
}

} // namespace gm
