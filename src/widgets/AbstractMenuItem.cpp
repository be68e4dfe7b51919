/*
 * Adds up row widths from the label and the optional drawables, changing nothing.
 */
#include "widgets/AbstractMenuItem.h"

#include <algorithm>

namespace gm {

AbstractMenuItem::AbstractMenuItem() : label("", 13.0f) {}

float AbstractMenuItem::getIconWidth(float minimum) const {
    return icon ? std::max(icon->getSize().x, minimum) : minimum;
}

float AbstractMenuItem::getRightWidth(float minimum) const {
    return rightDrawable ? std::max(rightDrawable->getSize().x, minimum) : minimum;
}

// The minimum applies to each side: with minimum 20, a 16 wide icon, an 80 wide label and no right
// drawable, the result is 120.
float AbstractMenuItem::getWidth(float minimum) {
    return getIconWidth(minimum) + getLabelSize().x + getRightWidth(minimum);
}

// No minimum here; a missing drawable counts as 0.
float AbstractMenuItem::getDrawablesWidth() const {
    return (icon ? icon->getSize().x : 0.0f) + (rightDrawable ? rightDrawable->getSize().x : 0.0f);
}

} // namespace gm
