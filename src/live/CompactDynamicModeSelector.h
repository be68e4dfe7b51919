#pragma once
// The dynamic modes in a short form: one cell per family row standing for the row's eight
// numbered modes (8r to 8r + 7), with "previous" and "next" arrows that step through them,
// wrapping within the row, and the number (1-8) of the row's mode; then the steady colour
// (45). The family modes 40-44 cannot be picked here. A family cell picks the mode last used
// in its row. Main thread only.
#include <functional>
#include <vector>

#include "ui/ValueSelector.h"

namespace gm {

class CompactDynamicModeSelector : public ValueSelector {
public:
    // value is the caller's and outlives the selector (or is re-bound).
    CompactDynamicModeSelector(Rectf& parentRect, Rectf& clipRect, std::function<void(int)> callback, int& value,
                               const glm::vec2& offset, const Format& format);
    ~CompactDynamicModeSelector() override;

    // Every cell shows and changes this int from the next frame on; rowModes stay.
    void bindValue(int* value);

    // Per family row, the mode last used in it; not saved. The cells point into it.
    std::vector<int> rowModes{0, 8, 16, 24, 32};
};

} // namespace gm
