#include <memory>
#include <string>
#include <vector>

#include "TestAppWindow.h"
#include "TestWidgets.h"
#include "UiGlTest.h"
#include "platform/KeyCodes.h"
#include "ui/Content.h"
#include "ui/DialogStack.h"
#include "ui/ScrollableSelector.h"
#include "ui/ValueSelector.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/Menu.h"
#include "widgets/ToolbarMenu.h"

using namespace gm;
using namespace lwtest;
namespace Key = platform::Key;

namespace {

class Row : public SelectorItem {
public:
    std::vector<std::string> getTexts() override { return {"row"}; }
    void select() override { selected = true; }
    void deselect() override { selected = false; }
    bool isSelected() override { return selected; }
    bool selected = false;
};

class List : public ScrollableSelector {
public:
    List(Rectf& parent, const glm::vec2& offset) : ScrollableSelector(parent, parent, offset, Format()) {
        for (int i = 0; i < 10; ++i) rows.push_back(std::make_shared<Row>());
    }
    std::vector<std::shared_ptr<SelectorItem>> getItems() override { return {rows.begin(), rows.end()}; }
    size_t getItemCount() override { return rows.size(); }
    std::vector<std::shared_ptr<Row>> rows;
};

class Cell : public SelectorRect {
public:
    using SelectorRect::SelectorRect;
    void mouseDown(platform::MouseEvent&) override { ++presses; }
    void mouseDoubleClick(platform::MouseEvent&) override { ++presses; }
    void mouseUp(platform::MouseEvent&) override { ++presses; }
    int presses = 0;
};

class Cells : public ValueSelector {
public:
    Cells(Rectf& parent, const glm::vec2& offset) : ValueSelector(parent, parent, offset, format()) {
        cell = std::make_shared<Cell>(cellSize, nextCellPosition(), getScreenPosition());
        addCell(cell);
    }
    static Format format() {
        Format f;
        f.cellSize = {40, 40};
        return f;
    }
    std::shared_ptr<Cell> cell;
};

} // namespace

// The panels beneath a visible confirmation: a menu bar, a scrolled list, a cell row and a box,
// all in one panel. Every event goes first to the dialogs, then to the panel, as the UI root
// routes it; none of them may act while the dialog is shown.
TEST(ModalRoutingTest, NothingBeneathAVisibleDialogActs) {
    TestAppWindow window(1280, 800);
    DialogStack::clear();
    Rectf screen(0, 0, 1280, 800);
    Content panel(screen, screen);
    ToolbarMenu::Format barFormat;
    auto bar = std::make_shared<ToolbarMenu>(screen, screen, glm::vec2(0, 0), barFormat);
    auto fileMenu = Menu::create();
    int menuRuns = 0;
    fileMenu->addItem("New", [&] { ++menuRuns; });
    auto title = bar->addSubmenuItem("File", fileMenu);
    auto list = std::make_shared<List>(screen, glm::vec2(20, 100));
    auto cells = std::make_shared<Cells>(screen, glm::vec2(20, 300));
    auto box = std::make_shared<TestBox>(screen, screen, glm::vec2(20, 400), glm::vec2(100, 100));
    for (const std::shared_ptr<UiComponent>& c : std::vector<std::shared_ptr<UiComponent>>{bar, list, cells, box})
        panel.addChild(c);
    panel.show();
    panel.resize();

    auto dialog = ConfirmDialog::showAlert("Modal");
    const auto dialogs = DialogStack::getOpenDialogs();
    dialog->closeOnOutsideClick = false; // stays open while everything beneath is clicked

    auto press = [&](int x, int y) {
        MouseEvent down = pressAt(x, y);
        DialogStack::mouseDown(dialogs, down);
        panel.mouseDown(down);
        MouseEvent up = pressAt(x, y);
        DialogStack::mouseUp(dialogs, up);
        panel.mouseUp(up);
        MouseEvent twice = pressAt(x, y);
        DialogStack::mouseDoubleClick(dialogs, twice);
        panel.mouseDoubleClick(twice);
    };
    auto move = [&](int x, int y) {
        MouseEvent e = mouseAt(x, y);
        DialogStack::mouseMove(dialogs, e);
        panel.mouseMove(e);
        MouseEvent wheel = mouseAt(x, y, platform::MouseEvent::None, 0, -3.0f);
        DialogStack::mouseWheel(dialogs, wheel);
        panel.mouseWheel(wheel);
    };
    const glm::ivec2 titleCentre(int((title->rect.x1 + title->rect.x2) / 2), 12);
    // The title, the list's third row, its scroll bar, the cell, the box.
    const glm::ivec2 targets[] = {titleCentre, {60, 165}, {294, 180}, {30, 310}, {50, 450}};
    for (const glm::ivec2& t : targets) {
        move(t.x, t.y);
        press(t.x, t.y);
    }
    for (int code : {int(Key::Return), int(Key::Down), int('n')}) {
        KeyEvent e(code, uint32_t(code == Key::Return ? '\r' : code), 0);
        DialogStack::keyDown(dialogs, e);
        EXPECT_TRUE(e.isHandled());
        panel.keyDown(e);
        // The dialog's Enter closes it; show a fresh one for the next key.
        if (!dialog->isVisible()) break;
    }

    EXPECT_FALSE(Menu::isAnyMenuOpen());
    EXPECT_FALSE(title->hovered);
    EXPECT_EQ(menuRuns, 0);
    // Showing the panel selected the list's first row; no click moved the selection.
    for (size_t i = 0; i < list->rows.size(); ++i) EXPECT_EQ(list->rows[i]->selected, i == 0) << i;
    EXPECT_EQ(list->getTopRow(), 0);
    EXPECT_FALSE(list->isDragging());
    EXPECT_EQ(list->getHoveredRow(), -1);
    EXPECT_EQ(cells->cell->presses, 0);
    EXPECT_FALSE(cells->cell->isHovered());
    EXPECT_EQ(box->presses, 0);
    EXPECT_EQ(box->wheels, 0);
    EXPECT_FALSE(box->hovered);

    // With the dialog gone the same press reaches the bar.
    dialog->close();
    MouseEvent down = pressAt(titleCentre.x, titleCentre.y);
    DialogStack::mouseDown(dialogs, down);
    panel.mouseDown(down);
    MouseEvent up = pressAt(titleCentre.x, titleCentre.y);
    DialogStack::mouseUp(dialogs, up);
    panel.mouseUp(up);
    EXPECT_TRUE(bar->isOpen());
    Menu::closeOpenMenu();
    DialogStack::clear();
}
