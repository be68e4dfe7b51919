#pragma once
// A one-line text as a menu drawable (shortcut texts, counters), placed by an alignment code
// and two margins inside the rect it is given.
#include <string>

#include "core/TextLine.h"
#include "ui/DrawableBase.h"

namespace gm {

class TextDrawable : public DrawableBase {
public:
    // align 1: the text starts marginLeft after rect.x1; 0: it ends marginRight before rect.x2;
    // anything else centres it.
    TextDrawable(const std::string& text, float fontSize, int align, float marginLeft, float marginRight);

    void draw(bool enabled, bool hovered, Rectf rect) override;
    glm::vec2 getSize() override;

    const TextLine& getLine() const { return line; }

private:
    TextLine line;
    int align;
    float marginLeft;
    float marginRight;
};

} // namespace gm
