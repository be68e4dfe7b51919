#pragma once
// A selector cell for one dynamic mode: as SelectorButton, and the mode last chosen in its row
// shows in the remembered colour while another is current.
#include "widgets/SelectorButton.h"

namespace gm {

class SelectorButtonMode : public SelectorButton {
public:
    // target and lastMode are the caller's and outlive the cell.
    SelectorButtonMode(const glm::vec2& size, const glm::vec2& position, const glm::vec2* ownerPosition,
                       const int& value, const std::string& label, std::function<void(int)> callback, int& target,
                       int& lastMode);

    void update() override;
    void runCallback() override;

protected:
    int* lastMode;
};

} // namespace gm
