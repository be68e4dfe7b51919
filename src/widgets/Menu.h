#pragma once
// The popup menu: a column of rows drawn over everything, opened at a point, driven by mouse and
// keyboard, with rows that open child menus to the side. At most one menu is the open menu
// (Menu::openMenu); the UI root offers it every update, its final draw and the mouse moves,
// presses, releases, double clicks, wheel turns and key presses before anything else. The open
// menu passes those on to its open child first, so the innermost menu acts first. Menus are
// always owned by shared pointers: opening one stores shared_from_this(). Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "widgets/AbstractMenuItem.h"
#include "widgets/MenuFormat.h"
#include "ui/UiComponent.h"

namespace gm {

class MenuItem;
class CheckboxMenuItem;
class SeparatorMenuItem;
template <typename T>
class EnumCheckboxMenuItem;

class Menu : public UiComponent, public std::enable_shared_from_this<Menu> {
public:
    // A popup without a parent rect; it is placed only by show(position).
    Menu();
    Menu(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, MenuFormat format);
    ~Menu() override;

    static std::shared_ptr<Menu> create();
    static std::shared_ptr<Menu> getOpenMenu() { return openMenu; }
    static bool isAnyMenuOpen() { return openMenu != nullptr; }
    static void closeOpenMenu();

    void update() override;
    void draw() override;
    void mouseMove(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void mouseWheel(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    bool newRender() override;

    virtual std::shared_ptr<AbstractMenuItem> addMenuItem(std::shared_ptr<AbstractMenuItem> item);
    virtual std::shared_ptr<AbstractMenuItem> addSubmenuItem(const std::string& label, std::shared_ptr<Menu> submenu);
    virtual glm::vec2 getMenuSize();
    virtual void onClose() {}
    virtual void layoutItems();
    virtual glm::vec2 getSubmenuPosition(AbstractMenuItem* item);

    std::shared_ptr<MenuItem> addItem(const std::string& label, std::function<void()> callback);
    std::shared_ptr<MenuItem> addGlobalActionItem(std::string label, int eventCode);
    std::shared_ptr<CheckboxMenuItem> addCheckboxItem(const std::string& label, bool& value);
    std::shared_ptr<SeparatorMenuItem> addSeparator();
    std::shared_ptr<MenuItem> addLabelItem(const std::string& label, bool asSubmenuRow);
    // Defined in EnumCheckboxMenuItem.h.
    template <typename T>
    std::shared_ptr<EnumCheckboxMenuItem<T>> addEnumCheckboxItem(const std::string& label, T& value, T ownValue);

    using UiComponent::show;
    // Opens the menu with its upper-left corner at position, fitted into the window.
    void show(const glm::vec2& position);
    void close();
    void setAsOpenMenu();
    void openSubmenu(AbstractMenuItem* item);
    void closeSubmenu();
    void fitToWindow();
    void setFormat(const MenuFormat& format);

    float getIconColumnWidth();
    void setMinWidth(float width) { minWidth = width; }
    bool isOpen() const { return openMenu.get() == this; }
    bool hasOpenSubmenu() const { return openSubmenuItem != nullptr; }
    bool hasHoveredItem() const;
    void clearHover();

    void moveHover(bool up);
    void triggerHovered();
    bool triggerShortcut(KeyEvent& e);
    bool openHoveredSubmenu(bool selectFirst);

    const std::vector<std::shared_ptr<AbstractMenuItem>>& getItems() const { return items; }
    AbstractMenuItem* getOpenSubmenuItem() const { return openSubmenuItem; }
    bool isPressed() const { return pressed; }

    Color backgroundColor{0.1f, 0.1f, 0.1f};
    Color hoverColor{0.0f, 0.4765f, 0.7968f};
    float iconWidth = 24.0f;
    float minWidth = -1.0f;
    bool openOnHover = true;
    bool closeOnTrigger = true;

protected:
    std::shared_ptr<Menu> openChild() const;
    // The rows as they are now; callbacks may add or remove rows while a copy is walked.
    std::vector<std::shared_ptr<AbstractMenuItem>> rowsSnapshot() const { return items; }

    bool pressed = false;
    std::vector<std::shared_ptr<AbstractMenuItem>> items;
    AbstractMenuItem* openSubmenuItem = nullptr;

    static std::shared_ptr<Menu> openMenu;
};

} // namespace gm
