/*
 * Runs a horizontal bar of titles that open submenus. openOnHover doubles as the bar's active
 * state: a title's action flips it, enables the titles and opens that title's submenu, and the
 * next action or onClose turns it off again. Sizes flow from getMenuSize through resize to
 * layoutItems, which places the titles side by side.
 */
#include "widgets/ToolbarMenu.h"

#include "core/Draw.h"
#include "platform/KeyCodes.h"
#include "widgets/ToolbarMenuItem.h"

namespace gm {

ToolbarMenu::ToolbarMenu(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, Format format)
    : Menu(parentRect, clipRect, offset, format) {
    openOnHover = false;
    closeOnTrigger = false;
    // While Menu is being constructed no call can reach this class's setFormat, so barHeight and
    // submenuPlacement are taken over here.
    setFormat(format);
}

ToolbarMenu::~ToolbarMenu() = default;

void ToolbarMenu::setFormat(const Format& format) {
    Menu::setFormat(format);
    if (format.height != -1.0f) barHeight = format.height;
    submenuPlacement = format.submenuPlacement;
}

std::shared_ptr<AbstractMenuItem> ToolbarMenu::addSubmenuItem(const std::string& label,
                                                              std::shared_ptr<Menu> submenu) {
    auto title = std::make_shared<ToolbarMenuItem>(label, nullptr, std::move(submenu));
    title->setSubmenuPlacement(submenuPlacement);
    title->enabled = false;
    // The bar owns its titles, so the raw pointers outlive every call of the action.
    AbstractMenuItem* raw = title.get();
    title->callbacks.push_back([this, raw] { titleAction(raw); });
    return addMenuItem(title);
}

void ToolbarMenu::titleAction(AbstractMenuItem* title) {
    openOnHover = !openOnHover;
    for (const auto& row : items) row->enabled = openOnHover;
    if (!openOnHover) {
        for (const auto& row : items) row->hovered = false;
        closeSubmenu();
        onClose();
        redraw = true;
        if (openMenu.get() == this) {
            // openMenu is emptied before the local reference goes at the end of this block. That
            // release may destroy the bar, so no member may be touched after it.
            std::shared_ptr<Menu> last = std::move(openMenu);
            openMenu.reset();
        }
        return;
    }
    closeOpenMenu();
    // shared_from_this needs the bar to be owned by a shared_ptr.
    if (!openMenu) openMenu = shared_from_this();
    openSubmenu(title);
    redraw = true;
}

void ToolbarMenu::openFirstSubmenu() {
    for (const auto& row : rowsSnapshot())
        if (row->hasSubmenu()) {
            row->trigger();
            return;
        }
}

glm::vec2 ToolbarMenu::getMenuSize() {
    float width = 0.0f;
    for (const auto& row : items) width += row->getWidth(iconWidth);
    // Titles of 60 and 80 px with minWidth 200 make a bar of 200; layoutItems still gives them 60
    // and 80, so the rest stays empty.
    if (minWidth != -1.0f) width = std::max(width, minWidth);
    return {width, barHeight};
}

void ToolbarMenu::layoutItems() {
    float x = 0.0f;
    for (const auto& row : items) {
        const float w = row->getWidth(iconWidth);
        row->rect = Rectf(rect.x1 + x, rect.y1, rect.x1 + x + w, rect.y1 + barHeight);
        x += w;
    }
}

glm::vec2 ToolbarMenu::getSubmenuPosition(AbstractMenuItem* title) {
    if (submenuPlacement == 0) {
        const float childHeight = title->getSubmenu() ? title->getSubmenu()->getMenuSize().y : 0.0f;
        // A title at y1 = 500 with a 120 px submenu gives 381, so the submenu ends at 501 and
        // overlaps the title by 1 px.
        return {title->rect.x1, title->rect.y1 - childHeight + 1.0f};
    }
    if (submenuPlacement == 1) return {title->rect.x1, title->rect.y2 - 1.0f};
    return {0.0f, 0.0f};
}

void ToolbarMenu::resize() {
    const glm::vec2 size = getMenuSize();
    sizeRect = Rectf(0.0f, 0.0f, size.x, size.y);
    updatePosition();
    layoutItems();
}

void ToolbarMenu::onClose() {
    for (const auto& row : items) {
        row->hovered = false;
        row->enabled = false;
    }
    openOnHover = false;
}

void ToolbarMenu::draw() {
    if (hidden) return;
    Draw::rect(rect, ColorA(backgroundColor, 1.0f));
    if (std::shared_ptr<Menu> child = openChild()) child->draw();
    const float column = getIconColumnWidth();
    for (const auto& row : items) row->draw(column);
}

void ToolbarMenu::keyDown(KeyEvent& e) {
    if (e.isHandled()) return;
    // Holds the bar until the function ends, since a key can close it and release the reference in
    // openMenu.
    std::shared_ptr<Menu> keep = weak_from_this().lock();
    if (std::shared_ptr<Menu> child = openChild()) child->keyDown(e);
    if (e.isHandled()) return;
    if (triggerShortcut(e)) return;
    if (!isOpen()) return;
    // Set before the switch, so an open bar also swallows keys it has no use for.
    e.setHandled();
    switch (e.getCode()) {
    case platform::Key::Return:
    case platform::Key::Space: triggerHovered(); break;
    case platform::Key::Escape: close(); break;
    case platform::Key::Right:
        moveHover(false);
        openHoveredSubmenu(false);
        break;
    case platform::Key::Left:
        moveHover(true);
        openHoveredSubmenu(false);
        break;
    default: break;
    }
}

} // namespace gm
