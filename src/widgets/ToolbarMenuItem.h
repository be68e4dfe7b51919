#pragma once
// A title of a menu bar or drop-down button; enabled only while its bar is open.
#include "widgets/SubmenuMenuItem.h"

namespace gm {

class ToolbarMenuItem : public SubmenuMenuItem {
public:
    ToolbarMenuItem(const std::string& label, std::function<void()> callback, std::shared_ptr<Menu> submenu);

    glm::vec2 getLabelSize() override { return {label.measuredSize.x, 0.0f}; }
    void draw(float column) override;
    void drawIcons(float column) override;

    void setSubmenuPlacement(int placement) { submenuPlacement = placement; }

    // 0: the title's menu opens above it, 1: below; decides which edge the open title leaves open.
    int submenuPlacement = 0;
};

} // namespace gm
