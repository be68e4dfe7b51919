#pragma once
// A text field that edits a number the owner keeps and binds by reference (T = int, float or
// double): the field follows the variable every frame and writes it when an edit is committed,
// kept within [min - offset, max - offset]. The offset shifts the shown number (a 0-based index
// shown 1-based uses 1); Up and Down step by steps[0], with Shift by steps[1]. Main thread only.
#include <cmath>
#include <type_traits>

#include "widgets/TextArray.h"

namespace gm {

template <typename T>
class TextArrayNumeric : public TextArray {
    static_assert(std::is_same<T, int>::value || std::is_same<T, float>::value || std::is_same<T, double>::value,
                  "numeric fields edit int, float or double");

public:
    // value is the caller's and must outlive the field.
    TextArrayNumeric(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, T& value, const Format& format,
                     T min, T max);
    ~TextArrayNumeric() override = default;

    void increaseValue(bool big) override;
    void decreaseValue(bool big) override;
    void applyText() override;
    void syncValue() override;
    // Writes the text from the variable; the caller lays out afterwards.
    virtual void valueToText();

    // [0] small, [1] big (Shift); both 0 unless the owner sets them.
    T steps[2] = {T(0), T(0)};

    T getMin() const { return min; }
    T getMax() const { return max; }

protected:
    void clampValue();

    T& value;
    T lastValue;
    T offsetValue;
    T min;
    T max;
};

extern template class TextArrayNumeric<int>;
extern template class TextArrayNumeric<float>;
extern template class TextArrayNumeric<double>;

} // namespace gm
