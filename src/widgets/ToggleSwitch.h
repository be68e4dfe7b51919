#pragma once
// The on/off slider: a click flips the caller's bool. Drawn from three shared pictures: the track
// tinted with the background (the pressed colour while on) and the knob, on or off.
#include "widgets/Button.h"

namespace gm {

class ToggleSwitch : public Button {
public:
    // value is the caller's and must outlive the switch.
    ToggleSwitch(Rectf& parentRect, Rectf& clipRect, bool& value, const glm::vec2& offset, const Format& format);
    ~ToggleSwitch() override = default;
    void draw() override;
};

} // namespace gm
