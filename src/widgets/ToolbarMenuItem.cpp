/*
 * Paints one title in a fixed order: the hover background, the label, the icons, and last a frame
 * drawn on three sides while the title is enabled and hovered. Later steps lie over earlier ones,
 * so the background must come first.
 */
#include "widgets/ToolbarMenuItem.h"

#include <algorithm>

#include "core/Draw.h"
#include "widgets/Menu.h"

namespace gm {

ToolbarMenuItem::ToolbarMenuItem(const std::string& text, std::function<void()> callback, std::shared_ptr<Menu> child)
    : SubmenuMenuItem(text, std::move(child), std::move(callback)) {
    hoverColor = Color(0.0f, 0.4765f, 0.7968f);
}

void ToolbarMenuItem::draw(float column) {
    // Hovering shows near black on an enabled title and the blue hoverColor on a disabled one.
    if (hovered) Draw::rect(rect, enabled ? ColorA(0.1f, 0.1f, 0.1f, 1.0f) : ColorA(hoverColor, 1.0f));
    // The label clears the wider of icon and column: with column 24, a 16 wide icon puts it at x1
    // + 24, a 32 wide one at x1 + 32.
    const float x = rect.x1 + (icon ? std::max(icon->getSize().x, column) : column);
    label.setPosition({x, rect.y1 + rect.getHeight() * 0.5f + 4.0f}, 0);
    Draw::textLine(label, {0.0f, 0.0f});
    drawIcons(column);
    if (enabled && hovered) {
        const ColorA edge(0.2f, 0.2f, 0.2f, 1.0f);
        Draw::line({rect.x1, rect.y2}, {rect.x1, rect.y1}, edge, 1.0f);
        Draw::line({rect.x2, rect.y1}, {rect.x2, rect.y2}, edge, 1.0f);
        // The side toward the open menu stays open, so title and menu read as one shape.
        if (submenuPlacement != 0)
            Draw::line({rect.x1, rect.y1}, {rect.x2, rect.y1}, edge, 1.0f);
        else
            Draw::line({rect.x1, rect.y2}, {rect.x2, rect.y2}, edge, 1.0f);
    }
}

void ToolbarMenuItem::drawIcons(float) {
    if (icon) icon->draw(true, hovered, Rectf(rect.x1, rect.y1, rect.x1 + std::max(icon->getSize().x, 0.0f), rect.y2));
    if (rightDrawable)
        rightDrawable->draw(true, hovered,
                            Rectf(rect.x2 - std::max(rightDrawable->getSize().x, 0.0f), rect.y1, rect.x2, rect.y2));
}

} // namespace gm
