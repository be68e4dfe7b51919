#pragma once
// The menu bar and status bar windows with the routing of the UI root: every event goes to the
// open popup menu first, then to the open dialogs, then to the windows; each frame updates them
// in the same order, and the open menu is drawn last.
#include <memory>
#include <string>

#include "TestAppWindow.h"
#include "TestWidgets.h"
#include "UiGlTest.h"
#include "core/EventQueue.h"
#include "ui/DialogStack.h"
#include "ui/SimpleWindow.h"
#include "widgets/Menu.h"

namespace barstest {

using gm::KeyEvent;
using gm::MouseEvent;

inline void drainEvents() {
    while (gm::eventQueue.size() > 0) gm::eventQueue.discardEvent(gm::eventQueue.getCodes().front());
}

// The codes posted since the last drain, in order.
inline std::vector<int> postedCodes() { return gm::eventQueue.getCodes(); }

inline glm::ivec2 centre(const gm::Rectf& r) { return {int((r.x1 + r.x2) / 2), int((r.y1 + r.y2) / 2)}; }

class BarsTest : public lwtest::UiGlTest {
protected:
    void SetUp() override {
        UiGlTest::SetUp();
        drainEvents();
    }
    void TearDown() override {
        gm::Menu::closeOpenMenu();
        gm::DialogStack::clear();
        drainEvents();
        UiGlTest::TearDown();
    }

    // A window at the top or bottom of the application window showing the panel.
    std::unique_ptr<gm::SimpleWindow> makeWindow(gm::Rectf& rect) { return std::make_unique<gm::SimpleWindow>(rect); }

    void frame() {
        if (std::shared_ptr<gm::Menu> open = gm::Menu::getOpenMenu()) open->update();
        gm::DialogStack::update(gm::DialogStack::getOpenDialogs());
        for (gm::Window* w : windows()) w->update();
    }

    template <typename Event>
    void route(Event& e, void (gm::UiComponent::*menuHandler)(Event&),
               void (*dialogHandler)(const gm::DialogStack::List&, Event&), void (gm::Window::*windowHandler)(Event&)) {
        if (std::shared_ptr<gm::Menu> open = gm::Menu::getOpenMenu()) (open.get()->*menuHandler)(e);
        if (dialogHandler) dialogHandler(gm::DialogStack::getOpenDialogs(), e);
        for (gm::Window* w : windows()) (w->*windowHandler)(e);
    }

    void moveTo(int x, int y) {
        MouseEvent e = lwtest::mouseAt(x, y);
        route(e, &gm::UiComponent::mouseMove, &gm::DialogStack::mouseMove, &gm::Window::mouseMove);
    }
    void moveTo(glm::ivec2 p) { moveTo(p.x, p.y); }
    // A press and a release at one point, with a frame after each, as the application runs them.
    void click(int x, int y) {
        moveTo(x, y);
        MouseEvent down = lwtest::pressAt(x, y);
        route(down, &gm::UiComponent::mouseDown, &gm::DialogStack::mouseDown, &gm::Window::mouseDown);
        frame();
        MouseEvent up = MouseEvent({x, y}, platform::MouseEvent::Left, 0, 0);
        route(up, &gm::UiComponent::mouseUp, &gm::DialogStack::mouseUp, &gm::Window::mouseUp);
        frame();
    }
    void click(glm::ivec2 p) { click(p.x, p.y); }
    // Returns whether someone took the key.
    bool key(int code, unsigned modifiers = 0, uint32_t character = 0) {
        KeyEvent e(code, character, modifiers);
        route(e, &gm::UiComponent::keyDown, &gm::DialogStack::keyDown, &gm::Window::keyDown);
        frame();
        return e.isHandled();
    }

    // Draws the windows, then the dialogs, then the open menu, and reads the frame back.
    platform::Surface8u draw() {
        return screen.frame([this] {
            for (gm::Window* w : windows()) w->draw();
            gm::DialogStack::draw(gm::DialogStack::getOpenDialogs());
            if (std::shared_ptr<gm::Menu> open = gm::Menu::getOpenMenu()) open->draw();
        });
    }

    virtual std::vector<gm::Window*> windows() = 0;

    lwtest::TestAppWindow app{1280, 800};
    lwtest::Screen screen{1280, 800};
};

} // namespace barstest
