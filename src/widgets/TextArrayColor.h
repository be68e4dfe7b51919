#pragma once
// One colour component from 0 to 1, shown and typed as a whole number from 0 to 255; Up and
// Down step by 1, with Shift by 10.
#include "widgets/TextArrayNumeric.h"

namespace gm {

class TextArrayColor : public TextArrayNumeric<float> {
public:
    // value is the caller's and must outlive the field.
    TextArrayColor(Rectf& parentRect, Rectf& clipRect, glm::vec2 offset, float& value, const Format& format);
    ~TextArrayColor() override = default;

    void applyText() override;
    void valueToText() override;
};

} // namespace gm
