#pragma once
// The full table of dynamic modes: the five family modes (40-44) in a column, the 5 x 8 grid
// of numbered modes (row r, column c is mode 8r + c) and the steady colour (45) as a tall cell
// at the right. Each row remembers the mode last picked in it and shows it while another mode
// is current. The cells only report a pick; the caller stores it. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "ui/ValueSelector.h"

namespace gm {

class DynamicModeSelector : public ValueSelector {
public:
    static const char* const familyNames[5];
    static constexpr float familyWidth = 70.0f;

    // value is the caller's and outlives the selector (or is re-bound).
    DynamicModeSelector(Rectf& parentRect, Rectf& clipRect, std::function<void(int)> callback, int& value,
                        const glm::vec2& offset, const Format& format);
    ~DynamicModeSelector() override;

    // Every cell shows and reports for this int from the next frame on; rowModes stay.
    void bindValue(int* value);

    // Per family row, the mode last picked in it; not saved. The cells point into it.
    std::vector<int> rowModes{0, 8, 16, 24, 32};
};

} // namespace gm
