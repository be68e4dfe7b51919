#pragma once
// A time in milliseconds the owner keeps, shown and typed as minutes, seconds and milliseconds
// ("00:00.000"). Centred, it is placed by the width of a full time code so that it does not
// shift as its digits change. Up and Down do nothing.
#include <functional>

#include "widgets/TextArray.h"

namespace gm {

class TextArrayTime : public TextArray {
public:
    // valueMs is the caller's and must outlive the field.
    TextArrayTime(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, int& valueMs, const Format& format);
    ~TextArrayTime() override = default;

    void setTextAlign() override;
    void applyText() override;
    void syncValue() override;

    // Runs with the new value after a typed time was taken into the owner's value.
    std::function<void(int)> onApply;

private:
    int& value;
    int lastValue;
};

} // namespace gm
