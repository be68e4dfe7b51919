#pragma once
// A small face that a button, a menu row or a selector draws inside a rect of its choosing, in
// one of three states: disabled, hovered or normal. Faces hold only their colours and a few
// fields of their own, so one face may be shared by several owners. Main thread only.
#include <glm/vec2.hpp>

#include "core/Color.h"
#include "core/Palette.h"
#include "core/Rect.h"

namespace gm {

class DrawableBase {
public:
    virtual void draw(bool enabled, bool hovered, Rectf rect) {
        (void)enabled;
        (void)hovered;
        (void)rect;
    }
    // x: the width the face needs; y is always 0.
    virtual glm::vec2 getSize() { return {0.0f, 0.0f}; }
    // The setters store the colour and nothing else; the owner redraws.
    virtual void setColor(const Color& c) { color = c; }
    virtual void setHoverColor(const Color& c) { hoverColor = c; }
    virtual void setDisabledColor(const Color& c) { disabledColor = c; }
    virtual ~DrawableBase() = default;

    const Color& getColor() const { return color; }
    const Color& getHoverColor() const { return hoverColor; }
    const Color& getDisabledColor() const { return disabledColor; }

protected:
    // Disabled wins over hovered; alpha is always 1.
    ColorA colorByState(bool enabled, bool hovered) const {
        if (!enabled) return ColorA(disabledColor, 1.0f);
        if (hovered) return ColorA(hoverColor, 1.0f);
        return ColorA(color, 1.0f);
    }

    Color color{colWhite};
    Color hoverColor{colWhite};
    Color disabledColor{colGrey30};
};

} // namespace gm
