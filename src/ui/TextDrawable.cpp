/*
 * Draws one line of text at mid-height of a rect, and reports the width it needs with both
 * margins.
 */
#include "ui/TextDrawable.h"

#include "core/Draw.h"

namespace gm {

TextDrawable::TextDrawable(const std::string& text, float fontSize, int align, float marginLeft, float marginRight)
    : line(text, fontSize), align(align), marginLeft(marginLeft), marginRight(marginRight) {}

void TextDrawable::draw(bool enabled, bool hovered, Rectf rect) {
    const float baseline = rect.y1 + rect.getHeight() * 0.5f + 4.0f;
    const float w = line.getWidth();
    float x;
    // Centring ignores both margins: a text 40 wide in a rect from 0 to 100 starts at 30.
    if (align == 1)
        x = rect.x1 + marginLeft;
    else if (align == 0)
        x = rect.x2 - marginRight - w;
    else
        x = rect.x1 + (rect.getWidth() - w) * 0.5f;
    line.setColor(ColorA(stateColor(enabled, hovered), 1.0f));
    line.setPosition({x, baseline}, 0);
    Draw::textLine(line, {0.0f, 0.0f});
}

glm::vec2 TextDrawable::getSize() { return {marginLeft + line.getWidth() + marginRight, line.getHeight()}; }

} // namespace gm
