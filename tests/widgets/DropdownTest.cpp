/*
 * Drives a drop-down bar, its popup list and a combobox built on them with made-up mouse and key
 * events, then checks the look, the chosen row and the open state. The open menu is one global
 * slot: events go to it first and then to the bar, so a press on the bar while the list is open
 * passes through both. Choosing a row runs its callback, which leaves a name in the fixture, or in
 * the combobox case writes the bound variable. Each test must leave the global slot empty, which
 * the fixture's teardown ensures.
 */
#include <memory>
#include <string>

#include "../dialogs/TestAppWindow.h"
#include "WidgetTestSupport.h"
#include "core/Draw.h"
#include "widgets/Combobox.h"
#include "widgets/Dropdown.h"
#include "widgets/MenuItem.h"

using namespace gm;
using namespace lwtest;
namespace Key = platform::Key;

namespace {

class DropdownTest : public WidgetTest {
protected:
    // Some tests end with the list still open. It is closed before the base teardown so that the
    // next test does not start with a foreign menu in the global slot.
    void TearDown() override {
        Menu::closeOpenMenu();
        WidgetTest::TearDown();
    }
    // A width of -1 lets the bar fit its text; a positive one fixes it. The callbacks capture the
    // fixture, so the drop-down must not be used after it.
    std::shared_ptr<Dropdown> make(float width = -1.0f) {
        ToolbarMenu::Format format;
        format.width = width;
        auto d = std::make_shared<Dropdown>(parent, clip, glm::vec2(10, 10), "Views", format);
        d->addItem("All", [this] { chosen = "All"; });
        d->addItem("Poi", [this] { chosen = "Poi"; });
        return d;
    }
    // As the UI root does: the open menu sees the events first, then the window's components.
    void click(const std::shared_ptr<Menu>& bar, int x, int y) {
        // The same event object goes to both receivers, so whatever the open menu records in it is
        // seen by the bar.
        MouseEvent down = pressAt(x, y);
        if (auto open = Menu::getOpenMenu()) open->mouseDown(down);
        bar->mouseDown(down);
        MouseEvent up = releaseAt(x, y);
        // Looked up again, because the press may have opened or closed a menu.
        if (auto open = Menu::getOpenMenu()) open->mouseUp(up);
        bar->mouseUp(up);
    }
    // With no menu open the key is dropped silently, so a test that sends keys must have opened
    // the list first.
    void keyToOpenMenu(int code) {
        KeyEvent e(code, 0, 0);
        if (auto open = Menu::getOpenMenu()) open->keyDown(e);
    }
    static glm::ivec2 middle(const Rectf& r) { return {int((r.x1 + r.x2) / 2), int((r.y1 + r.y2) / 2)}; }
    // The row's enabled flag means the open look here, not whether the drop-down can be used: it
    // is false while closed, even for a usable one. A disabled drop-down therefore passes this
    // check too.
    static bool closedLook(const Dropdown& d) {
        return !d.getButtonRow()->enabled && !d.getButtonRow()->hovered && !d.openOnHover && !d.isOpen();
    }

    TestAppWindow window{800, 600};
    std::string chosen;
};

} // namespace

TEST_F(DropdownTest, StartsClosedWithItsRowsInTheList) {
    auto d = make();
    EXPECT_TRUE(closedLook(*d));
    EXPECT_EQ(d->getItems().size(), 1u) << "only the button row sits in the bar";
    EXPECT_EQ(d->getList()->getItems().size(), 2u);
    EXPECT_EQ(d->getButtonRow()->rect, d->getRect()) << "the one row fills the bar";
    EXPECT_EQ(d->getRect().x1, 10.0f);
}

TEST_F(DropdownTest, OpensUnderTheBarAndChoosesByMouse) {
    auto d = make();
    const glm::ivec2 bar = middle(d->getRect());
    click(d, bar.x, bar.y);
    ASSERT_TRUE(d->isOpen());
    EXPECT_TRUE(d->getButtonRow()->enabled) << "the open look";
    const Rectf list = d->getList()->getRect();
    // The list overlaps the bar by one point: a bar ending at y = 34 would have its list start at
    // 33.
    EXPECT_EQ(list.y1, d->getRect().y2 - 1) << "the list opens under the bar";
    EXPECT_EQ(list.x1, d->getRect().x1);

    const glm::ivec2 poi = middle(d->getList()->getItems()[1]->rect);
    MouseEvent move = mouseAt(poi.x, poi.y);
    // Hovers the row as a real pointer would. Choosing does not depend on it: the combobox test
    // clicks its rows without a move.
    Menu::getOpenMenu()->mouseMove(move);
    click(d, poi.x, poi.y);
    EXPECT_EQ(chosen, "Poi");
    EXPECT_TRUE(closedLook(*d)) << "choosing a row closes the list";
    EXPECT_FALSE(Menu::isAnyMenuOpen());
}

TEST_F(DropdownTest, ClosesOnASecondClickOrAClickOutside) {
    auto d = make();
    const glm::ivec2 bar = middle(d->getRect());
    click(d, bar.x, bar.y);
    // The open list sees this press before the bar does, and the two together must close the list
    // and not open it again.
    click(d, bar.x, bar.y);
    EXPECT_TRUE(closedLook(*d));
    click(d, bar.x, bar.y);
    ASSERT_TRUE(d->isOpen());
    click(d, 700, 500);
    EXPECT_TRUE(closedLook(*d));
    EXPECT_TRUE(chosen.empty());
}

