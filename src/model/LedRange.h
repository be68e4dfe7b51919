#pragma once

namespace gm {

// An inclusive run of LED indices; it counts down when from > to.
struct LedRange {
    int from = 0;
    int to = 0;
};

} // namespace gm
