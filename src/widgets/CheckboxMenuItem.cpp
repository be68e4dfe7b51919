#include "widgets/CheckboxMenuItem.h"

#include <algorithm>

#include "widgets/CheckboxIcon.h"

namespace gm {

CheckboxMenuItem::CheckboxMenuItem(const std::string& text, bool& bound)
    : MenuItem(text, [&bound] { bound = !bound; }), value(&bound) {
    icon = std::make_unique<CheckboxIcon>();
}

void CheckboxMenuItem::drawIcons(float) {
    // The icon column is kept while unticked, so the labels line up with the ticked rows.
    if (icon && *value != unchecked)
        icon->draw(enabled, hovered, Rectf(rect.x1, rect.y1, rect.x1 + std::max(icon->getSize().x, 0.0f), rect.y2));
    if (rightDrawable)
        rightDrawable->draw(enabled, hovered,
                            Rectf(rect.x2 - std::max(rightDrawable->getSize().x, 0.0f), rect.y1, rect.x2, rect.y2));
}

} // namespace gm
