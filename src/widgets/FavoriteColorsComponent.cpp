/*
 * Shows the favourite colours shared through one FavoriteColors object as a row of cells, and
 * turns clicks on them into changes of the edited colour or of the list. Cell i stands for entry
 * i, and the index equal to the list's size is the "+" cell, in drawing and hit tests alike. A
 * right-button release stores the cell in menuIndex, which the menu's callbacks read when a row is
 * chosen later.
 */
#include "widgets/FavoriteColorsComponent.h"

#include <vector>

#include "core/Cursor.h"
#include "core/Draw.h"
#include "model/FavoriteColors.h"
#include "widgets/Menu.h"

namespace gm {

FavoriteColorsComponent::FavoriteColorsComponent(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, Color* color,
                                                 const Format& format)
    : ColorCellStrip(parentRect, clipRect, offset, color, format, cells), favorites(FavoriteColors::getInstance()) {}

FavoriteColorsComponent::~FavoriteColorsComponent() = default;

void FavoriteColorsComponent::draw() {
    if (!isVisible()) return;
    const std::vector<Color>& colours = favorites->colors;
    for (size_t i = 0; i < colours.size(); ++i)
        Draw::rect(cellRect(i), ColorA(colours[i], 1.0f));
    // With three favourites, cells 0 to 2 hold colours and "+" is cell 3, so it moves along as the
    // list grows.
    const Rectf plus = cellRect(colours.size());
    Draw::rect(plus, ColorA(0.159f, 0.159f, 0.159f, 1.0f));
    const glm::vec2 t = Draw::measureText("+", 13.0f);
    // The free space is halved on each side: a text 8 wide in a cell 20 wide starts 6 from its
    // left edge.
    Draw::text("+",
               {plus.x1 + (plus.getWidth() - t.x) / 2.0f, plus.y2 - (plus.getHeight() - t.y) / 2.0f - 2.0f},
               {1, 1, 1, 1}, 13.0f);
}

void FavoriteColorsComponent::mouseMove(MouseEvent& e) {
    if (!isFor(e)) return;
    if (inCell(e, favorites->colors.size())) Cursor::showTooltipAtMouse("Add favorite color");
}

void FavoriteColorsComponent::mouseDown(MouseEvent& e) {
    if (!isFor(e) || !e.isLeft()) return;
    // A copy, as for the history: the list may change under the walk.
    const std::vector<Color> colours = favorites->colors;
    for (size_t i = 0; i < colours.size(); ++i) {
        if (!inCell(e, i)) continue;
        *color = colours[i];
        redraw = true;
        e.setHandled();
    }
    if (inCell(e, favorites->colors.size())) {
        favorites->addColor(*color);
        redraw = true;
        e.setHandled();
    }
}

void FavoriteColorsComponent::mouseUp(MouseEvent& e) {
    if (!isFor(e) || !e.isRight()) return;
    const size_t count = favorites->colors.size();
    for (size_t i = 0; i < count; ++i) {
        if (!inCell(e, i)) continue;
        // Set before the menu shows: Update and Erase act on this index, not on the mouse position
        // at that time.
        menuIndex = i;
        e.setHandled();
        showRightClickMenu(e);
    }
}

void FavoriteColorsComponent::showRightClickMenu(MouseEvent& e) {
    std::shared_ptr<Menu> menu = Menu::create();
    // The callbacks capture a bare this, so the component must still exist when a row is
    // triggered.
    menu->addItem("Update", [this] {
        favorites->replaceColor(menuIndex, *color);
        redraw = true;
    });
    menu->addItem("Erase", [this] {
        favorites->removeColor(menuIndex);
        redraw = true;
    });
    menu->addSeparator();
    menu->addItem("Reset", [this] {
        favorites->clear();
        redraw = true;
    });
    menu->show(glm::vec2(e.getPos()));
    e.setHandled();
}

} // namespace gm
