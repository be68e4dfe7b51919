/*
 * Runs popup menus and placed menus: it sizes and places the rows, draws them, and handles mouse
 * and keyboard. The static openMenu owns the menu currently open, while openSubmenuItem points to
 * the row whose submenu is showing, so open menus form a chain from parent to child. Mouse moves,
 * releases and keys go down the chain first, and a parent acts only on what its child left
 * unhandled. Row callbacks may close the chain, which is why the release and key handlers hold the
 * menu by a shared pointer meanwhile.
 */
#include "widgets/Menu.h"

#include <algorithm>

#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/EventQueue.h"
#include "platform/KeyCodes.h"
#include "ui/AppWindowSize.h"
#include "widgets/CheckboxMenuItem.h"
#include "widgets/MenuItem.h"
#include "widgets/SeparatorMenuItem.h"
#include "widgets/SubmenuMenuItemRow.h"

namespace gm {

// For a popup from create() this can be the only owner left once the caller's pointer is gone.
std::shared_ptr<Menu> Menu::openMenu;

namespace {

// Popups have no parent: show() places them; nothing lays them out in this rect.
Rectf& noRect() {
    static Rectf none;
    return none;
}

bool inside(const Rectf& r, const MouseEvent& e) { return r.contains(glm::vec2(e.getX(), e.getY())); }

} // namespace

Menu::Menu() : UiComponent(noRect(), noRect()) {}

Menu::Menu(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, MenuFormat format)
    : UiComponent(parentRect, clipRect, offset) {
    setFormat(format);
}

Menu::~Menu() = default;

std::shared_ptr<Menu> Menu::create() { return std::make_shared<Menu>(); }

void Menu::closeOpenMenu() {
    // The local copy keeps the menu alive until close() has returned, even though close() empties
    // openMenu.
    if (std::shared_ptr<Menu> open = openMenu) open->close();
}

void Menu::setFormat(const MenuFormat& format) {
    align = format.align;
    verticalAlign = format.verticalAlign;
    backgroundColor = format.color;
    hoverColor = format.hoverColor;
    iconWidth = format.iconWidth;
    // A width of -1 means none was given, and the earlier minimum stays.
    if (format.width != -1.0f) minWidth = format.width;
}

std::shared_ptr<Menu> Menu::openChild() const {
    return openSubmenuItem ? openSubmenuItem->getSubmenu() : nullptr;
}

std::shared_ptr<AbstractMenuItem> Menu::addMenuItem(std::shared_ptr<AbstractMenuItem> item) {
    items.push_back(item);
    // The row takes the colour set at this moment; a later setFormat does not reach rows already
    // added.
    item->setHoverColor(hoverColor);
    return item;
}

std::shared_ptr<AbstractMenuItem> Menu::addSubmenuItem(const std::string& label, std::shared_ptr<Menu> submenu) {
    return addMenuItem(std::make_shared<SubmenuMenuItemRow>(label, std::move(submenu), nullptr));
}

std::shared_ptr<MenuItem> Menu::addItem(const std::string& label, std::function<void()> callback) {
    // addMenuItem returns the very row it was given, so the cast back to its type holds.
    return std::static_pointer_cast<MenuItem>(addMenuItem(std::make_shared<MenuItem>(label, std::move(callback))));
}

std::shared_ptr<MenuItem> Menu::addGlobalActionItem(std::string label, int eventCode) {
    return addItem(label, [eventCode] { postEvent(eventCode); });
}

std::shared_ptr<CheckboxMenuItem> Menu::addCheckboxItem(const std::string& label, bool& value) {
    return std::static_pointer_cast<CheckboxMenuItem>(addMenuItem(std::make_shared<CheckboxMenuItem>(label, value)));
}

std::shared_ptr<SeparatorMenuItem> Menu::addSeparator() {
    return std::static_pointer_cast<SeparatorMenuItem>(addMenuItem(std::make_shared<SeparatorMenuItem>()));
}

std::shared_ptr<MenuItem> Menu::addLabelItem(const std::string& label, bool asSubmenuRow) {
    std::shared_ptr<MenuItem> row;
    if (asSubmenuRow)
        row = std::make_shared<SubmenuMenuItemRow>(label, nullptr, nullptr);
    else
        row = std::make_shared<MenuItem>(label, nullptr);
    // A disabled row is passed over by moveHover.
    row->enabled = false;
    addMenuItem(row);
    return row;
}

float Menu::getIconColumnWidth() {
    // The widest icon sets the column for all rows, so their labels start at the same x.
    float column = iconWidth;
    for (const auto& row : items) column = std::max(column, row->getIconWidth(iconWidth));
    return column;
}

glm::vec2 Menu::getMenuSize() {
    const float column = getIconColumnWidth();
    // The 6 is a margin of 3 above and 3 below the rows; layoutItems starts at 3 to match. Rows of
    // 20, 20 and 5 give a height of 51 and start at 3, 23 and 43.
    float height = 6.0f, width = 0.0f;
    for (const auto& row : items) {
        height += row->getHeight();
        width = std::max(width, column + row->getLabelSize().x + row->getRightWidth(iconWidth));
    }
    if (minWidth != -1.0f) width = std::max(width, minWidth);
    return {width, height};
}

void Menu::layoutItems() {
    float y = 3.0f;
    for (const auto& row : items) {
        const float h = row->getHeight();
        // Rows are stored in window coordinates, so they must be laid out again whenever the
        // menu's rect moves.
        row->rect = Rectf(rect.x1, rect.y1 + y, rect.x1 + sizeRect.getWidth(), rect.y1 + y + h);
        y += h;
    }
}

glm::vec2 Menu::getSubmenuPosition(AbstractMenuItem* item) {
    glm::vec2 p(item->rect.x2 - 2.0f, item->rect.y1 - 2.0f);
    if (std::shared_ptr<Menu> child = item->getSubmenu()) {
        const float childWidth = child->getMenuSize().x;
        // A submenu that would pass the window's right edge opens to the left instead. In a window
        // 800 wide, a row from 600 to 750 and a child 100 wide give 748 + 100 = 848, so the child
        // goes to 600 - 100 + 2 = 502. The vertical fit is left to show().
        if (p.x + childWidth > float(appWindowSize().x)) p.x = item->rect.x1 - childWidth + 2.0f;
    }
    return p;
}

void Menu::show(const glm::vec2& position) {
    const glm::vec2 size = getMenuSize();
    sizeRect = Rectf(0.0f, 0.0f, size.x, size.y);
    this->position = position;
    rect = Rectf(position.x, position.y, position.x + size.x, position.y + size.y);
    // Has to come before layoutItems, which takes the rows' places from the final rect.
    fitToWindow();
    layoutItems();
    redraw = true;
    // A menu already open keeps its place here, so a submenu shown from an open popup is not
    // recorded. A submenu of a placed menu does become the open menu if there is none.
    if (!openMenu) openMenu = shared_from_this();
}

void Menu::fitToWindow() {
    const glm::ivec2 window = appWindowSize();
    const float w = rect.getWidth(), h = rect.getHeight();
    auto moveTo = [&](float x, float y) {
        rect = Rectf(x, y, x + w, y + h);
        position = {x, y};
    };
    // The right edge is tested after the left, so a menu wider than the window ends flush right. A
    // menu 200 wide at x 700 in a window of 800 moves to 600.
    if (rect.x1 < 0.0f) moveTo(0.0f, rect.y1);
    if (rect.x2 > float(window.x)) moveTo(float(window.x) - w, rect.y1);
    // No test against the top edge: a menu taller than the window ends above it.
    if (rect.y2 > float(window.y)) moveTo(rect.x1, float(window.y) - h);
}

void Menu::close() {
    for (const auto& row : items) row->hovered = false;
    closeSubmenu();
    onClose();
    redraw = true;
    // This block has to stay last, since the menu may be destroyed at its end and no member may be
    // touched after it.
    if (openMenu.get() == this) {
        // The open pointer may be the last owner: this menu dies when `last` goes.
        std::shared_ptr<Menu> last = std::move(openMenu);
        openMenu.reset();
    }
}

void Menu::setAsOpenMenu() {
    // shared_from_this throws std::bad_weak_ptr if no shared pointer owns the menu.
    if (!openMenu) openMenu = shared_from_this();
}

void Menu::openSubmenu(AbstractMenuItem* item) {
    closeSubmenu();
    if (std::shared_ptr<Menu> child = item->getSubmenu()) child->show(getSubmenuPosition(item));
    item->hovered = true;
    // A bare pointer: the row must stay alive until closeSubmenu resets it.
    openSubmenuItem = item;
}

void Menu::closeSubmenu() {
    if (!openSubmenuItem) return;
    std::shared_ptr<Menu> child = openSubmenuItem->getSubmenu();
    if (child) {
        for (const auto& row : child->items) row->hovered = false;
        // Closes from the deepest level up, so a nested submenu gets its onClose before its parent
        // does.
        child->closeSubmenu();
        child->onClose();
        // True when the child registered itself in show(), as happens when its parent is not the
        // open menu.
        if (openMenu == child) openMenu.reset();
        child->redraw = true;
    }
    openSubmenuItem = nullptr;
}

bool Menu::hasHoveredItem() const {
    return std::any_of(items.begin(), items.end(), [](const auto& row) { return row->hovered; });
}

void Menu::clearHover() {
    for (const auto& row : items) row->hovered = false;
}

void Menu::update() {
    if (std::shared_ptr<Menu> child = openChild()) child->update();
}

void Menu::draw() {
    ColorA shadowColour(0.0f, 0.0f, 0.0f, 0.2f);
    Draw::rect(Rectf(rect.x1 + 3.0f, rect.y1 + 3.0f, rect.x2 + 3.0f, rect.y2 + 3.0f), shadowColour);
    Draw::rect(rect, ColorA(backgroundColor, 1.0f));
    Draw::strokedRect(rect, ColorA(0.2f, 0.2f, 0.2f, 1.0f), 1.0f);
    const float column = getIconColumnWidth();
    for (const auto& row : items) row->draw(column);
    // Drawn last, because the submenu overlaps this menu's edge.
    if (std::shared_ptr<Menu> child = openChild()) child->draw();
}

bool Menu::newRender() {
    bool changed = redraw;
    redraw = false;
    // The child is asked first in the "or": the other way round, a change here would skip the call
    // and leave the child's redraw flag set.
    if (std::shared_ptr<Menu> child = openChild()) changed = child->newRender() || changed;
    return changed;
}

void Menu::mouseMove(MouseEvent& e) {
    if (e.isHandled()) {
        // Someone in front took the mouse: no row of this menu stays under it.
        for (const auto& row : items)
            if (row->hovered && row.get() != openSubmenuItem) {
                row->hovered = false;
                redraw = true;
            }
        return;
    }
    // The submenu lies over this menu, so it gets the move first and a row beneath it does not
    // light up.
    if (std::shared_ptr<Menu> child = openChild()) {
        child->mouseMove(e);
        if (e.isHandled()) return;
    }
    for (const auto& row : items) {
        const bool over = inside(row->rect, e);
        if (over && !row->hovered) {
            for (const auto& other : items) other->hovered = false;
            row->hovered = true;
            // Returning to the row that opened the submenu leaves it open; entering another row
            // closes it.
            if (row.get() != openSubmenuItem) {
                closeSubmenu();
                if (openOnHover && row->hasSubmenu()) openSubmenu(row.get());
            }
            redraw = true;
            break;
        }
        if (!over && row->hovered) {
            row->hovered = false;
            redraw = true;
        }
    }
    // The loop clears the opening row once the mouse leaves it, so its highlight is put back while
    // the submenu shows. If another row was entered, closeSubmenu has already reset the pointer.
    if (openSubmenuItem) openSubmenuItem->hovered = true;
    if (inside(rect, e)) {
        Cursor::currentKind = cursorSystem;
        e.setHandled();
    }
}

void Menu::mouseDown(MouseEvent& e) {
    if (hidden || e.isHandled()) return;
    // Not limited to the rect: while the menu is open, a press beside it is taken as well and does
    // not act on what lies behind.
    if (isOpen()) e.setHandled();
    // Lets mouseUp go on even when no menu is registered as open.
    if (inside(rect, e)) pressed = true;
}

void Menu::mouseUp(MouseEvent& e) {
    if (!isAnyMenuOpen() && !pressed) return;
    if (e.isHandled()) {
        pressed = false;
        return;
    }
    // A row's callback or the close below may drop the last owner of this menu.
    std::shared_ptr<Menu> keep = weak_from_this().lock();
    if (std::shared_ptr<Menu> child = openChild()) {
        child->mouseUp(e);
        if (e.isHandled()) return;
    }
    for (const auto& row : rowsSnapshot()) {
        if (!inside(row->rect, e)) continue;
        e.setHandled();
        // A true result from trigger allows closing. The last test is made after the callback,
        // which may have closed the menu itself. Closing starts at the open menu and takes its
        // submenus along.
        if (row->trigger() && closeOnTrigger && isAnyMenuOpen()) closeOpenMenu();
        redraw = true;
        break;
    }
    // A release in the margin around the rows hits no row but still counts as inside, so the menu
    // stays open.
    if (inside(rect, e)) e.setHandled();
    if (isOpen() && !e.isHandled()) close();
    pressed = false;
}

void Menu::mouseWheel(MouseEvent& e) {
    if (e.isHandled()) return;
    if (isOpen()) e.setHandled();
}

void Menu::keyDown(KeyEvent& e) {
    if (e.isHandled()) return;
    std::shared_ptr<Menu> keep = weak_from_this().lock();
    // Keys the child leaves unhandled come back here. Left in a child with no submenu of its own
    // is one: this menu then closes that child.
    if (std::shared_ptr<Menu> child = openChild()) child->keyDown(e);
    if (!isAnyMenuOpen() || e.isHandled()) return;
    switch (e.getCode()) {
    case platform::Key::Return:
    case platform::Key::Space:
        e.setHandled();
        triggerHovered();
        break;
    case platform::Key::Escape:
        e.setHandled();
        closeOpenMenu();
        break;
    case platform::Key::Up:
        moveHover(true);
        e.setHandled();
        break;
    case platform::Key::Down:
        moveHover(false);
        e.setHandled();
        break;
    case platform::Key::Right:
        // Handled only if a submenu opened, so otherwise Right stays free for others.
        if (openHoveredSubmenu(true)) e.setHandled();
        break;
    case platform::Key::Left:
        if (openSubmenuItem) {
            closeSubmenu();
            e.setHandled();
        }
        break;
    default:
        triggerShortcut(e);
        // Other keys are taken even without a matching shortcut, so typing does not reach the
        // widgets behind an open menu.
        e.setHandled();
        break;
    }
}

void Menu::moveHover(bool up) {
    // Moving works on enabled rows only, which makes neighbours in this list the next stop even
    // with disabled rows between them.
    std::vector<AbstractMenuItem*> enabledRows;
    for (const auto& row : items)
        if (row->enabled) enabledRows.push_back(row.get());
    const size_t n = enabledRows.size();
    if (n == 0) return;
    if (n > 1) {
        if (!up) {
            // Stops before the last row, whose step down is the wrap below. With three enabled
            // rows and the third hovered, Down finds nothing here and ends at the first.
            for (size_t i = 0; i + 1 < n; ++i)
                if (enabledRows[i]->hovered) {
                    enabledRows[i]->hovered = false;
                    enabledRows[i + 1]->hovered = true;
                    return;
                }
        } else {
            for (size_t i = 1; i < n; ++i)
                if (enabledRows[i]->hovered) {
                    enabledRows[i]->hovered = false;
                    enabledRows[i - 1]->hovered = true;
                    return;
                }
        }
    }
    const bool anyHovered = std::any_of(enabledRows.begin(), enabledRows.end(), [](auto* r) { return r->hovered; });
    // With no enabled row hovered, Up and Down both start at the first.
    if (!anyHovered) {
        enabledRows.front()->hovered = true;
    } else if (up && enabledRows.front()->hovered) {
        clearHover();
        enabledRows.back()->hovered = true;
    } else if (!up && enabledRows.back()->hovered) {
        clearHover();
        enabledRows.front()->hovered = true;
    }
}

void Menu::triggerHovered() {
    for (const auto& row : rowsSnapshot()) {
        if (!row->hovered) continue;
        // Closing may drop the last owner of this menu; the pointer held by keyDown keeps it alive
        // through the loop.
        if (row->trigger() && closeOnTrigger && isAnyMenuOpen()) closeOpenMenu();
    }
}

// Returns true only when a match closed the menu. With closeOnTrigger off, each matching row runs,
// the key is marked handled and the result is false.
bool Menu::triggerShortcut(KeyEvent& e) {
    for (const auto& row : rowsSnapshot()) {
        if (!row->shortcut.matches(e)) continue;
        row->trigger();
        if (closeOnTrigger) {
            closeOpenMenu();
            return true;
        }
        e.setHandled();
        redraw = true;
    }
    return false;
}

bool Menu::openHoveredSubmenu(bool selectFirst) {
    for (const auto& row : items) {
        if (!row->hovered || !row->hasSubmenu()) continue;
        std::shared_ptr<Menu> child = row->getSubmenu();
        // Closing clears the hover of the old child's rows, and that may be this same child, so it
        // must come before the first row is selected.
        closeSubmenu();
        child->show(getSubmenuPosition(row.get()));
        row->hovered = true;
        openSubmenuItem = row.get();
        if (selectFirst && !child->items.empty()) child->items.front()->hovered = true;
        redraw = true;
        return true;
    }
    return false;
}

} // namespace gm
