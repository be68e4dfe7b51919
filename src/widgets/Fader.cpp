/*
 * Keeps a bound variable, a handle and a typing box in step. Mouse input goes through
 * setHandlePos, which turns a pixel into a value and writes the variable; setHandlePosByValue goes
 * the other way, for values typed or changed elsewhere. update notices such changes by comparing
 * the variable with lastValue, so code here that writes the variable stores lastValue too. The
 * constructor runs setup, which creates the text field that draw and the event handlers then use
 * without a check.
 */
#include "widgets/Fader.h"

#include <algorithm>
#include <cmath>

#include "core/Cursor.h"
#include "core/Draw.h"

namespace gm {

namespace {

// Track values become the variable's type: int truncates toward zero.
template <typename T>
T fromFloat(float v) {
    return T(v);
}

// For an int fader, cuts a breakpoint the way fromFloat cuts min and max, so 2.9 is compared as 2.
// Only the segment search uses this; the interpolation works on the uncut breakpoints.
template <typename T>
float breakpointAs(float b) {
    return std::is_same<T, int>::value ? std::trunc(b) : b;
}

} // namespace

template <typename T>
typename Fader<T>::Format& Fader<T>::Format::setRoundingPrecision(int n) {
    // Two decimals give 100. n must stay at 9 or below, since 10^10 does not fit a 32-bit int.
    roundingPrecision = 1;
    for (int i = 0; i < n; ++i)
        roundingPrecision *= 10;
    return *this;
}

template <typename T>
Fader<T>::Fader(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, T& value, const Format& format)
    : UiComponent(parentRect, clipRect, offset) {
    setup(parentRect, clipRect, offset, value, format);
}

template <typename T>
void Fader<T>::setup(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, T& value, const Format& fmt) {
    this->parentRect = &parentRect;
    this->clipRect = &clipRect;
    format = fmt;
    message = fmt.message;
    unitLabel = fmt.unitLabel;
    this->offset = offset;
    setSize(fmt.size);
    align = fmt.align;
    verticalAlign = fmt.verticalAlign;
    updatePosition();
    placeTrack();

    this->value = &value;
    lastValue = value;
    roundingPrecision = fmt.roundingPrecision;

    // Breakpoints must ascend: the first and last become min and max, and the segment search walks
    // upward. An empty list means 0 to 100, a single b means 0 to b.
    breakpoints = fmt.scaleBreakpoints;
    if (breakpoints.empty()) breakpoints = {0.0f, 100.0f};
    else if (breakpoints.size() == 1) breakpoints = {0.0f, breakpoints[0]};
    min = fromFloat<T>(breakpoints.front());
    max = fromFloat<T>(breakpoints.back());
    defaultValue = std::max(min, std::min(max, fmt.defaultValue));

    spaceRatio = fmt.breakpointSpaceRatio;
    // There must be one ratio per segment; any other count gives equal widths. Dividing by the sum
    // turns {1, 3} into {0.25, 0.75}, so running sums can be compared with a track fraction.
    if (spaceRatio.empty() || spaceRatio.size() != breakpoints.size() - 1)
        spaceRatio.assign(breakpoints.size() - 1, 1.0f);
    float sum = 0.0f;
    for (float r : spaceRatio)
        sum += r;
    for (float& r : spaceRatio)
        r /= sum;

    TextArray::Format box;
    box.setLabel(fmt.label)
        .setTooltip(fmt.message)
        .setSize({45.0f, 20.0f})
        .setVerticalAlign(1)
        .setTextAlign(2)
        .setMaxLength(8)
        .setColorBackground({0.2421f, 0.2421f, 0.2578f, 1.0f})
        .setColorBorder({0.2421f, 0.2421f, 0.2578f, 1.0f})
        .setColorLabel(ColorA(fmt.colorLabel, 1.0f))
        .setColorText(ColorA(fmt.colorText, 1.0f))
        .setColorDisabledBackground({0.159f, 0.159f, 0.159f, 1.0f})
        .setColorDisabledBorder({0.159f, 0.159f, 0.159f, 1.0f})
        .setColorDisabledLabel(ColorA(fmt.colorDisabledLabel, 1.0f))
        .setColorFocusBackground({0.0f, 0.0f, 0.0f, 1.0f})
        .setColorFocusBorder(ColorA(fmt.colorHandle, 1.0f))
        .setQuasiRoundingPrecision(fmt.quasiRoundingPrecision)
        .setUniqueValues(fmt.uniqueValues)
        .setDefaultText(std::to_string(defaultValue));
    // The box hangs on the fader's own rect and writes the same variable. Its limits are separate
    // from the breakpoints: with a track to 100 and textMax 200, a typed 150 stays and the handle
    // rests at the right end.
    textField = std::make_shared<TextArrayNumeric<T>>(rect, clipRect, glm::vec2(fmt.textHorizontalOffset, 0.0f),
                                                      value, box, fmt.textMin, fmt.textMax);
    textField->steps[0] = fmt.incrementSmall;
    textField->steps[1] = fmt.incrementBig;
    // Each setup makes a new text field, so a callback registered earlier has to be handed on.
    if (callback) textField->onEditEnd = callback;
    warning = false;
    // Needs the track, the breakpoints and the normalised ratios, so it comes after them.
    setHandlePosByValue();
    redraw = true;
}

template <typename T>
void Fader<T>::placeTrack() {
    track = Rectf(position.x, position.y + 3.0f, position.x + sizeRect.getWidth(), position.y + 6.0f);
}

template <typename T>
void Fader<T>::onValueChanged(const std::function<void()>& cb) {
    callback = cb;
    textField->onEditEnd = cb;
}

template <typename T>
void Fader<T>::updateWarning(bool on) {
    // A call while hidden changes nothing, not even the flag, so it has to be repeated once the
    // fader is visible.
    if (!isVisible() || on == warning) return;
    warning = on;
    TextArray::Format box = textField->getFormat();
    box.colorText = ColorA(on ? format.colorWarning : format.colorText, 1.0f);
    box.colorLabel = ColorA(on ? format.colorWarning : format.colorLabel, 1.0f);
    textField->setup(rect, *clipRect, textField->getOffset(), box);
    redraw = true;
}

// Finds the first breakpoint not below the value and interpolates in the segment before it. With
// breakpoints {0, 10, 100}, equal ratios and a 200 px track, 55 lies halfway through the second
// segment: 200 * (0.5 * 45 / 90 + 0.5) = 150. Values beyond the ends pin the handle there.
template <typename T>
void Fader<T>::setHandlePosByValue() {
    const T v = *value;
    const size_t n = breakpoints.size();
    size_t i = 0;
    while (i < n && double(breakpointAs<T>(breakpoints[i])) < double(v))
        ++i;
    const float w = track.getWidth();
    if (i == 0) handlePos = 0.0f;
    else if (i == n) handlePos = w;
    else {
        float before = 0.0f;
        for (size_t k = 0; k + 2 <= i; ++k)
            before += spaceRatio[k];
        const float lo = breakpoints[i - 1], hi = breakpoints[i];
        handlePos = w * (spaceRatio[i - 1] * (float(v) - lo) / (hi - lo) + before);
    }
    lastValue = v;
}

// The inverse of setHandlePosByValue: 150 px of 200 is fraction 0.75, the first segment uses up
// 0.5, and 10 + 90 * 0.25 / 0.5 gives 55.
template <typename T>
void Fader<T>::setHandlePos(float x) {
    const float w = track.getWidth();
    handlePos = std::max(0.0f, std::min(w, x - position.x));
    const float f = w > 0.0f ? handlePos / w : 0.0f;
    float acc = 0.0f;
    size_t i = 0;
    for (; i < spaceRatio.size(); ++i) {
        if (spaceRatio[i] + acc >= f) break;
        acc += spaceRatio[i];
    }
    // Stays when the float ratios add up to slightly less than the fraction and the loop finds no
    // segment.
    T v = max;
    if (i < spaceRatio.size()) {
        float fv = breakpoints[i] + (breakpoints[i + 1] - breakpoints[i]) * (f - acc) / spaceRatio[i];
        // Rounds halves upward before the conversion to T: with precision 1 an int fader turns 3.9
        // into 4, with 0 it truncates to 3.
        if (roundingPrecision != 0)
            fv = float(std::floor(double(fv) * roundingPrecision + 0.5) / roundingPrecision);
        v = fromFloat<T>(fv);
    }
    *value = v;
    // With lastValue equal, update leaves the handle under the mouse instead of moving it to the
    // rounded value.
    lastValue = v;
    if (callback) callback();
}

template <typename T>
void Fader<T>::setFaderAlign() {
    updatePosition();
    placeTrack();
}

template <typename T>
bool Fader<T>::overTrack(const MouseEvent& e) const {
    const glm::vec2 p(e.getPos());
    return p.x >= track.x1 - 3.0f && p.x <= track.x2 + 3.0f && p.y >= track.y1 - 3.0f && p.y <= track.y2 + 3.0f;
}

template <typename T>
void Fader<T>::update() {
    if (*value != lastValue) {
        setHandlePosByValue();
        redraw = true;
    }
    textField->update();
}

template <typename T>
void Fader<T>::resize() {
    updatePosition();
    placeTrack();
    // Comes after updatePosition, because the box is placed relative to this fader's rect.
    textField->resize();
    setHandlePosByValue();
    redraw = true;
}

template <typename T>
void Fader<T>::mouseMove(MouseEvent& e) {
    if (!isFor(e) || !enabled) return;
    if (overTrack(e)) {
        Cursor::setTooltip(message, Rectf(track.x1 - 3.0f, track.y1 - 3.0f, track.x2 + 3.0f, track.y2 + 3.0f));
        hovering = true;
        redraw = true;
    } else if (hovering) {
        hovering = false;
        redraw = true;
    }
    textField->mouseMove(e);
}

template <typename T>
void Fader<T>::mouseDown(MouseEvent& e) {
    if (!isFor(e) || !enabled) return;
    if (overTrack(e)) {
        dragging = true;
        setHandlePos(float(e.getX()));
        redraw = true;
    }
    textField->mouseDown(e);
}

template <typename T>
void Fader<T>::mouseDrag(MouseEvent& e) {
    if (!isFor(e) || !enabled) return;
    // Only the press has to hit the track; the drag goes on when the pointer strays above or below
    // it.
    if (dragging) {
        setHandlePos(float(e.getX()));
        redraw = true;
    }
    textField->mouseDrag(e);
}

// Ends the drag wherever the button is released, hence no test of the position.
template <typename T>
void Fader<T>::mouseUp(MouseEvent&) {
    dragging = false;
    redraw = true;
}

template <typename T>
void Fader<T>::mouseDoubleClick(MouseEvent& e) {
    textField->mouseDoubleClick(e);
    if (!isVisible() || !overTrack(e)) return;
    T v = defaultValue;
    // The default is rounded like a dragged value; for int it is already whole.
    if (roundingPrecision != 0 && !std::is_same<T, int>::value)
        v = T(std::floor(double(v) * roundingPrecision + 0.5) / roundingPrecision);
    lastValue = v;
    *value = v;
    setHandlePosByValue();
    redraw = true;
}

template <typename T>
void Fader<T>::keyDown(KeyEvent& e) {
    textField->keyDown(e);
}

template <typename T>
bool Fader<T>::newRender() {
    // Returns before asking the text field, whose own request is then picked up by the next call.
    if (redraw) {
        redraw = false;
        return true;
    }
    return textField->newRender();
}

template <typename T>
void Fader<T>::setEnabled(bool on) {
    enabled = on;
    textField->setEnabled(on);
    redraw = true;
}

template <typename T>
void Fader<T>::setHidden(bool on) {
    hidden = on;
    textField->setHidden(on);
    redraw = true;
}

template <typename T>
Color Fader<T>::unitLabelColour() const {
    if (!enabled) return format.colorDisabledLabel;
    return warning ? format.colorWarning : format.colorLabel;
}

template <typename T>
void Fader<T>::draw() {
    if (!isVisible()) return;
    Color handle = dragging ? format.colorFocusHandle : hovering ? format.colorHoverHandle : format.colorHandle;
    const std::vector<Color>* strip = &format.colorStrip;
    if (!enabled) {
        strip = &format.colorStripDisabled;
        handle = format.colorDisabledHandle;
    }
    const float w = track.getWidth();
    // k + 1 colours make k equal gradients: three colours on 200 px meet at 100. A bar needs at
    // least two entries, which is why the setters for one colour store it twice.
    if (strip->size() > 1) {
        const size_t k = strip->size() - 1;
        for (size_t i = 0; i < k; ++i) {
            const Rectf part(track.x1 + float(i) * w / float(k), track.y1, track.x1 + float(i + 1) * w / float(k),
                             track.y2);
            Draw::gradientRect(part, ColorA((*strip)[i], 1.0f), ColorA((*strip)[i + 1], 1.0f));
        }
    }
    const glm::vec2 centre(track.x1 + handlePos, (track.y1 + track.y2) * 0.5f);
    Draw::diamond(centre, ColorA(0.08f, 0.08f, 0.08f, 0.4f), 7.0f);
    Draw::diamond(centre, ColorA(handle, 1.0f), 5.0f);
    textField->draw();
    if (!unitLabel.empty()) {
        const Rectf box = textField->getBoxScreenRect();
        Draw::text(unitLabel, {box.x2 + 5.0f, box.y2 - 5.0f}, ColorA(unitLabelColour(), 1.0f), 13.0f);
    }
}

// The member definitions live in this source file, so another T needs a line here, an extern line
// in the header and a place in its static_assert.
template class Fader<int>;
template class Fader<float>;
template class Fader<double>;

} // namespace gm
