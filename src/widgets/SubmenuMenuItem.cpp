/*
 * Builds a menu row around a child menu and disables the row when there is none.
 */
#include "widgets/SubmenuMenuItem.h"

#include "widgets/Menu.h"

namespace gm {

SubmenuMenuItem::SubmenuMenuItem(const std::string& text, std::shared_ptr<Menu> child, std::function<void()> callback)
    : MenuItem(text, std::move(callback)), submenu(std::move(child)) {
    // Tests the member, because child has already been moved from.
    enabled = submenu != nullptr;
}

SubmenuMenuItem::~SubmenuMenuItem() = default;

} // namespace gm
