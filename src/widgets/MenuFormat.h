#pragma once
// The style record of menus and menu bars (ToolbarMenu::Format). A plain value record.
#include <string>

#include "core/Color.h"

namespace gm {

struct MenuFormat {
    int align = 0;
    int verticalAlign = 0;
    // Carried along; no menu reads it.
    std::string text;
    // -1 keeps the menu's minimum width.
    float width = -1.0f;
    // -1 keeps the bar height; popups ignore it.
    float height = -1.0f;
    Color color{0.2421f, 0.2421f, 0.2578f};
    Color hoverColor{0.0f, 0.4765f, 0.7968f};
    float iconWidth = 10.0f;
    // 0 above the title, 1 below; popups ignore it.
    int submenuPlacement = 1;

    MenuFormat& setColor(const Color& c) {
        color = c;
        return *this;
    }
    MenuFormat& setHoverColor(const Color& c) {
        hoverColor = c;
        return *this;
    }
    MenuFormat& setIconWidth(float w) {
        iconWidth = w;
        return *this;
    }
};

} // namespace gm
