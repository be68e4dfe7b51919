#pragma once
// The hint line under the firmware page's tiles: shows the hover text that the hovered button
// writes into `text`, cross-fading from one text to the next (the old one fades out over six
// updates, the new one fades in over six; a text that arrives during a fade-in waits for it to
// end). Covers its whole parent rect. Main thread only.
#include <string>

#include "ui/UiComponent.h"

namespace gm {

class ExternalTooltip : public UiComponent {
public:
    ExternalTooltip(Rectf& parentRect, Rectf& clipRect);
    ~ExternalTooltip() override;

    void update() override;
    void draw() override;
    void resize() override;

    // Written by the buttons (Button::setHoverText); empty while the mouse is over none.
    std::string text;

    const std::string& getShownText() const { return shownText; }
    float getAlpha() const { return alpha; }
    bool isFadingIn() const { return fadingIn; }

    static constexpr float firstLineTop = 370.0f;
    static constexpr float lineSpacing = 20.0f;
    static constexpr float fontSize = 13.0f;

private:
    std::string lastText;
    std::string pendingText;
    std::string shownText;
    float alpha = 0.0f;
    bool changePending = false;
    bool fadingIn = false;
};

} // namespace gm
