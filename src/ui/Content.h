#pragma once
// One panel: owns its components, lays itself out in its window, fills its area and forwards
// the update, both drawing passes and every event to its components while it is shown. Once a
// frame its window asks newRender whether anything in it must be drawn again. Main thread only.
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "ui/UiComponent.h"

namespace gm {

class Content;
using ContentRef = std::shared_ptr<Content>;

class Content {
public:
    struct StackedComponent {
        std::shared_ptr<UiComponent> component;
        int spacing;
    };

    // layoutRect: the window's content rect, where the panel lays itself out; parentRect: the
    // window's visible area. Both belong to the window and outlive the panel.
    Content(Rectf& layoutRect, Rectf& parentRect);
    virtual ~Content();
    Content(const Content&) = delete;
    Content& operator=(const Content&) = delete;

    virtual void update();
    virtual void resize();
    virtual void mouseMove(MouseEvent& e);
    virtual void mouseDrag(MouseEvent& e);
    virtual void mouseDown(MouseEvent& e);
    virtual void mouseUp(MouseEvent& e);
    virtual void mouseWheel(MouseEvent& e);
    virtual void mouseDoubleClick(MouseEvent& e);
    virtual void keyDown(KeyEvent& e);
    virtual void keyUp(KeyEvent& e);
    virtual void show();
    virtual void hide();
    virtual void draw();
    virtual void drawOverlay();
    // True when the panel or a child changed; reads and clears every child's flag.
    virtual bool newRender();
    // After newRender answered true: whether the change lies inside part (window points), so
    // that the rest of the kept picture stays; false when the whole panel must be drawn again.
    // By default the part is that of the shown boxed children (keepsInsideItsRect) when only
    // they changed.
    virtual bool changedPart(Rectf& part) const;

    // Below the stacked components, each followed by its spacing.
    void stackComponent(const std::shared_ptr<UiComponent>& component, const float& spacing);
    // Space until the next restack.
    void addSpacing(float space);
    // Stacks the shown components again from the stack start.
    void restack();

    void addChild(const std::shared_ptr<UiComponent>& component) { children.push_back(component); }
    const std::vector<std::shared_ptr<UiComponent>>& getChildren() const { return children; }

    bool isVisible() const { return visible; }
    void requestRedraw() { redraw = true; }
    bool needsRedraw() const { return redraw; }
    // While width and height are both 0 the panel fills its parent rect.
    void setSize(float width, float height) {
        this->width = width;
        this->height = height;
    }
    float getWidth() const { return width; }
    float getHeight() const { return height; }
    glm::vec2 getSize() const { return {width, height}; }
    const glm::vec2& getScrollOffset() const { return scrollOffset; }
    void setScrollOffset(const glm::vec2& offset) { scrollOffset = offset; }
    // Asks the scrolling window to return to the top-left (after reloading items, say).
    void requestScrollReset() { resetScrollRequest = true; }
    bool isScrollResetRequested() const { return resetScrollRequest; }
    void clearScrollResetRequest() { resetScrollRequest = false; }
    Rectf& getLayoutRect() const { return *layoutRect; }
    Rectf& getParentRect() const { return *parentRect; }
    void setBackgroundColor(const ColorA& colour) {
        background = colour;
        redraw = true;
    }
    void setStackStart(int start) { stackStart = start; }

protected:
    // Names a child that draws nothing outside its rect: while it and other such children alone
    // change, only their rects are drawn again.
    void keepsInsideItsRect(const std::shared_ptr<UiComponent>& child) { boxedChildren.push_back(child.get()); }
    // Reads and clears the children's flags as newRender does, and keeps what changedPart answers.
    bool childrenChanged();

    std::vector<std::shared_ptr<UiComponent>> children;
    bool visible = false;
    bool redraw = true;
    bool resetScrollRequest = false;
    Rectf* layoutRect;
    Rectf* parentRect;
    float width = 0.0f;
    float height = 0.0f;
    glm::vec2 scrollOffset{0.0f, 0.0f};
    ColorA background{0.159f, 0.159f, 0.159f, 1.0f};
    std::vector<StackedComponent> stacked;
    int stackStart = 0;

private:
    std::vector<const UiComponent*> boxedChildren;
    bool boxedOnlyChanged = false;
    Rectf boxedPart;
};

} // namespace gm
