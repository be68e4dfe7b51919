#pragma once
// A selector cell for a group of up to eight modes first..last: selected while the current mode
// lies in the group, a bar showing which of them was used last, and a press that chooses that
// remembered mode again.
#include "widgets/SelectorButton.h"

namespace gm {

class SelectorButtonCompactMode : public SelectorButton {
public:
    // target and remembered are the caller's and outlive the cell.
    SelectorButtonCompactMode(const glm::vec2& size, const glm::vec2& position, const glm::vec2* ownerPosition,
                              const std::string& label, const int& first, const int& last,
                              std::function<void(int)> callback, int& target, int& remembered);

    void update() override;
    void draw() override;
    void mouseDrag(platform::MouseEvent& e) override;
    void mouseDown(platform::MouseEvent& e) override;

    // The bar of the remembered mode, in screen coordinates.
    Rectf getBarRect() const;

protected:
    bool inGroup(int mode) const { return mode >= first && mode <= last; }

    int first;
    int last;
    int* remembered;
};

} // namespace gm
