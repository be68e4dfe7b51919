#pragma once
// A step cell over a second int: the step is applied to the stepped int, and the result is
// stored there and into the target.
#include "widgets/SelectorButtonAdd.h"

namespace gm {

class SelectorButtonModeAdd : public SelectorButtonAdd {
public:
    // target and stepped are the caller's and outlive the cell.
    SelectorButtonModeAdd(const glm::vec2& size, const glm::vec2& position, const glm::vec2* ownerPosition,
                          const int& step, const int& minimum, const int& maximum, std::function<void(int)> callback,
                          int& target, int& stepped, const bool& wrap);
};

} // namespace gm
