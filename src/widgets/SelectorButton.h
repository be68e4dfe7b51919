#pragma once
// A selector cell standing for one int value: a press chooses it through the callback (which
// stores it into the target), and the cell shows selected while the target holds its value.
#include <functional>
#include <string>

#include "ui/SelectorRect.h"

namespace gm {

class SelectorButton : public SelectorRect {
public:
    // target is the caller's and outlives the cell; the callback must be callable.
    SelectorButton(const glm::vec2& size, const glm::vec2& position, const glm::vec2* ownerPosition, const int& value,
                   const std::string& label, std::function<void(int)> callback, int& target);

    void update() override;
    void draw() override;
    void mouseDrag(platform::MouseEvent& e) override;
    void mouseDown(platform::MouseEvent& e) override;
    virtual void runCallback();
    // The cell shows and chooses for this int from now on; it outlives the cell.
    void bindTarget(int* t) { target = t; }

    int getValue() const { return value; }
    const glm::vec2& getLabelPosition() const { return labelPosition; }

    // The text at size 13 centred in rect, as a baseline position in the owner's coordinates.
    static glm::vec2 centredLabel(const Rectf& rect, const std::string& text);

protected:
    void drawLabel() const;

    std::function<void(int)> callback;
    int* target;
    int value = -1;
    std::string label;
    glm::vec2 labelPosition{0.0f, 0.0f};
};

} // namespace gm
