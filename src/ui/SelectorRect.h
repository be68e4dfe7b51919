#pragma once
// One clickable cell of a ValueSelector. It lies at a position inside its selector and follows
// the selector's screen position through a pointer, so the cells move with their owner. What a
// cell does with a click is its own business; the base does nothing.
#include <glm/vec2.hpp>

#include "core/Rect.h"
#include "platform/MouseEvent.h"

namespace gm {

class SelectorRect {
public:
    // ownerPosition: the selector's screen position, which outlives the cell.
    SelectorRect(const glm::vec2& size, const glm::vec2& positionInOwner, const glm::vec2* ownerPosition);
    virtual ~SelectorRect() = default;
    SelectorRect(const SelectorRect&) = delete;
    SelectorRect& operator=(const SelectorRect&) = delete;

    virtual void update() {}
    virtual void draw() {}
    virtual void mouseDrag(platform::MouseEvent&) {}
    virtual void mouseDown(platform::MouseEvent&) {}
    virtual void mouseDoubleClick(platform::MouseEvent&) {}
    virtual void mouseUp(platform::MouseEvent&) {}
    virtual void updateColor() {}

    // Edges included.
    void updateHover(const platform::MouseEvent& e);
    // True when the hover changed since the last call or a redraw was requested; clears both.
    bool newRender();

    // In screen coordinates, following the owner.
    Rectf getScreenRect() const;
    const Rectf& getLocalRect() const { return localRect; }
    bool isHovered() const { return hovered; }
    void requestRedraw() { redraw = true; }

protected:
    Rectf localRect;
    const glm::vec2* ownerPosition;
    bool hovered = false;
    bool lastHovered = false;
    bool redraw = false;
};

} // namespace gm
