/*
 * Each handler asks isFor, then enabled, then its hit or focus test, and marks the event handled
 * when it acts, so a test can forward one event object through several widgets and see which takes
 * it. Public counters record what was taken, drawn or committed. Boxes keep their own hover, while
 * fields share the focused id in Focusable, which moves on a click or, through the focus group, on
 * Tab.
 */
#pragma once
// Small widgets that follow the handler contract the way the application's widgets do, for
// driving panels and windows with real platform events.
#include <string>

#include "core/Draw.h"
#include "core/FocusGroup.h"
#include "core/Focusable.h"
#include "platform/KeyCodes.h"
#include "ui/UiComponent.h"

namespace lwtest {

// A filled box that takes presses inside it and claims the hover.
class TestBox : public gm::UiComponent {
public:
    TestBox(gm::Rectf& parent, gm::Rectf& clip, const glm::vec2& offset, const glm::vec2& size,
            const gm::ColorA& colour = gm::ColorA(1, 0, 0, 1), int align = 0, int verticalAlign = 0)
        : UiComponent(parent, clip, offset, align, verticalAlign), colour(colour) {
        // The size must be set before resize, which places by it: with align 1, a width of 100 and
        // an offset of 10 in a parent 300 wide, x becomes 190.
        setSize(size);
        resize();
    }
    void draw() override {
        ++draws;
        gm::Draw::rect(rect, hovered ? gm::ColorA(1, 1, 1, 1) : colour);
    }
    void mouseDown(gm::MouseEvent& e) override {
        if (!isFor(e) || !enabled || !hits(e)) return;
        ++presses;
        e.setHandled();
    }
    void mouseMove(gm::MouseEvent& e) override {
        // No early return here: a move that is outside, or already claimed elsewhere, must still
        // clear an earlier hover.
        const bool over = isFor(e) && enabled && hits(e);
        if (over) e.setHandled();
        if (over != hovered) {
            hovered = over;
            redraw = true;
        }
    }
    void mouseWheel(gm::MouseEvent& e) override {
        if (!isFor(e) || !enabled || !hits(e)) return;
        ++wheels;
        e.setHandled();
    }
    void setColour(const gm::ColorA& c) {
        colour = c;
        redraw = true;
    }
    void setHeight(float h) {
        setSize({getWidth(), h});
        resize();
    }

    gm::ColorA colour;
    bool hovered = false;
    int presses = 0;
    int wheels = 0;
    int draws = 0;
};

// A text field that takes the keyboard focus on a click and walks its group with Tab.
class TestField : public gm::UiComponent, public gm::Focusable {
public:
    TestField(gm::Rectf& parent, gm::Rectf& clip, const glm::vec2& offset, std::string name)
        : UiComponent(parent, clip, offset), name(std::move(name)) {
        setSize({80, 20});
        resize();
    }
    void focus() override {
        focusedId = focusId;
        editing = true;
        redraw = true;
    }
    void unfocus() override {
        // Another field may already have taken the focus, and its id must survive this call.
        if (focusedId == focusId) focusedId = -1;
        editing = false;
        ++commits;
        redraw = true;
    }
    void mouseDown(gm::MouseEvent& e) override {
        if (!isFor(e) || !enabled || !hits(e)) return;
        focus();
        e.setHandled();
    }
    void keyDown(gm::KeyEvent& e) override {
        if (!isFor(e) || !enabled || !hasFocus()) return;
        if (e.getCode() == platform::Key::Tab && focusGroup) {
            // Without this mark, a Tab offered to a, b and c in turn would pass from a through b
            // and c back to a.
            e.setHandled();
            if (e.isShiftDown())
                focusGroup->focusPrevious();
            else
                focusGroup->focusNext();
        }
    }

    std::string name;
    bool editing = false;
    int commits = 0;
};

inline gm::MouseEvent mouseAt(int x, int y, unsigned initiator = platform::MouseEvent::None, unsigned modifiers = 0,
                              float wheel = 0.0f) {
    const unsigned held = initiator == platform::MouseEvent::None ? 0u : initiator;
    return gm::MouseEvent({x, y}, initiator, held, modifiers, wheel);
}

inline gm::MouseEvent pressAt(int x, int y) { return mouseAt(x, y, platform::MouseEvent::Left); }

inline gm::KeyEvent keyPress(int code, unsigned modifiers = 0) { return gm::KeyEvent(code, 0, modifiers); }

} // namespace lwtest
