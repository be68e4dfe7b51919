#pragma once

namespace gm {

// Element kinds; the values are written to project files. The options window also takes 1000
// (the track panel) through the same channel, hence a plain int-based enum.
enum ElementType : int {
    groupedElement = 0,
    imageElement = 1,
    solidElement = 2,
    gradientElement = 3,
    flashElement = 4,
    rainbowElement = 5,
    dotsElement = 6,
    pulseElement = 7,
    crossfadeElement = 8,
};

} // namespace gm
