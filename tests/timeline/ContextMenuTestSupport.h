#pragma once
// The composition's gesture fixture with an application window of its size registered, so that
// popup menus open where they are asked to, and the pointer driven over the open menu the way
// the UI root does it: the open menu sees every event first, then the composition beneath.
#include <memory>
#include <string>
#include <vector>

#include "GestureTestSupport.h"
#include "core/AppWindow.h"
#include "widgets/Menu.h"

namespace timelinetest {

class MenuWindow : public gm::AppWindow {
public:
    MenuWindow(int width, int height) : size(width, height) { gm::setAppWindow(this); }
    ~MenuWindow() override { gm::setAppWindow(nullptr); }
    void setTitle(const std::string&) override {}
    glm::ivec2 getSize() const override { return size; }

    glm::ivec2 size;
};

inline platform::MouseEvent rightPress(float x, float y, unsigned mods = 0) {
    return mouse(x, y, mods, platform::MouseEvent::Right, platform::MouseEvent::Right);
}
inline platform::MouseEvent rightRelease(float x, float y, unsigned mods = 0) {
    return mouse(x, y, mods, platform::MouseEvent::Right, 0);
}

inline glm::vec2 centreOf(const gm::AbstractMenuItem& row) {
    return {(row.rect.x1 + row.rect.x2) / 2.0f, (row.rect.y1 + row.rect.y2) / 2.0f};
}

// The labels of a menu's rows, "-" for a separator.
inline std::vector<std::string> labelsOf(const gm::Menu& menu) {
    std::vector<std::string> labels;
    for (const auto& row : menu.getItems()) labels.push_back(row->getHeight() < 24.0f ? "-" : row->label.getText());
    return labels;
}

inline std::shared_ptr<gm::AbstractMenuItem> rowOf(const gm::Menu& menu, const std::string& label) {
    for (const auto& row : menu.getItems())
        if (row->label.getText() == label) return row;
    return nullptr;
}

class ContextMenuTest : public GestureTest {
protected:
    ~ContextMenuTest() override { gm::Menu::closeOpenMenu(); }

    // ---- the events as the UI root hands them on ----

    template <typename Handler>
    bool offer(platform::MouseEvent& e, Handler toComposition, void (gm::UiComponent::*toMenu)(platform::MouseEvent&)) {
        if (std::shared_ptr<gm::Menu> open = gm::Menu::getOpenMenu()) (open.get()->*toMenu)(e);
        toComposition(e);
        return e.isHandled();
    }
    void pointTo(glm::vec2 p) {
        platform::MouseEvent e = mouse(p.x, p.y);
        offer(e, [this](platform::MouseEvent& m) { composition->mouseMove(m); }, &gm::UiComponent::mouseMove);
    }
    // A click with the button; the shell notes changes after every release and runs a frame.
    void clickWith(glm::vec2 p, bool right, unsigned mods = 0) {
        pointTo(p);
        platform::MouseEvent d = right ? rightPress(p.x, p.y, mods) : press(p.x, p.y, mods);
        offer(d, [this](platform::MouseEvent& m) { composition->mouseDown(m); }, &gm::UiComponent::mouseDown);
        platform::MouseEvent u = right ? rightRelease(p.x, p.y, mods) : release(p.x, p.y, mods);
        offer(u, [this](platform::MouseEvent& m) { composition->mouseUp(m); }, &gm::UiComponent::mouseUp);
        history.noteChanges();
        frame();
    }
    void rightClick(glm::vec2 p, unsigned mods = 0) { clickWith(p, true, mods); }
    void leftClick(glm::vec2 p, unsigned mods = 0) { clickWith(p, false, mods); }

    // Points at each row of the path in turn (opening the submenus on the way) and clicks the
    // last one; false when a row is missing.
    bool choose(const std::vector<std::string>& path) {
        std::shared_ptr<gm::Menu> menu = gm::Menu::getOpenMenu();
        for (size_t i = 0; i < path.size(); ++i) {
            if (!menu) return false;
            std::shared_ptr<gm::AbstractMenuItem> row = rowOf(*menu, path[i]);
            if (!row) return false;
            pointTo(centreOf(*row));
            if (i + 1 == path.size()) {
                leftClick(centreOf(*row));
                return true;
            }
            menu = row->getSubmenu();
        }
        return false;
    }

    MenuWindow appWindow{1016, 500};
};

} // namespace timelinetest
