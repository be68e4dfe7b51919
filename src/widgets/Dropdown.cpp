#include "widgets/Dropdown.h"

#include "core/Palette.h"
#include "core/TimeUtils.h"
#include "widgets/SubmenuIndicator.h"

namespace gm {

Dropdown::Dropdown(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, const std::string& label,
                   ToolbarMenu::Format format)
    : ToolbarMenu(parentRect, clipRect, offset, ToolbarMenu::Format()), fixedWidth(format.width != -1.0f) {
    ToolbarMenu::setFormat(format);

    // The list fits its rows, or is as wide as a fixed-width bar.
    ToolbarMenu::Format listFormat;
    listFormat.width = format.width;
    listFormat.color = colGrey10;
    listFormat.hoverColor = colBlue;
    listFormat.iconWidth = 24.0f;
    std::shared_ptr<Menu> list = Menu::create();
    list->setFormat(listFormat);

    buttonRow = std::make_shared<ToolbarMenuItem>(label, nullptr, list);
    buttonRow->setSubmenuPlacement(submenuPlacement);
    buttonRow->callbacks.push_back([this] { toggleOpen(); });
    buttonRow->setRightDrawable(std::make_unique<SubmenuIndicator>(1));
    buttonRow->enabled = false;
    // Into the bar itself, not through the forwarding override.
    Menu::addMenuItem(buttonRow);
    ToolbarMenu::resize();
}

void Dropdown::toggleOpen() {
    openOnHover = !openOnHover;
    for (const auto& row : items)
        row->enabled = openOnHover;
    if (openOnHover) {
        // Opening a drop-down closes any other popup first: one menu is open at a time.
        Menu::closeOpenMenu();
        setAsOpenMenu();
        openSubmenu(buttonRow.get());
    } else {
        close();
    }
}

Dropdown& Dropdown::setMenu(std::shared_ptr<Menu> menu) {
    buttonRow->submenu = std::move(menu);
    return *this;
}

Dropdown& Dropdown::setText(const std::string& text) {
    if (fixedWidth) {
        const float available =
            buttonRow->rect.getWidth() - getIconColumnWidth() - buttonRow->getRightWidth(iconWidth);
        // With no room at all the text is set as it is.
        buttonRow->label.setText(available > 0.0f ? utils::truncateText(text, true, available, 13.0f) : text);
    } else {
        buttonRow->label.setText(text);
        ToolbarMenu::resize();
        if (std::shared_ptr<Menu> list = getList()) list->setMinWidth(getWidth());
    }
    redraw = true;
    return *this;
}

Dropdown& Dropdown::setIcon(std::unique_ptr<DrawableBase> icon) {
    buttonRow->setIcon(std::move(icon));
    ToolbarMenu::resize();
    return *this;
}

Dropdown& Dropdown::setRightDrawable(std::unique_ptr<DrawableBase> drawable) {
    buttonRow->setRightDrawable(std::move(drawable));
    ToolbarMenu::resize();
    return *this;
}

Dropdown& Dropdown::setTextColor(const ColorA& colour) {
    textColour = colour;
    buttonRow->setTextColor(colour);
    if (!enabled) buttonRow->label.setColor(ColorA(colGreyLight, 1.0f));
    return *this;
}

void Dropdown::setEnabled(bool on) {
    ToolbarMenu::setEnabled(on);
    buttonRow->label.setColor(on ? textColour : ColorA(colGreyLight, 1.0f));
}

void Dropdown::mouseDown(MouseEvent& e) {
    // An open list still takes its clicks, so that it can be closed.
    if (!enabled && !isOpen()) return;
    ToolbarMenu::mouseDown(e);
}

std::shared_ptr<AbstractMenuItem> Dropdown::addMenuItem(std::shared_ptr<AbstractMenuItem> item) {
    std::shared_ptr<Menu> list = getList();
    if (!list) return Menu::addMenuItem(std::move(item));
    return list->addMenuItem(std::move(item));
}

void Dropdown::layoutItems() {
    // Before the constructor added the button row, the bar has no row to lay out.
    if (buttonRow) buttonRow->rect = rect;
}

} // namespace gm
