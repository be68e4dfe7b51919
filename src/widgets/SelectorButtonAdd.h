#pragma once
// A step cell of a selector: a press adds the step to the target, clamped to minimum..maximum
// or wrapping round, and reports the result. Shows a triangle pointing the way it steps.
#include <functional>

#include "ui/SelectorRect.h"

namespace gm {

class SelectorButtonAdd : public SelectorRect {
public:
    // target is the caller's and outlives the cell; the callback must be callable.
    SelectorButtonAdd(const glm::vec2& size, const glm::vec2& position, const glm::vec2* ownerPosition,
                      const int& step, const int& minimum, const int& maximum, std::function<void(int)> callback,
                      int& target, const bool& wrap);

    void draw() override;
    void mouseDrag(platform::MouseEvent& e) override;
    void mouseDown(platform::MouseEvent& e) override;
    // Each press of a double click steps once.
    void mouseDoubleClick(platform::MouseEvent& e) override { mouseDown(e); }
    void mouseUp(platform::MouseEvent& e) override;
    void updateColor() override;
    // The cell steps this int from now on (a subclass's own stepped int stays); it outlives the cell.
    void bindTarget(int* t) {
        if (source == target) source = t;
        target = t;
    }

    const Rectf& getTriangleRect() const { return triangleRect; }
    const Color& getTriangleColor() const { return triangleColor; }

    static const Color triangleNormal, triangleHovered, trianglePressed;

protected:
    // value + step with this cell's wrap or clamp rule.
    int stepped(int value) const;

    Rectf triangleRect;
    Color triangleColor;
    std::function<void(int)> callback;
    int* target;
    // The int a press steps from and writes back; the target itself unless a subclass says.
    int* source;
    int step = 1;
    int maximum = 5;
    int minimum = 0;
    bool wrap = false;
};

} // namespace gm
