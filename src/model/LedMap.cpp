/*
 * Flattens inclusive ranges into one index list, in the order given.
 */
#include "model/LedMap.h"

#include <algorithm>

namespace gm {

LedMap::LedMap(const std::vector<LedRange>& ranges) {
    for (const LedRange& range : ranges) {
        int step = range.from < range.to ? 1 : -1;
        for (int i = range.from;; i += step) {
            indices.push_back(i);
            // Tested after the push, so 5 to 5 gives one index and 5 to 3 gives 5, 4, 3.
            if (i == range.to)
                break;
        }
    }
    if (!indices.empty())
        firstLed = *std::min_element(indices.begin(), indices.end());
}

} // namespace gm
