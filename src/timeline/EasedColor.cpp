/*
 * Moves a colour one frame closer to its target: with the factor 0.4, a channel going from 0 to 1
 * passes 0.4, 0.64 and 0.784.
 */
#include "timeline/EasedColor.h"

#include <cmath>

namespace gm {

void EasedColor::step() {
    if (current == target) return;
    float* c[4] = {&current.r, &current.g, &current.b, &current.a};
    const float t[4] = {target.r, target.g, target.b, target.a};
    bool settled = true;
    for (int i = 0; i < 4; ++i) {
        *c[i] += factor * (t[i] - *c[i]);
        settled = settled && std::fabs(t[i] - *c[i]) <= tolerance;
    }
    // Copying the exact target lets the equality test at the top end the work on the next call.
    if (settled) current = target;
}

} // namespace gm
