#pragma once
// A popup row that opens its child menu on hover or with the Right key, marked by an arrow.
#include "widgets/SubmenuMenuItem.h"

namespace gm {

class SubmenuMenuItemRow : public SubmenuMenuItem {
public:
    SubmenuMenuItemRow(const std::string& label, std::shared_ptr<Menu> submenu, std::function<void()> callback);
};

} // namespace gm
