#pragma once
// A window whose current panel may be larger than its area: a vertical bar along the right edge
// and a horizontal one along the bottom when the panel needs them (or when their room is
// reserved), the panel moved by an eased scroll offset that each panel keeps for itself. A
// window less than 2 points wide or high is collapsed: it draws nothing and takes no events.
#include "ui/ScrollBar.h"
#include "ui/Window.h"

namespace gm {

class ScrollableWindow : public Window {
public:
    // The rect belongs to the window's owner and outlives the window.
    explicit ScrollableWindow(Rectf& parentRect);

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void mouseWheel(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    void keyUp(KeyEvent& e) override;
    void mouseDoubleClick(MouseEvent& e) override;
    void selectContent(int index) override;

    void setScrollBarFormat(const ScrollBar::Format& format);
    void setWheelScrollsVertical();
    void setWheelScrollsHorizontal();
    // After the owner switched or resized panels itself.
    void updateContentRect();
    void placeContentRect();
    void layoutScrollBars();

    ScrollBar& getVerticalBar() { return verticalBar; }
    ScrollBar& getHorizontalBar() { return horizontalBar; }
    const glm::vec2& getScrollOffset() const { return scrollOffset; }
    bool isCollapsed() const { return collapsed; }

protected:
    glm::vec2 scrollOffset{0.0f, 0.0f};
    bool collapsed = false;
    ScrollBar verticalBar;
    ScrollBar horizontalBar;
    Rectf lastViewRect;
    glm::vec2 lastScrollOffset{0.0f, 0.0f};
    glm::vec2 lastContentSize{0.0f, 0.0f};
};

} // namespace gm
