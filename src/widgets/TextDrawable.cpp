/*
 * Draws a label whose position and state colour are worked out anew from the arguments of each
 * draw call.
 */
#include "widgets/TextDrawable.h"

#include "core/Draw.h"

namespace gm {

TextDrawable::TextDrawable(const std::string& text, int align, const Color& normalColor)
    : label(text, 13.0f), align(align) {
    color = normalColor;
}

void TextDrawable::draw(bool enabled, bool hovered, Rectf rect) {
    const float y = (rect.y1 + rect.y2) / 2.0f + 4.0f;
    const float w = label.getWidth();
    // For a 100 px rect and a 40 px label, x lies 30 px from the left when centred, 54 px with
    // align 0 and a margin of 6.
    float x = rect.x1 + (rect.getWidth() - w) / 2.0f;
    if (align == 1) x = rect.x1 + leftMargin;
    else if (align == 0) x = rect.x2 - w - rightMargin;
    label.setPosition({x, y}, 0);
    label.setColor(colorByState(enabled, hovered));
    Draw::textLine(label, {0.0f, 0.0f});
}

} // namespace gm
