#pragma once
#include "model/LedRange.h"

#include <vector>

namespace gm {

// The LED indices of a segment or a whole device, in the order the device addresses them.
// Empty for every catalogue entry except the full buugeng, whose second blade runs backwards.
struct LedMap {
    std::vector<int> indices;
    int firstLed = 0; // smallest index; 0 when empty

    LedMap() = default;
    explicit LedMap(const std::vector<LedRange>& ranges);

    bool operator==(const LedMap& other) const { return firstLed == other.firstLed && indices == other.indices; }
    bool operator!=(const LedMap& other) const { return !(*this == other); }
};

} // namespace gm
