/*
 * Fills the picker with one cell per grid position, each bound to the slot of the live-control
 * variables with the same number. The cells are given pointers into those slots, and the selector
 * shares ownership of the variables. A common predicate and a common reset tie the cells together:
 * both walk the whole grid when called.
 */
#include "widgets/FavoriteModeSelector.h"

#include "model/LiveControlVariables.h"

namespace gm {

FavoriteModeSelector::FavoriteModeSelector(Rectf& parentRect, Rectf& clipRect,
                                           std::function<void(LiveSegmentList)> callback, LiveSegmentList& target,
                                           const glm::vec2& offset, std::shared_ptr<LiveControlVariables> vars,
                                           const Format& format)
    : FavoriteSelector(parentRect, clipRect, offset, format), variables(std::move(vars)) {
    // Assigned before layOut, because each cell copies it there. The walk over cells happens at
    // call time, so it covers cells added afterwards too.
    notUsedElsewhereCllbck = [this](LiveSegmentList list) {
        for (const auto& cell : cells) {
            auto mode = std::dynamic_pointer_cast<SelectorButtonFavoriteMode>(cell);
            if (mode && mode->isSet() && SelectorButtonFavoriteMode::sameSegments(mode->getValue(), list))
                return false;
        }
        return true;
    };
    layOut(format, [&](size_t k, const glm::vec2& at) {
        // k runs row by row: with 4 columns, row 1, column 2 uses slot 6.
        FavoriteModeSlot& slot = variables->favoriteModes.at(k);
        auto cell = std::make_shared<SelectorButtonFavoriteMode>(cellSize, at, getScreenPosition(), callback, target,
                                                                 &slot.segments, &slot.used);
        // Reset empties every mode set of the picker.
        cell->reset = [this] {
            for (const auto& c : cells)
                if (auto mode = std::dynamic_pointer_cast<SelectorButtonFavoriteMode>(c)) mode->erase();
        };
        cell->notUsedElsewhere = notUsedElsewhereCllbck;
        return cell;
    });
}

} // namespace gm
