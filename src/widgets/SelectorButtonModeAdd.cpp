/*
 * Builds a step cell that counts from an int of its own instead of from the target.
 */
#include "widgets/SelectorButtonModeAdd.h"

namespace gm {

SelectorButtonModeAdd::SelectorButtonModeAdd(const glm::vec2& size, const glm::vec2& position,
                                             const glm::vec2* ownerPosition, const int& step, const int& minimum,
                                             const int& maximum, std::function<void(int)> callback, int& target,
                                             int& stepped, const bool& wrap)
    : SelectorButtonAdd(size, position, ownerPosition, step, minimum, maximum, std::move(callback), target, wrap) {
    // Set after the base constructor has run, so steps start from stepped; its address is kept, so
    // it must outlive the cell.
    source = &stepped;
}

} // namespace gm