TEST_F(DropdownTest, ADisabledDropDownIsGreyedAndDoesNotOpen) {
    auto d = make();
    d->setTextColor(ColorA(0, 1, 0, 1));
    const glm::ivec2 bar = middle(d->getRect());
    d->setEnabled(false);
    EXPECT_EQ(d->getButtonRow()->label.getColor(), ColorA(colGreyLight, 1.0f));
    click(d, bar.x, bar.y);
    EXPECT_FALSE(Menu::isAnyMenuOpen());
    EXPECT_TRUE(closedLook(*d));

    // Enabled again it shows the text colour it was given and opens.
    d->setEnabled(true);
    EXPECT_EQ(d->getButtonRow()->label.getColor(), ColorA(0, 1, 0, 1));
    click(d, bar.x, bar.y);
    EXPECT_TRUE(d->isOpen());
}

TEST_F(DropdownTest, ChoosesAndClosesByKeys) {
    auto d = make();
    const glm::ivec2 bar = middle(d->getRect());
    click(d, bar.x, bar.y);
    // Opening by mouse selects no row, so the first Down lands on "All" and the second on "Poi".
    keyToOpenMenu(Key::Down);
    keyToOpenMenu(Key::Down);
    keyToOpenMenu(Key::Return);
    EXPECT_EQ(chosen, "Poi");
    EXPECT_TRUE(closedLook(*d));

    click(d, bar.x, bar.y);
    // "All" is selected when Escape comes, yet its callback must not run: the earlier choice
    // stays.
    keyToOpenMenu(Key::Down);
    keyToOpenMenu(Key::Escape);
    EXPECT_TRUE(closedLook(*d));
    EXPECT_EQ(chosen, "Poi");
}

TEST_F(DropdownTest, OpeningClosesAnotherOpenPopupFirst) {
    auto other = Menu::create();
    other->addItem("Other", [] {});
    other->show({300, 300});
    ASSERT_TRUE(other->isOpen());
    auto d = make();
    const glm::ivec2 bar = middle(d->getRect());
    MouseEvent down = pressAt(bar.x, bar.y);
    // Sent straight to the bar and not through click(), so the other menu never sees the press.
    // Its closing can then come only from the drop-down opening.
    d->mouseDown(down);
    MouseEvent up = releaseAt(bar.x, bar.y);
    d->mouseUp(up);
    EXPECT_FALSE(other->isOpen());
    EXPECT_TRUE(d->isOpen());
}

TEST_F(DropdownTest, FixedWidthShortensTheTextAndNeverGrows) {
    auto fixed = make(100);
    EXPECT_EQ(fixed->getWidth(), 100.0f);
    fixed->setText("A view name far too long for the bar");
    const std::string shown = fixed->getButtonRow()->label.getText();
    // Stops the test on a shorter text, where size() - 3 would wrap around and substr would throw.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    // A bar that fits its text would take a new width here; the fixed one must keep its 100.
    fixed->resize();
    EXPECT_EQ(fixed->getWidth(), 100.0f);

    auto fitting = make();
    const float before = fitting->getWidth();
    fitting->setText("A view name far too long for the bar");
    EXPECT_EQ(fitting->getButtonRow()->label.getText(), "A view name far too long for the bar");
    EXPECT_GT(fitting->getWidth(), before);
    EXPECT_EQ(fitting->getList()->minWidth, fitting->getWidth()) << "the list is as wide as the bar";
}

TEST_F(DropdownTest, DrawsTheBarWithItsTriangle) {
    Screen screen(200, 60);
    auto d = make();
    auto frame = screen.frame([&] { d->draw(); Draw::flush(); });
    // Two points in from the corner the bar's plain background shows, about (62, 62, 66) in bytes.
    EXPECT_TRUE(pixelNear(frame, int(d->getRect().x1) + 2, int(d->getRect().y1) + 2,
                          toRgba(ColorA(0.2421f, 0.2421f, 0.2578f, 1)), 2));
}

TEST_F(DropdownTest, ComboboxShowsTheLabelOfTheValueItsVariableHolds) {
    // No option has the value 5, so the bar starts with its placeholder text. The combobox works
    // on this variable itself, which is declared first so that it outlives it.
    int value = 5;
    auto combo = std::make_shared<Combobox<int>>(parent, clip, glm::vec2(10, 10), value, ToolbarMenu::Format());
    combo->addOption("A", 0, true);
    combo->addOption("B", 1, true);
    combo->addOption("Hidden", 2, false);
    auto text = [&] { return combo->getButtonRow()->label.getText(); };
    EXPECT_EQ(text(), "Select option");
    value = 1;
    combo->update();
    EXPECT_EQ(text(), "B") << "a change by other code shows on the next update";

    const glm::ivec2 bar = middle(combo->getRect());
    click(combo, bar.x, bar.y);
    const glm::ivec2 a = middle(combo->getList()->getItems()[0]->rect);
    click(combo, a.x, a.y);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(text(), "A") << "shown at once on choosing";

    click(combo, bar.x, bar.y);
    // The option without a shown label still has a row in the list and can be chosen; only the
    // bar's text ignores it.
    const glm::ivec2 hidden = middle(combo->getList()->getItems()[2]->rect);
    click(combo, hidden.x, hidden.y);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(text(), "A") << "an option without a shown label keeps the text";

    // A second label for a value shows now, but the first one comes back.
    value = 0;
    // Brings the combobox to value 0 first, so that the label set next belongs to the current
    // value and shows without another update.
    combo->update();
    combo->setValueLabel("Again", 0);
    EXPECT_EQ(text(), "Again");
    // Going to 1 and back makes the text be looked up afresh, and the lookup finds "A", the first
    // label given for 0.
    value = 1;
    combo->update();
    value = 0;
    combo->update();
    EXPECT_EQ(text(), "A");
}
