#pragma once
// One scroll bar (per axis) over three values it does not own: the content rect, the view rect
// and the shared scroll offset. A track with an end button at each end and a thumb; end-button
// steps repeat while held, a click on the track centres the thumb there, the thumb drags, and
// the wheel scrolls over the bar and, when the wheel rule allows, over the view. Every scroll
// but the thumb's eases over a few frames. No handler marks an event handled, so the panels
// beneath still see it. Main thread only.
#include <glm/vec2.hpp>

#include "core/Color.h"
#include "core/Rect.h"
#include "platform/MouseEvent.h"

namespace gm {

using platform::MouseEvent;

class ScrollBar {
public:
    struct Format {
        Color normalColor{0.159f, 0.159f, 0.159f};
        Color trackColor{0.08f, 0.08f, 0.08f};
        Color hoverColor{0.2421f, 0.2421f, 0.2578f};
        Color pressedColor{0.442f, 0.442f, 0.458f};
        float thickness = 16.0f;
    };

    ScrollBar() = default;

    void setup(Rectf* contentRect, Rectf* viewRect, glm::vec2* scroll);
    void setFormat(const Format& format);
    // Default look and initial state again; the axis stays.
    void resetFormat();
    void layout();
    // Per frame: eases toward the target.
    void update();
    void draw();
    void mouseMove(MouseEvent& e);
    void mouseDrag(MouseEvent& e);
    void mouseDown(MouseEvent& e);
    void mouseUp(MouseEvent& e);
    void mouseWheel(MouseEvent& e);

    float getContentLength() const;
    float getViewLength() const;
    float getScroll() const;
    void setScrollRaw(float value);
    void addScroll(float value);
    // At once, clamped, thumb placed, any easing stopped.
    void setScroll(float value);
    void scrollBackward(float distance);
    void scrollForward(float distance);
    void stepForward();
    void scrollTo(float value);
    void wheelScroll(MouseEvent& e);
    bool acceptsWheel(const MouseEvent& e) const;
    void moveThumb(float delta);
    float scrollToThumb(float offset) const;
    float thumbPositionToScroll(float position) const;
    void thumbToScroll(float position);
    void updateThumb();
    void updateThumbRect();

    const Rectf& getBarRect() const { return barRect; }
    const Rectf& getBackButtonRect() const { return backButtonRect; }
    const Rectf& getForwardButtonRect() const { return forwardButtonRect; }
    const Rectf& getThumbRect() const { return thumbRect; }
    float getTrackLength() const { return trackLength; }
    float getThumbLength() const { return thumbLength; }
    float getThumbTravel() const { return thumbTravel; }
    float getThumbPosition() const { return thumbPosition; }
    float getTarget() const { return target; }
    bool isAnimating() const { return animating; }
    bool isDragging() const { return dragging; }
    const Color& getThumbColor() const { return thumbColor; }
    const Color& getBackButtonColor() const { return backButtonColor; }
    const Color& getForwardButtonColor() const { return forwardButtonColor; }

    // Owners set these directly.
    float thickness = 16.0f;
    bool shown = false;
    bool reserved = false;
    bool disabled = false;
    bool vertical = false;
    float step = 100.0f;
    float wheelStep = 100.0f;
    bool plainWheel = false;
    bool shiftWheel = false;

private:
    float axisOf(const glm::vec2& v) const { return vertical ? v.y : v.x; }
    float maxScroll() const { return getContentLength() - getViewLength(); }
    void animateTo(float value);
    void updateHover(const glm::vec2& p);

    Rectf* contentRect = nullptr;
    Rectf* viewRect = nullptr;
    glm::vec2* scroll = nullptr;
    Rectf barRect;
    Rectf backButtonRect;
    Rectf forwardButtonRect;
    bool backHeld = false;
    bool forwardHeld = false;
    Rectf thumbRect;
    float trackLength = 0.0f;
    float thumbLength = 0.0f;
    float thumbTravel = 0.0f;
    float thumbPosition = 0.0f;
    bool dragging = false;
    glm::vec2 dragPoint{0.0f, 0.0f};
    Color backButtonColor{0.159f, 0.159f, 0.159f};
    Color forwardButtonColor{0.159f, 0.159f, 0.159f};
    Color thumbColor{0.159f, 0.159f, 0.159f};
    Format colors;
    bool animating = false;
    float target = 0.0f;
};

} // namespace gm
