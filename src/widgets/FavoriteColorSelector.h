#pragma once
// The live-control grid of favourite colours, one cell per colour slot of the live-control
// variables: a click applies a favourite or stores the colour being edited into an empty slot.
#include <functional>
#include <memory>

#include "core/Color.h"
#include "widgets/FavoriteSelector.h"

namespace gm {

class LiveControlVariables;

class FavoriteColorSelector : public FavoriteSelector {
public:
    // Throws std::out_of_range when the grid has more cells than the variables have slots.
    FavoriteColorSelector(Rectf& parentRect, Rectf& clipRect, std::function<void(Color)> callback, Color& target,
                          const glm::vec2& offset, std::shared_ptr<LiveControlVariables> variables,
                          const Format& format);

    // The cells compare with and store this colour from now on.
    void bindColor(Color* target);

    // True when no filled cell of this picker holds the colour.
    std::function<bool(Color)> notUsedElsewhereCllbck;
    std::function<void()> resetCallback;

private:
    std::shared_ptr<LiveControlVariables> variables;
};

} // namespace gm
