#pragma once
// A one-row toolbar menu: a bar showing a text, an optional icon and a small down-pointing
// triangle, which opens a popup list of rows under itself. Rows added to the drop-down go into
// the list. Closed after construction; a click on the bar opens the list, a second click, a
// chosen row or any other close of the open menu closes it. Main thread only.
#include <memory>
#include <string>

#include <glm/vec2.hpp>

#include "widgets/DrawableBase.h"
#include "widgets/Menu.h"
#include "widgets/ToolbarMenu.h"
#include "widgets/ToolbarMenuItem.h"

namespace gm {

class Dropdown : public ToolbarMenu {
public:
    // Make it with std::make_shared: opening it shares it as the open menu.
    Dropdown(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, const std::string& label,
             ToolbarMenu::Format format);
    ~Dropdown() override = default;

    // The drop-down then opens this menu instead of its own list.
    Dropdown& setMenu(std::shared_ptr<Menu> menu);
    // A fixed-width drop-down shortens the text to fit; one that fits its contents grows with it
    // and gives its list the same width.
    Dropdown& setText(const std::string& text);
    Dropdown& setIcon(std::unique_ptr<DrawableBase> icon);
    // Replaces the triangle.
    Dropdown& setRightDrawable(std::unique_ptr<DrawableBase> drawable);
    Dropdown& setTextColor(const ColorA& colour);

    std::shared_ptr<AbstractMenuItem> addMenuItem(std::shared_ptr<AbstractMenuItem> item) override;
    void layoutItems() override;
    // A disabled drop-down shows its text greyed and does not open on a click.
    void setEnabled(bool enabled) override;
    void mouseDown(MouseEvent& e) override;

    const std::shared_ptr<ToolbarMenuItem>& getButtonRow() const { return buttonRow; }
    std::shared_ptr<Menu> getList() const { return buttonRow->getSubmenu(); }

protected:
    void toggleOpen();

    std::shared_ptr<ToolbarMenuItem> buttonRow;
    // The format's width was not -1: the text is shortened to fit instead of growing the bar.
    bool fixedWidth = false;
    ColorA textColour{1.0f, 1.0f, 1.0f, 1.0f};
};

} // namespace gm
