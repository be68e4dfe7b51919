#pragma once
// The horizontal menu: a bar of titles laid out left to right, each opening its own popup above
// or below it. The application's menu bar and every drop-down are ToolbarMenus. The bar is
// closed (titles disabled) or open (titles enabled, the bar is the open menu, one title's menu
// shown); clicking any title switches between the two.
#include "widgets/Menu.h"

namespace gm {

class ToolbarMenu : public Menu {
public:
    using Format = MenuFormat;

    ToolbarMenu(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, Format format);
    ~ToolbarMenu() override;

    void draw() override;
    void resize() override;
    void keyDown(KeyEvent& e) override;
    std::shared_ptr<AbstractMenuItem> addSubmenuItem(const std::string& label, std::shared_ptr<Menu> submenu) override;
    glm::vec2 getMenuSize() override;
    void onClose() override;
    void layoutItems() override;
    glm::vec2 getSubmenuPosition(AbstractMenuItem* item) override;

    void setFormat(const Format& format);
    // Opens the bar on the first title that has a menu.
    void openFirstSubmenu();

    float barHeight = 24.0f;
    int submenuPlacement = 1;

private:
    void titleAction(AbstractMenuItem* title);
};

} // namespace gm
