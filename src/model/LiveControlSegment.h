#pragma once
// The live set-up of one prop half: colour, dynamic mode and speed.
#include <string>

#include "core/Color.h"
#include "platform/JsonTree.h"

namespace gm {

class LiveControlSegment {
public:
    static constexpr int colorMode = 45; // steady colour; the highest mode index
    static constexpr int maxSpeed = 7;

    explicit LiveControlSegment(const Color& color = Color(0, 0, 0), int mode = colorMode, int speed = 0);

    // The live program's text of this segment: "c0x" and the colour as three two-digit
    // lower-case hexadecimal components, "e" and the mode code, "s" and the speed unless the
    // mode is the steady colour. Components are clamped to 0..1 (NaN as 0), so the colour
    // always takes exactly six digits.
    std::string getProgramText() const;

    // The unnamed object {"r", "g", "b", "mode", "speed"}.
    platform::JsonTree toJson() const;
    // Reads a segment object: a missing component is 0, a missing mode or speed keeps the
    // current one. Components are clamped to 0..1, the mode to 0..45 and the speed to 0..7,
    // the ranges the program text and the selectors take.
    void loadSegment(const platform::JsonTree& node);

    bool operator!=(const LiveControlSegment& other) const;

    Color color;
    int mode = colorMode;
    int speed = 0;
};

} // namespace gm
