#pragma once
// One line of text, such as a menu row's shortcut. Align code 1 starts the text at the left
// margin, 0 ends it at the right margin (unlike the component codes), anything else centres it;
// the baseline lies 4 px below the rect's middle.
#include <string>

#include "core/TextLine.h"
#include "widgets/DrawableBase.h"

namespace gm {

class TextDrawable : public DrawableBase {
public:
    TextDrawable(const std::string& text, int align, const Color& normalColor);
    ~TextDrawable() override = default;

    void draw(bool enabled, bool hovered, Rectf rect) override;
    glm::vec2 getSize() override { return {leftMargin + label.getWidth() + rightMargin, 0.0f}; }

    void setMargins(float left, float right) {
        leftMargin = left;
        rightMargin = right;
    }
    const TextLine& getLabel() const { return label; }

private:
    TextLine label;
    int align = 0;
    float leftMargin = 6.0f;
    float rightMargin = 6.0f;
};

} // namespace gm
