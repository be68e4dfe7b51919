#pragma once
// A colour that eases toward a target, one step per frame: each channel moves by the factor
// times what remains, and lands on the target once every channel is within the tolerance, so
// that it stops changing (and stops asking for redraws) instead of creeping on forever.
#include "core/Color.h"

namespace gm {

class EasedColor {
public:
    static constexpr float tolerance = 0.01f;

    explicit EasedColor(const ColorA& colour = ColorA(1.0f, 1.0f, 1.0f, 1.0f), float factor = 0.4f)
        : current(colour), target(colour), factor(factor) {}

    void setTarget(const ColorA& colour) { target = colour; }
    // Jumps to the colour at once.
    void set(const ColorA& colour) { current = target = colour; }
    void step();

    const ColorA& get() const { return current; }
    const ColorA& getTarget() const { return target; }
    bool isSettled() const { return current == target; }
    float getFactor() const { return factor; }

private:
    ColorA current;
    ColorA target;
    float factor;
};

} // namespace gm
