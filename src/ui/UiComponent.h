#pragma once
// Base of every widget: placed by two align codes and an offset inside a parent rect, clipped by
// a clip rect, both owned by the panel that holds it. Panels offer every event to every
// component; each handler first ignores events already handled and events reaching it while it
// is not visible, and marks the events it consumes, so the first consumer wins. Main thread only.
#include <glm/vec2.hpp>

#include <string>

#include "core/Rect.h"
#include "platform/KeyEvent.h"
#include "platform/MouseEvent.h"

namespace gm {

using platform::KeyEvent;
using platform::MouseEvent;

class UiComponent {
public:
    // Horizontal codes; the vertical ones use the same numbers for top, bottom and centre.
    enum Align { alignLeft = 0, alignRight = 1, alignCentre = 2 };

    // The rects are kept by reference and must outlive the component.
    UiComponent(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset = glm::vec2(0.0f), int align = 0,
                int verticalAlign = 0);
    virtual ~UiComponent() = default;
    UiComponent(const UiComponent&) = delete;
    UiComponent& operator=(const UiComponent&) = delete;

    virtual void update() {}
    virtual void draw() {}
    // After every window was drawn and flushed, straight onto the screen.
    virtual void drawOverlay() {}
    virtual void resize() { updatePosition(); }
    virtual void mouseMove(MouseEvent&) {}
    virtual void mouseDrag(MouseEvent&) {}
    virtual void mouseDown(MouseEvent&) {}
    virtual void mouseUp(MouseEvent&) {}
    virtual void mouseWheel(MouseEvent&) {}
    virtual void mouseDoubleClick(MouseEvent&) {}
    virtual void keyDown(KeyEvent&) {}
    virtual void keyUp(KeyEvent&) {}
    // The redraw flag, cleared by reading it.
    virtual bool newRender();
    // Not hidden and meeting the clip rect; touching edges count as meeting.
    virtual bool isVisible() const;
    virtual void show();
    virtual void hide();
    virtual void setEnabled(bool enabled);
    // Hiding also disables, showing enables.
    virtual void setHidden(bool hidden);
    virtual void updatePosition();

    void setAlign(const int& code);
    void setVerticalAlign(const int& code);
    void setOffset(const glm::vec2& offset);
    // A name to find the component by among its panel's children; empty unless given.
    void setComponentName(const std::string& name) { componentName = name; }
    const std::string& getComponentName() const { return componentName; }

    const Rectf& getRect() const { return rect; }
    const Rectf& getSizeRect() const { return sizeRect; }
    float getWidth() const { return sizeRect.getWidth(); }
    float getHeight() const { return sizeRect.getHeight(); }
    const glm::vec2& getPosition() const { return position; }
    const glm::vec2& getOffset() const { return offset; }
    int getAlign() const { return align; }
    int getVerticalAlign() const { return verticalAlign; }
    bool isEnabled() const { return enabled; }
    bool isHidden() const { return hidden; }
    bool needsRedraw() const { return redraw; }
    void requestRedraw() { redraw = true; }
    Rectf& getParentRect() const { return *parentRect; }
    Rectf& getClipRect() const { return *clipRect; }

protected:
    // The first test of every handler: the event is still free and the component is shown.
    template <typename Event>
    bool isFor(const Event& event) const {
        return !event.isHandled() && isVisible();
    }
    // Edges included.
    bool hits(const MouseEvent& event) const;
    // The size at the origin; the caller lays out again.
    void setSize(const glm::vec2& size) { sizeRect = Rectf(0.0f, 0.0f, size.x, size.y); }

    Rectf* parentRect;
    Rectf* clipRect;
    Rectf rect;
    Rectf sizeRect;
    bool redraw = true;
    std::string componentName;
    bool enabled = true;
    bool hidden = false;
    glm::vec2 position{0.0f, 0.0f};
    glm::vec2 offset{0.0f, 0.0f};
    int align = 0;
    int verticalAlign = 0;
};

} // namespace gm
