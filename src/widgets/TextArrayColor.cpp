/*
 * Shows a 0-to-1 float as a whole number on top of the numeric field, converting in both
 * directions and clamping what is typed.
 */
#include "widgets/TextArrayColor.h"

#include <algorithm>
#include <cmath>

#include "core/TextUtils.h"

namespace gm {

TextArrayColor::TextArrayColor(Rectf& parentRect, Rectf& clipRect, glm::vec2 offset, float& value,
                               const Format& format)
    : TextArrayNumeric<float>(parentRect, clipRect, offset, value, format, 0.0f, 1.0f) {
    steps[0] = 1.0f / 255.0f;
    steps[1] = 10.0f / 255.0f;
    // The base wrote the text before this class's valueToText was in place.
    valueToText();
    resize();
}

void TextArrayColor::valueToText() {
    // 0.5 gives 127.5, which lround takes away from zero to 128.
    text.setText(utils::toString(std::lround(double(value) * 255.0)));
}

void TextArrayColor::applyText() {
    float v = utils::parseFloat(text.getText()) / 255.0f;
    v = std::min(1.0f, std::max(0.0f, v));
    value = v;
    // Equal to value, so the next syncValue sees no change.
    lastValue = v;
    valueToText();
    updateLayout();
}

} // namespace gm
