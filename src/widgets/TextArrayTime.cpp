/*
 * Binds the field to the owner's milliseconds: committed text is parsed and stored, and a change
 * of the variable from outside is formatted back into the text. lastValue marks what the text
 * already shows, so syncValue does not repeat the work of applyText.
 */
#include "widgets/TextArrayTime.h"

#include <cmath>

#include "core/Draw.h"
#include "core/TimeUtils.h"

namespace gm {

namespace {

struct TimeSizes {
    glm::vec2 zero;
    float timeCodeWidth;
};

// Measured once per process.
const TimeSizes& timeSizes() {
    static const TimeSizes sizes{Draw::measureText("0", 13.0f), Draw::measureText("00:00.000", 13.0f).x};
    return sizes;
}

} // namespace

TextArrayTime::TextArrayTime(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, int& valueMs,
                             const Format& format)
    : TextArray(parentRect, clipRect, offset, format), value(valueMs), lastValue(valueMs) {
    // lastValue starts equal to value, so syncValue would not write this first text.
    text.setText(utils::formatTime(value, true));
    resize();
}

void TextArrayTime::setTextAlign() {
    const TimeSizes& s = timeSizes();
    // An empty field is measured as one "0", so right alignment leaves the room of one digit.
    const float w = text.getText().empty() ? s.zero.x : text.getWidth();
    const float boxW = boxRect.getWidth(), boxH = boxRect.getHeight();
    if (textAlign == 2) textPos.x = (boxW - s.timeCodeWidth) * 0.5f + textOrigin.x;
    else if (textAlign == 1) textPos.x = boxW + textOrigin.x - w - 3.0f;
    else if (textAlign == 0) textPos.x = textOrigin.x + 3.0f;
    textPos.y = std::round((boxH - s.zero.y) * 0.5f + textOrigin.y + s.zero.y - 3.0f);
}

void TextArrayTime::applyText() {
    const int ms = utils::parseTime(text.getText());
    value = ms;
    lastValue = ms;
    text.setText(utils::formatTime(ms, true));
    updateLayout();
    // Runs last, when value, lastValue and the text already agree.
    if (onApply) onApply(ms);
}

void TextArrayTime::syncValue() {
    if (value == lastValue) return;
    redraw = true;
    text.setText(utils::formatTime(value, true));
    updateLayout();
    lastValue = value;
}

} // namespace gm
