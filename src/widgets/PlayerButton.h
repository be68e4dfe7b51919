#pragma once
// One of a row of buttons bound to the caller's current choice: a click calls the callback with
// the button's own number; the chosen one shows the pressed colour and white text, the others
// their current background and dimmed text.
#include <functional>

#include "widgets/Button.h"

namespace gm {

class PlayerButton : public Button {
public:
    // current is the caller's and must outlive the button.
    PlayerButton(Rectf& parentRect, Rectf& clipRect, std::function<void(int)> callback, const int& value, int& current,
                 const glm::vec2& offset, const Format& format);
    ~PlayerButton() override = default;
    void draw() override;

private:
    int* current;
};

} // namespace gm
