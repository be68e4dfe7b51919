#pragma once
// A tab: posts its event code on a click, and shows the pressed colour while the caller's
// current tab is its own number. The page that owns the code switches the current tab.
#include "widgets/Button.h"

namespace gm {

class WindowSwitch : public Button {
public:
    // current is the caller's and must outlive the tab.
    WindowSwitch(Rectf& parentRect, Rectf& clipRect, const int& eventCode, const int& value, int& current,
                 const glm::vec2& offset, const Format& format);
    ~WindowSwitch() override = default;
    void draw() override;

private:
    int tabValue;
    int* current;
};

} // namespace gm
