#pragma once
// A selector cell bound to one favourite slot (a value and its set flag) of the live-control
// variables: a left click on a filled cell applies its value through the callback; on an empty
// cell it first stores the value being edited (the target), unless a filled cell of the picker
// holds it already; a right click opens the cell's menu.
#include <functional>

#include "core/Draw.h"
#include "ui/SelectorRect.h"

namespace gm {

template <typename T>
class SelectorFavoriteRect : public SelectorRect {
public:
    // target, value and setFlag are the caller's and outlive the cell.
    SelectorFavoriteRect(const glm::vec2& size, const glm::vec2& position, const glm::vec2* ownerPosition,
                         std::function<void(T)> callback, T& target, T* value, bool* setFlag)
        : SelectorRect(size, position, ownerPosition), value(value), target(&target), setFlag(setFlag),
          callback(std::move(callback)) {
        const glm::vec2 plus = Draw::measureMultilineText("+", 13.0f);
        plusPosition = glm::vec2(localRect.x1, localRect.y1) + (size - plus) * 0.5f + glm::vec2(0.0f, 12.0f);
    }

    void update() override {
        if (*setFlag && isSelected()) state = selected;
    }

    void mouseDrag(platform::MouseEvent& e) override {
        if (!contains(e)) {
            state = normal;
            return;
        }
        state = hovered;
        if (e.isLeftDown() && *setFlag && !isSelected()) {
            callback(*value);
            state = selected;
        }
    }

    void mouseDown(platform::MouseEvent& e) override {
        if (e.isHandled()) return;
        if (!contains(e)) {
            state = normal;
            return;
        }
        state = hovered;
        if (!e.isLeft()) return;
        if (!*setFlag && notUsedElsewhere(*target)) select(*target);
        if (*setFlag) {
            callback(*value);
            state = selected;
        }
    }

    void mouseUp(platform::MouseEvent& e) override {
        if (!e.isHandled() && contains(e) && e.isRight()) showRightClickMenu(e);
    }

    virtual void select(const T& v) {
        *setFlag = true;
        *value = v;
    }
    virtual void storeCurrent() {
        if (notUsedElsewhere(*target)) select(*target);
    }
    virtual void showRightClickMenu(platform::MouseEvent& e) = 0;
    virtual bool isSelected() { return *target == *value; }

    void bindTarget(T* t) { target = t; }
    // The slot becomes empty; its old value is neither drawn nor compared.
    void erase() { *setFlag = false; }
    bool isSet() const { return *setFlag; }
    const T& getValue() const { return *value; }
    const glm::vec2& getPlusPosition() const { return plusPosition; }

    // Assigned by the picker after construction.
    std::function<void()> reset;
    std::function<bool(T)> notUsedElsewhere;

protected:
    T* value;
    T* target;
    bool* setFlag;
    std::function<void(T)> callback;
    glm::vec2 plusPosition{0.0f, 0.0f};

    // The empty look: the state colour and a "+".
    void drawEmpty() {
        updateColor();
        Draw::rect(getScreenRect(), ColorA(currentColor, 1.0f));
        Draw::text("+", plusPosition + *ownerPosition, {1.0f, 1.0f, 1.0f, 1.0f}, 13.0f);
    }
    // Over a filled cell: lighter while hovered, a white outline while selected.
    void drawStateMarks() {
        const Rectf r = getScreenRect();
        if (state == hovered) Draw::rect(r, {1.0f, 1.0f, 1.0f, 0.5f});
        else if (state == selected) Draw::strokedRect(r, {1.0f, 1.0f, 1.0f, 1.0f}, 2.0f);
    }
};

} // namespace gm
