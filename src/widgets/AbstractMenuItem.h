#pragma once
// One row of a menu or one title of a menu bar: a passive record with a rect, a label, optional
// drawables on its left and right, a hover colour and a key shortcut. The owning Menu lays it
// out, hit-tests, hovers and runs it. Always made with make_shared and owned by its menu.
#include <memory>

#include "core/Color.h"
#include "core/Rect.h"
#include "core/TextLine.h"
#include "widgets/DrawableBase.h"
#include "ui/KeyShortcut.h"

namespace gm {

class Menu;

class AbstractMenuItem {
public:
    AbstractMenuItem();
    virtual ~AbstractMenuItem() = default;
    AbstractMenuItem(const AbstractMenuItem&) = delete;
    AbstractMenuItem& operator=(const AbstractMenuItem&) = delete;

    // Runs the row; true when it had something to run. The enabled flag is not consulted.
    virtual bool trigger() { return false; }
    virtual float getHeight() { return 24.0f; }
    virtual glm::vec2 getLabelSize() { return {0.0f, 0.0f}; }
    virtual bool hasSubmenu() { return false; }
    virtual std::shared_ptr<Menu> getSubmenu() { return nullptr; }
    // column: the menu's icon column width, the same for every row of the menu.
    virtual void draw(float column) { (void)column; }

    void setHoverColor(const Color& colour) { hoverColor = colour; }

    // Widths read from the drawables alone, so they hold for every kind of row.
    float getIconWidth(float minimum) const;
    float getRightWidth(float minimum) const;
    float getWidth(float minimum);
    float getDrawablesWidth() const;

    Rectf rect{0.0f, 0.0f, 0.0f, 0.0f};
    bool enabled = true;
    bool hovered = false;
    TextLine label;
    KeyShortcut shortcut;
    std::unique_ptr<DrawableBase> icon;
    std::unique_ptr<DrawableBase> rightDrawable;
    Color hoverColor{0.0f, 0.4765f, 0.7968f};
};

} // namespace gm
