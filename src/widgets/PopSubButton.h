#pragma once
// A button of a pop-up list: it draws and takes events wherever its list places it, without a
// clip or hidden test.
#include <functional>

#include "widgets/Button.h"

namespace gm {

class PopSubButton : public Button {
public:
    PopSubButton(Rectf& parentRect, Rectf& clipRect, const int& eventCode, const glm::vec2& offset,
                 const Format& format);
    PopSubButton(Rectf& parentRect, Rectf& clipRect, std::function<void(int)> callback, const int& value,
                 const glm::vec2& offset, const Format& format);
    ~PopSubButton() override = default;

    void draw() override;
    bool isVisible() const override { return true; }
};

} // namespace gm
