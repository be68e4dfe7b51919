/*
 * Builds a submenu row and puts a triangle at its right; direction 0 makes it point right.
 */
#include "widgets/SubmenuMenuItemRow.h"

#include "widgets/Menu.h"
#include "widgets/SubmenuIndicator.h"

namespace gm {

SubmenuMenuItemRow::SubmenuMenuItemRow(const std::string& text, std::shared_ptr<Menu> child,
                                       std::function<void()> callback)
    : SubmenuMenuItem(text, std::move(child), std::move(callback)) {
    rightDrawable = std::make_unique<SubmenuIndicator>(0);
}

} // namespace gm
