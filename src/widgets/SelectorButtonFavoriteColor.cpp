/*
 * Paints one favourite colour slot, as a solid swatch when its flag is set and as the empty look
 * otherwise, and opens a menu whose entries refill, empty or reset that slot.
 */
#include "widgets/SelectorButtonFavoriteColor.h"

#include "widgets/Menu.h"

namespace gm {

void SelectorButtonFavoriteColor::draw() {
    if (!*setFlag) {
        drawEmpty();
        return;
    }
    Draw::rect(getScreenRect(), ColorA(*value, 1.0f));
    drawStateMarks();
}

void SelectorButtonFavoriteColor::showRightClickMenu(platform::MouseEvent& e) {
    auto menu = Menu::create();
    menu->addItem("Update", [this] { storeCurrent(); });
    // The flag alone marks the slot empty; the old colour stays stored but is no longer drawn.
    menu->addItem("Erase", [this] { *setFlag = false; });
    menu->addSeparator();
    menu->addItem("Reset", [this] { reset(); });
    menu->show(glm::vec2(e.getPos()));
    e.setHandled();
}

} // namespace gm
