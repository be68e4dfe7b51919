#pragma once
// An ordinary popup menu row: a label and the callbacks it runs when chosen.
#include <functional>
#include <string>
#include <vector>

#include "widgets/AbstractMenuItem.h"

namespace gm {

class MenuItem : public AbstractMenuItem {
public:
    // An empty callback is not stored: the row then has nothing to run.
    MenuItem(const std::string& label, std::function<void()> callback);

    bool trigger() override;
    glm::vec2 getLabelSize() override;
    void draw(float column) override;
    virtual void drawIcons(float column);

    // Matched while the row's menu is the innermost open one; nothing is shown.
    MenuItem& setHiddenShortcut(KeyShortcut s);
    // Shows the combination's text at the right end; does not change what is matched.
    MenuItem& setShortcutText(KeyShortcut s);
    MenuItem& setIcon(std::unique_ptr<DrawableBase> drawable);
    MenuItem& setRightDrawable(std::unique_ptr<DrawableBase> drawable);
    // The label's colour (kept only by bar titles, whose draw does not reset it) and every
    // state colour of both drawables.
    void setTextColor(const ColorA& colour);

    std::vector<std::function<void()>> callbacks;
};

} // namespace gm
