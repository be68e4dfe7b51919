#pragma once
// A radio choice of a pop-up list: a press writes the button's number into the caller's int (or
// runs its callback) and leaves the event free for the list, which closes itself.
#include "widgets/Button.h"

namespace gm {

class PopUpButton : public Button {
public:
    // target is the caller's and must outlive the button.
    PopUpButton(Rectf& parentRect, Rectf& clipRect, const int& value, int& target, const glm::vec2& offset,
                const Format& format);
    ~PopUpButton() override = default;

    void mouseDown(MouseEvent& e) override;

private:
    int* target;
};

} // namespace gm
