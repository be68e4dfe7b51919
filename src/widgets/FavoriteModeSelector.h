#pragma once
// The live-control grid of favourite mode sets, one cell per mode-set slot of the live-control
// variables: a click applies a favourite set or stores the set being edited into an empty slot.
#include <functional>
#include <memory>

#include "widgets/FavoriteSelector.h"
#include "widgets/SelectorButtonFavoriteMode.h"

namespace gm {

class LiveControlVariables;

class FavoriteModeSelector : public FavoriteSelector {
public:
    // Throws std::out_of_range when the grid has more cells than the variables have slots.
    FavoriteModeSelector(Rectf& parentRect, Rectf& clipRect, std::function<void(LiveSegmentList)> callback,
                         LiveSegmentList& target, const glm::vec2& offset,
                         std::shared_ptr<LiveControlVariables> variables, const Format& format);

    // True when no filled cell of this picker holds an equal set.
    std::function<bool(LiveSegmentList)> notUsedElsewhereCllbck;

private:
    std::shared_ptr<LiveControlVariables> variables;
};

} // namespace gm
