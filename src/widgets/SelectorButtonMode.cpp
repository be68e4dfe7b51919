/*
 * Colours a mode cell by two ints it shares with its owner, the current mode and the last one
 * chosen, and writes the second when the cell is activated.
 */
#include "widgets/SelectorButtonMode.h"

#include <string>

#include "platform/Log.h"

namespace gm {

SelectorButtonMode::SelectorButtonMode(const glm::vec2& size, const glm::vec2& position,
                                       const glm::vec2* ownerPosition, const int& value, const std::string& label,
                                       std::function<void(int)> callback, int& target, int& lastMode)
    : SelectorButton(size, position, ownerPosition, value, label, std::move(callback), target),
      lastMode(&lastMode) {}

void SelectorButtonMode::update() {
    // Being current outranks hover, while hover outranks being remembered.
    if (*target == value) state = selected;
    else if (*lastMode == value && state != hovered) state = remembered;
}

// The choice is recorded before the callback, so code run from it already reads the new last mode.
void SelectorButtonMode::runCallback() {
    *lastMode = value;
    LW_LOG_I(std::to_string(value));
    callback(value);
}

} // namespace gm
