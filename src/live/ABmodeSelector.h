#pragma once
// Picks the live-control AB mode: "A+B" (0), "A" (1) or "B" (2). The cells only report the
// pick; the caller stores it. Main thread only.
#include <functional>

#include "ui/ValueSelector.h"

namespace gm {

class ABmodeSelector : public ValueSelector {
public:
    // value is the caller's and outlives the selector.
    ABmodeSelector(Rectf& parentRect, Rectf& clipRect, std::function<void(int)> callback, int& value,
                   const glm::vec2& offset, const Format& format);
    ~ABmodeSelector() override;
};

} // namespace gm
