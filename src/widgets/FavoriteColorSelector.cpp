/*
 * Builds one cell per grid place and ties cell k to favourite slot k by pointers to the slot's
 * colour and used flag. The shared variables are held as a member, so those slots stay alive with
 * the selector.
 */
#include "widgets/FavoriteColorSelector.h"

#include "model/LiveControlVariables.h"
#include "widgets/SelectorButtonFavoriteColor.h"

namespace gm {

FavoriteColorSelector::FavoriteColorSelector(Rectf& parentRect, Rectf& clipRect, std::function<void(Color)> callback,
                                             Color& target, const glm::vec2& offset,
                                             std::shared_ptr<LiveControlVariables> vars, const Format& format)
    : FavoriteSelector(parentRect, clipRect, offset, format), variables(std::move(vars)) {
    // Both callbacks are set before layOut, because each cell receives them as it is made. They
    // capture this, so a cell must not call them after the selector is gone.
    notUsedElsewhereCllbck = [this](Color c) {
        for (const auto& cell : cells) {
            auto colour = std::dynamic_pointer_cast<SelectorButtonFavoriteColor>(cell);
            if (colour && colour->isSet() && colour->getValue() == c) return false;
        }
        return true;
    };
    resetCallback = [this] { variables->resetFavoriteColors(); };
    layOut(format, [&](size_t k, const glm::vec2& at) {
        FavoriteColorSlot& slot = variables->favoriteColors.at(k);
        auto cell = std::make_shared<SelectorButtonFavoriteColor>(cellSize, at, getScreenPosition(), callback, target,
                                                                  &slot.color, &slot.used);
        cell->reset = resetCallback;
        cell->notUsedElsewhere = notUsedElsewhereCllbck;
        return cell;
    });
}

void FavoriteColorSelector::bindColor(Color* target) {
    // Cells of another type are skipped.
    for (const auto& cell : cells)
        if (auto colour = std::dynamic_pointer_cast<SelectorButtonFavoriteColor>(cell)) colour->bindTarget(target);
}

} // namespace gm
