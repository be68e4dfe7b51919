#pragma once
// One clickable cell of a ValueSelector. It lies at a position inside its selector and follows
// the selector's screen position through a pointer, so the cells move with their owner. A cell
// keeps a state (normal, hovered, selected, remembered) and fills with that state's colour; what
// it does with a click is its own business, the base does nothing.
#include <glm/vec2.hpp>

#include "core/Color.h"
#include "core/Rect.h"
#include "platform/MouseEvent.h"

namespace gm {

class SelectorRect {
public:
    enum State { normal = 0, hovered = 1, selected = 2, remembered = 3 };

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
    // The fill colour of the state: its own for 1 to 3, the normal one otherwise.
    virtual void updateColor();

    // Edges included.
    bool contains(const platform::MouseEvent& e) const;
    // Hovered inside, normal outside, whatever the state was; update restores what the values say.
    void updateHover(const platform::MouseEvent& e);
    // True once per state change, or when a redraw was requested (every new cell is drawn once).
    bool newRender();

    // In screen coordinates, following the owner.
    Rectf getScreenRect() const;
    const Rectf& getLocalRect() const { return localRect; }
    int getState() const { return state; }
    void setState(int s) { state = s; }
    bool isHovered() const { return state == hovered; }
    const Color& getCurrentColor() const { return currentColor; }
    void requestRedraw() { redraw = true; }

    static const Color stateColors[4];

protected:
    int state = normal;
    int lastState = normal;
    Rectf localRect;
    const glm::vec2* ownerPosition;
    Color currentColor;
    bool redraw = true;
};

} // namespace gm
