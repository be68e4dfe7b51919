/*
 * Keeps a number field and the owner's variable in step. applyText carries typed text into the
 * variable, and syncValue carries changes of the variable back into the text. lastValue records
 * the number the text was written from, so an unchanged number needs no rewrite. The shown number
 * is the variable plus offsetValue, and min and max bound the shown number.
 */
#include "widgets/TextArrayNumeric.h"

#include <algorithm>
#include <limits>

#include "core/TextUtils.h"

namespace gm {

namespace {

bool isNan(int) { return false; }
bool isNan(float v) { return std::isnan(v); }
bool isNan(double v) { return std::isnan(v); }

// The parsed number in the field's type: ints truncate toward zero. A number beyond the int
// range lands on its edge instead of overflowing the conversion.
template <typename T>
T fromParsed(float p) {
    if constexpr (std::is_same<T, int>::value) {
        const double t = std::trunc(double(p));
        // Typing 3000000000 gives 2147483647. The tests come before the cast because casting a
        // double outside the int range is undefined.
        if (t >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
        if (t <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
        return int(t);
    } else {
        return T(p);
    }
}

} // namespace

template <typename T>
TextArrayNumeric<T>::TextArrayNumeric(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, T& value,
                                      const Format& format, T min, T max)
    : TextArray(parentRect, clipRect, offset, format), value(value), lastValue(value),
      offsetValue(T(format.valueOffset)), min(min), max(max) {
    valueToText();
    resize();
}

template <typename T>
void TextArrayNumeric<T>::valueToText() {
    const int q = format.quasiRoundingPrecision;
    if constexpr (std::is_same<T, int>::value) {
        text.setText(utils::toString(value + offsetValue));
    } else {
        double x = double(value + offsetValue);
        // With q = 100, 1.236 becomes floor(124.1) / 100 = 1.24; the variable itself keeps its
        // full precision.
        if (q > 0) x = std::floor(x * q + 0.5) / q;
        text.setText(utils::toString(x));
    }
}

template <typename T>
void TextArrayNumeric<T>::clampValue() {
    // A shown range of 1 to 10 with offset 1 holds the variable within 0 to 9.
    value = std::min(T(max - offsetValue), std::max(T(min - offsetValue), value));
}

template <typename T>
void TextArrayNumeric<T>::increaseValue(bool big) {
    // lastValue is left behind, so the next syncValue rewrites the text if the step changed the
    // value.
    value += steps[big ? 1 : 0];
    clampValue();
}

template <typename T>
void TextArrayNumeric<T>::decreaseValue(bool big) {
    value -= steps[big ? 1 : 0];
    clampValue();
}

template <typename T>
void TextArrayNumeric<T>::applyText() {
    const float p = utils::parseFloat(text.getText());
    T v;
    if constexpr (std::is_same<T, float>::value) v = p - offsetValue;
    else v = fromParsed<T>(p) - offsetValue;
    const int r = format.roundingPrecision;
    if constexpr (!std::is_same<T, int>::value) {
        if (r != 0) v = T(std::floor(double(v) * r + 0.5) / r);
    }
    value = v;
    // The default text is taken as it stands, even outside the range.
    if (text.getText() != format.defaultText) {
        if (v > max - offsetValue) v = max - offsetValue;
        if (v < min - offsetValue) v = min - offsetValue;
        value = v;
    }
    lastValue = v;
    // Writing the text from the stored value shows the rounding and clamping: with a maximum of
    // 100, a typed 250 turns into 100.
    valueToText();
    updateLayout();
}

template <typename T>
void TextArrayNumeric<T>::syncValue() {
    // NaN never equals itself, so a NaN variable is written out and redrawn on each call.
    if (value == lastValue && !isNan(value) && !isNan(lastValue)) return;
    valueToText();
    updateLayout();
    lastValue = value;
    redraw = true;
}

template class TextArrayNumeric<int>;
template class TextArrayNumeric<float>;
template class TextArrayNumeric<double>;

} // namespace gm
