#pragma once
// Something a menu row shows on its left or right: an icon, a shortcut text, a child-menu arrow.
// The row owns it and asks it for its preferred size and to draw itself in a rect.
#include <glm/vec2.hpp>

#include "core/Color.h"
#include "core/Rect.h"

namespace gm {

class DrawableBase {
public:
    virtual void draw(bool enabled, bool hovered, Rectf rect) {
        (void)enabled;
        (void)hovered;
        (void)rect;
    }
    virtual glm::vec2 getSize() { return {0.0f, 0.0f}; }
    virtual void setColor(Color c) { color = c; }
    virtual void setHoverColor(Color c) { hoverColor = c; }
    virtual void setDisabledColor(Color c) { disabledColor = c; }
    virtual ~DrawableBase() = default;

protected:
    // The colour for the row's state: disabled wins over hovered.
    Color stateColor(bool enabled, bool hovered) const {
        return !enabled ? disabledColor : hovered ? hoverColor : color;
    }

    Color color{1.0f, 1.0f, 1.0f};
    Color hoverColor{1.0f, 1.0f, 1.0f};
    Color disabledColor{0.3f, 0.3f, 0.3f};
};

} // namespace gm
