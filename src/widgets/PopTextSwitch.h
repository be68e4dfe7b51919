#pragma once
// A pop-up list button with two labels: the label while the caller's flag is true, the alternate
// label while it is false; nothing at all while the label is empty.
#include "widgets/PopSubButton.h"

namespace gm {

class PopTextSwitch : public PopSubButton {
public:
    // flag is the caller's and must outlive the button.
    PopTextSwitch(Rectf& parentRect, Rectf& clipRect, const int& eventCode, bool& flag, const glm::vec2& offset,
                  const Format& format);
    ~PopTextSwitch() override = default;

    void draw() override;
    bool isVisible() const override { return true; }
};

} // namespace gm
