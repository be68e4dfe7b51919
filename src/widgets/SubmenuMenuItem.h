#pragma once
// A row that owns a child menu; disabled when it has none.
#include "widgets/MenuItem.h"

namespace gm {

class SubmenuMenuItem : public MenuItem {
public:
    SubmenuMenuItem(const std::string& label, std::shared_ptr<Menu> submenu, std::function<void()> callback);
    ~SubmenuMenuItem() override;

    bool hasSubmenu() override { return submenu != nullptr; }
    std::shared_ptr<Menu> getSubmenu() override { return submenu; }

    std::shared_ptr<Menu> submenu;
};

} // namespace gm
