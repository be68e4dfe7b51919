/*
 * Builds a submenu item that shows a SubmenuIndicator as its right drawable, passing text, child
 * menu and callback on unchanged.
 */
#include "ui/SubmenuMenuItemRow.h"

#include "ui/Menu.h"
#include "ui/SubmenuIndicator.h"

namespace gm {

SubmenuMenuItemRow::SubmenuMenuItemRow(const std::string& text, std::shared_ptr<Menu> child,
                                       std::function<void()> callback)
    : SubmenuMenuItem(text, std::move(child), std::move(callback)) {
    rightDrawable = std::make_unique<SubmenuIndicator>();
}

} // namespace gm
