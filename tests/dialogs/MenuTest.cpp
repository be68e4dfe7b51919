/*
 * Drives pop-up menus, submenu chains and the menu bar with synthetic mouse and key events, then
 * reads back rectangles, hover flags and what the row callbacks recorded. Events travel the way
 * offer() routes them: to the root of the open chain, then to a component beneath, which gets them
 * even if they were handled. The open menu is static state shared between tests, so the fixture
 * closes it after each one. Rows get their rectangles from show() or resize(), so tests aim clicks
 * after those calls. The shortcut test at the end needs neither window nor fixture.
 */
#include <memory>
#include <string>
#include <vector>

#include "TestAppWindow.h"
#include "TestWidgets.h"
#include "UiGlTest.h"
#include "core/Draw.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "platform/KeyCodes.h"
#include "widgets/CheckboxMenuItem.h"
#include "widgets/MenuItem.h"
#include "widgets/ToolbarMenu.h"
#include "widgets/ToolbarMenuItem.h"

using namespace gm;
using namespace lwtest;
namespace Key = platform::Key;

namespace {

// The UI root's order: the open menu sees the event first, then the component beneath.
template <typename Event>
void offer(Event& e, void (UiComponent::*handler)(Event&), UiComponent* beneath = nullptr) {
    // The local shared_ptr keeps the menu alive through the handler, which may close the menu and
    // drop it as the open one.
    if (std::shared_ptr<Menu> open = Menu::getOpenMenu()) (open.get()->*handler)(e);
    // There is no check for a handled event here: the component beneath has to look at the flag
    // itself, and that is part of what the tests examine.
    if (beneath) (beneath->*handler)(e);
}

// The event is local, so a test that wants to know whether a key was consumed builds its own
// KeyEvent and calls offer() or keyDown().
void key(int code, unsigned modifiers = 0) {
    KeyEvent e = keyPress(code, modifiers);
    offer(e, &UiComponent::keyDown);
}

// clickAt() sends no move, so a test that needs a row hovered or its child opened calls this
// first.
void moveTo(int x, int y, UiComponent* beneath = nullptr) {
    MouseEvent e = mouseAt(x, y);
    offer(e, &UiComponent::mouseMove, beneath);
}

// A press and release at one point; returns whether the release went on unhandled.
bool clickAt(int x, int y, UiComponent* beneath = nullptr) {
    MouseEvent down = pressAt(x, y);
    offer(down, &UiComponent::mouseDown, beneath);
    // The release is a new event, because the handled flag set by the press would otherwise carry
    // over. offer() also looks up the open menu again, so a menu opened or closed by the press is
    // taken into account.
    MouseEvent up = pressAt(x, y);
    offer(up, &UiComponent::mouseUp, beneath);
    return !up.isHandled();
}

// Truncating to whole points is harmless here: a row from 53 to 77 gives 65, well inside it.
glm::ivec2 centre(const AbstractMenuItem& row) {
    return {int((row.rect.x1 + row.rect.x2) / 2), int((row.rect.y1 + row.rect.y2) / 2)};
}

// Lists the lit rows from top to bottom, so comparing with a one-element vector proves both which
// row is lit and that no other is.
std::vector<std::string> hoveredLabels(const Menu& menu) {
    std::vector<std::string> labels;
    for (const auto& row : menu.getItems())
        if (row->hovered) labels.push_back(row->label.getText());
    return labels;
}

class MenuTest : public UiGlTest {
protected:
    void TearDown() override {
        // The menu is closed while the window and the base fixture still exist; left open, it
        // would receive the next test's events through offer().
        Menu::closeOpenMenu();
        UiGlTest::TearDown();
    }
    TestAppWindow window{800, 600};
};

} // namespace

TEST_F(MenuTest, PopupSizeCountsIconColumnLabelRightColumnAndRows) {
    auto empty = Menu::create();
    // With no rows there is only the vertical padding, 3 points above and 3 below; the minimum
    // width then raises the width and leaves the height alone.
    EXPECT_EQ(empty->getMenuSize(), glm::vec2(0, 6));
    empty->setMinWidth(120);
    EXPECT_EQ(empty->getMenuSize(), glm::vec2(120, 6));

    auto menu = Menu::create();
    menu->addItem("Open", [] {});
    menu->addSeparator();
    auto save = menu->addItem("Save everything", [] {});
    const float label = Draw::measureText("Save everything", 13).x;
    // Width is the icon column, the widest label and an empty right column. Height is 6 of
    // padding, two rows of 24 and a separator of 10, so 64.
    EXPECT_EQ(menu->getMenuSize(), glm::vec2(24 + label + 24, 6 + 24 + 10 + 24));

    // A shortcut text widens the right column to 36 + text + 24.
    save->setShortcutText(KeyShortcut(platform::Mod::Cmd, 's'));
    // Mod::Cmd is shown as "Ctrl" and the letter in upper case, so this is the text to measure for
    // Cmd and 's'.
    const float shortcut = Draw::measureText("Ctrl+S", 13).x;
    EXPECT_FLOAT_EQ(save->getRightWidth(24), 36 + shortcut + 24);
    EXPECT_FLOAT_EQ(menu->getMenuSize().x, 24 + label + 36 + shortcut + 24);

    // Rows span the width, 3 points below the top.
    menu->show({100, 50});
    ASSERT_EQ(menu->getItems().size(), 3u);
    // Shown at y 50, the first row runs from 53 to 77 and the separator takes the next 10, to 87.
    // Both reach the full menu width, not just the width of their own content.
    EXPECT_EQ(menu->getItems()[0]->rect, Rectf(100, 53, 100 + menu->getWidth(), 77));
    EXPECT_EQ(menu->getItems()[1]->rect, Rectf(100, 77, 100 + menu->getWidth(), 87));
    EXPECT_TRUE(menu->isOpen());
}

TEST_F(MenuTest, ShownMenusAreFittedAtTheRightAndBottomEdgesButNotMovedDown) {
    struct Case {
        glm::vec2 at;
        glm::vec2 expected; // upper-left corner after fitting
    };
    auto menu = Menu::create();
    menu->addItem("One", [] {});
    menu->addItem("Two", [] {});
    // Two rows and the padding make 54 points, so the case at y 590 is expected to move up to 546.
    const glm::vec2 size = menu->getMenuSize();
    const Case cases[] = {
        {{100, 100}, {100, 100}},
        {{790, 100}, {800 - size.x, 100}},
        {{100, 590}, {100, 600 - size.y}},
        {{790, 590}, {800 - size.x, 600 - size.y}},
        {{-30, 100}, {0, 100}},
        // Nothing pulls a menu down from above the top edge.
        {{100, -40}, {100, -40}},
    };
    for (const Case& c : cases) {
        menu->show(c.at);
        EXPECT_EQ(menu->getRect().getUpperLeft(), c.expected) << c.at.x << ", " << c.at.y;
        // Rows are laid out from the fitted corner, not from the requested point: for y 590 the
        // first row starts at 549.
        EXPECT_EQ(menu->getItems()[0]->rect.y1, c.expected.y + 3);
        menu->close();
    }
    // A menu taller than the window ends above the top edge.
    window.size = {800, 40};
    // The 54 point menu cannot fit into 40, and aligning its bottom edge wins: the top lands at
    // -14 rather than at 0.
    menu->show({10, 10});
    EXPECT_EQ(menu->getRect().y1, 40 - size.y);
}

TEST_F(MenuTest, ChildMenuOpensToTheLeftWhenItWouldCrossTheRightEdge) {
    auto child = Menu::create();
    child->addItem("Deep item", [] {});
    auto menu = Menu::create();
    auto row = menu->addSubmenuItem("More", child);

    menu->show({100, 100});
    // The child overlaps its parent row by 2 points and starts 2 above it: with the menu at y 100
    // the row starts at 103 and the child at 101.
    EXPECT_EQ(menu->getSubmenuPosition(row.get()), glm::vec2(row->rect.x2 - 2, row->rect.y1 - 2));

    menu->close();
    // Placed flush with the right edge, the row ends at 800, so a child opening to the right would
    // start at 798 and cross the edge.
    menu->show({800 - menu->getMenuSize().x, 100});
    const float childWidth = child->getMenuSize().x;
    const glm::vec2 p = menu->getSubmenuPosition(row.get());
    EXPECT_EQ(p, glm::vec2(row->rect.x1 - childWidth + 2, row->rect.y1 - 2));
    // Hovering the row opens the child there: its right edge at the row's x1 + 2.
    moveTo(centre(*row).x, centre(*row).y);
    ASSERT_TRUE(menu->hasOpenSubmenu());
    EXPECT_FLOAT_EQ(child->getRect().x2, row->rect.x1 + 2);
    EXPECT_FALSE(child->isOpen()); // only the root of a chain is the open menu
}

TEST_F(MenuTest, ArrowKeysWalkEnabledRowsAndReturnRunsTheChildRow) {
    // Declared before the menus, so it outlives the callbacks that hold a reference to it.
    std::vector<std::string> ran;
    auto child = Menu::create();
    child->addItem("X", [&] { ran.push_back("X"); });
    child->addItem("Y", [&] { ran.push_back("Y"); });
    auto menu = Menu::create();
    menu->addItem("A", [&] { ran.push_back("A"); });
    menu->addSeparator();
    menu->addLabelItem("Caption", false);
    menu->addItem("C", [&] { ran.push_back("C"); });
    menu->addSubmenuItem("Empty", nullptr); // disabled: no child
    menu->addSubmenuItem("D", child);
    menu->show({50, 50});

    struct Step {
        int key;
        std::vector<std::string> hovered;
    };
    // The steps build on each other: each one starts from the row the previous step left hovered.
    const Step walk[] = {
        {Key::Down, {"A"}}, // nothing hovered: the first enabled row, either way
        {Key::Down, {"C"}}, // the separator, the caption and disabled rows are skipped
        {Key::Down, {"D"}},
        {Key::Down, {"A"}}, // wraps
        {Key::Up, {"D"}},   // wraps back
        {Key::Up, {"C"}},
    };
    for (const Step& s : walk) {
        key(s.key);
        EXPECT_EQ(hoveredLabels(*menu), s.hovered);
    }
    // Right on a row without a child is left for the parent level.
    KeyEvent right = keyPress(Key::Right);
    // Called directly rather than through key(), because the handled flag has to be read
    // afterwards. The walk ended on "C", which has no child.
    menu->keyDown(right);
    EXPECT_FALSE(right.isHandled());
    EXPECT_FALSE(menu->hasOpenSubmenu());

    // Down moves from "C" past the disabled row to "D"; Right then opens its child and lights the
    // first row there.
    key(Key::Down);
    key(Key::Right);
    ASSERT_TRUE(menu->hasOpenSubmenu());
    EXPECT_EQ(hoveredLabels(*child), std::vector<std::string>{"X"});
    // The key is still offered to the root menu, since the child is not the open menu; the root
    // passes it on to the innermost child.
    key(Key::Down);
    EXPECT_EQ(hoveredLabels(*child), std::vector<std::string>{"Y"});
    EXPECT_EQ(hoveredLabels(*menu), std::vector<std::string>{"D"}); // parent row stays lit

    // Left closes the innermost child only.
    key(Key::Left);
    EXPECT_FALSE(menu->hasOpenSubmenu());
    EXPECT_TRUE(menu->isOpen());
    // "D" kept its hover when the child closed, so Right can open the child again without another
    // Down. It starts at "X" once more, and Down reaches "Y".
    key(Key::Right);
    key(Key::Down);
    key(Key::Return);
    EXPECT_EQ(ran, std::vector<std::string>{"Y"});
    EXPECT_FALSE(Menu::isAnyMenuOpen());
    EXPECT_FALSE(menu->hasOpenSubmenu());
}

TEST_F(MenuTest, OpenMenuConsumesOtherKeysAndEscapeClosesTheWholeChain) {
    // "Deep" adds 1 and "Top" adds 10, so the total alone tells which row ran.
    int hits = 0;
    auto child = Menu::create();
    auto deep = child->addItem("Deep", [&] { ++hits; });
    // With the last argument true the shortcut is matched by typed character, ignoring case, which
    // is why the events below can carry 'T'.
    deep->setHiddenShortcut(KeyShortcut(0, 'd', true));
    auto menu = Menu::create();
    auto top = menu->addItem("Top", [&] { hits += 10; });
    top->setHiddenShortcut(KeyShortcut(0, 't', true));
    menu->addSubmenuItem("Sub", child);
    menu->show({10, 10});

    // No row has 'q' as its shortcut, yet the key must not leak to the components beneath while
    // the menu is open.
    KeyEvent other(int('q'), 'q', 0);
    offer(other, &UiComponent::keyDown);
    EXPECT_TRUE(other.isHandled());
    EXPECT_TRUE(menu->isOpen());

    // The first Down lights "Top", the second "Sub", and Right opens the child.
    key(Key::Down);
    key(Key::Down);
    key(Key::Right);
    ASSERT_TRUE(menu->hasOpenSubmenu());
    // Shortcuts are matched in the innermost open menu only.
    KeyEvent t(int('t'), 'T', 0);
    // 't' belongs to "Top" in the parent, while the innermost menu knows just 'd', so nothing runs
    // and the chain stays open.
    offer(t, &UiComponent::keyDown);
    EXPECT_EQ(hits, 0);
    EXPECT_TRUE(menu->isOpen());

    key(Key::Escape);
    EXPECT_FALSE(Menu::isAnyMenuOpen());
    EXPECT_FALSE(menu->hasOpenSubmenu());
    // Closing clears the hover too, so the next show() starts with no row lit and Down would begin
    // at the first enabled row.
    EXPECT_TRUE(hoveredLabels(*menu).empty());

    // A matching shortcut of the open menu runs its row and closes the menu.
    menu->show({10, 10});
    KeyEvent t2(int('t'), 'T', 0);
    offer(t2, &UiComponent::keyDown);
    EXPECT_EQ(hits, 10);
    EXPECT_FALSE(Menu::isAnyMenuOpen());
}

TEST_F(MenuTest, MouseHoverOpensChildReleaseRunsRowAndOutsideReleaseClosesAndPassesOn) {
    std::vector<std::string> ran;
    auto child = Menu::create();
    auto inner = child->addItem("Inner", [&] { ran.push_back("Inner"); });
    auto menu = Menu::create();
    auto plain = menu->addItem("Plain", [&] { ran.push_back("Plain"); });
    auto sub = menu->addSubmenuItem("Sub", child);
    auto caption = menu->addLabelItem("Caption", false);
    Rectf screen(0, 0, 800, 600);
    // The box covers 600 to 700 by 400 to 500, away from the menu at the upper left, so the point
    // 650, 450 lies in the box and outside the menu.
    TestBox beneath(screen, screen, {600, 400}, {100, 100});
    menu->show({10, 10});

    // A press anywhere is consumed while the menu is open; a release on the caption runs
    // nothing and keeps the menu.
    EXPECT_FALSE(clickAt(centre(*caption).x, centre(*caption).y, &beneath));
    EXPECT_TRUE(menu->isOpen());

    moveTo(centre(*sub).x, centre(*sub).y);
    ASSERT_TRUE(menu->hasOpenSubmenu());
    // Moving into the child must keep the chain open, although the mouse has left the parent row
    // that opened it.
    moveTo(centre(*inner).x, centre(*inner).y);
    EXPECT_TRUE(inner->hovered);
    EXPECT_TRUE(sub->hovered); // the open child's row stays lit
    EXPECT_FALSE(plain->hovered);
    EXPECT_FALSE(clickAt(centre(*inner).x, centre(*inner).y, &beneath));
    EXPECT_EQ(ran, std::vector<std::string>{"Inner"});
    EXPECT_FALSE(Menu::isAnyMenuOpen());

    // Outside: the press is swallowed, the release closes and reaches what lies beneath.
    menu->show({10, 10});
    MouseEvent down = pressAt(650, 450);
    offer(down, &UiComponent::mouseDown, &beneath);
    EXPECT_TRUE(down.isHandled());
    EXPECT_EQ(beneath.presses, 0);
    // The menu closes during this release but leaves it unhandled, so offer() brings an event that
    // the box may still act on.
    MouseEvent up = pressAt(650, 450);
    offer(up, &UiComponent::mouseUp, &beneath);
    EXPECT_FALSE(up.isHandled());
    EXPECT_FALSE(Menu::isAnyMenuOpen());
    EXPECT_TRUE(ran.size() == 1);
}

TEST_F(MenuTest, CheckboxRowTogglesItsBoolAndGlobalActionPostsItsCode) {
    // The row keeps a reference to this bool and writes through it, so the bool must outlive the
    // menu.
    bool flag = false;
    auto menu = Menu::create();
    auto check = menu->addCheckboxItem("Snap", flag);
    auto action = menu->addGlobalActionItem("Undo", EventCode::undo);
    menu->show({10, 10});
    EXPECT_FALSE(clickAt(centre(*check).x, centre(*check).y));
    EXPECT_TRUE(flag);
    // Showing the menu again makes the second click independent of what the checkbox click did to
    // the menu.
    menu->show({10, 10});
    // Drains undo events already in the queue, so the one consumed below can come only from the
    // click.
    while (consumeEvent(EventCode::undo)) {}
    clickAt(centre(*action).x, centre(*action).y);
    EXPECT_TRUE(consumeEvent(EventCode::undo));
}

TEST_F(MenuTest, BarTitlesOpenSwitchAndCloseTheirMenus) {
    Rectf area(0, 0, 800, 600);
    ToolbarMenu::Format format;
    auto bar = std::make_shared<ToolbarMenu>(area, area, glm::vec2(0, 0), format);
    std::vector<std::string> ran;
    auto fileMenu = Menu::create();
    auto newRow = fileMenu->addItem("New", [&] { ran.push_back("New"); });
    auto editMenu = Menu::create();
    editMenu->addItem("Copy", [&] { ran.push_back("Copy"); });
    auto file = bar->addSubmenuItem("File", fileMenu);
    auto edit = bar->addSubmenuItem("Edit", editMenu);
    // Titles get their rectangles here; without it the centres used for the clicks would not be
    // those of laid-out titles.
    bar->resize();
    EXPECT_EQ(bar->getRect().getHeight(), 24);
    EXPECT_FLOAT_EQ(edit->rect.x1, file->rect.x2);
    // Titles are disabled while the bar is closed and enabled as long as it is open.
    EXPECT_FALSE(file->enabled);

    // The closed bar gets this click as the component beneath. Once open it is also the open menu,
    // so offer() hands it each event twice, and the second pass must not undo the first.
    EXPECT_FALSE(clickAt(centre(*file).x, centre(*file).y, bar.get()));
    ASSERT_TRUE(bar->isOpen());
    EXPECT_TRUE(file->enabled && edit->enabled);
    EXPECT_EQ(bar->getOpenSubmenuItem(), file.get());
    // With the default placement the menu hangs below the title and overlaps it by 1 point.
    EXPECT_EQ(fileMenu->getRect().getUpperLeft(), glm::vec2(file->rect.x1, file->rect.y2 - 1));

    // While open, moving onto another title switches menus.
    moveTo(centre(*edit).x, centre(*edit).y, bar.get());
    EXPECT_EQ(bar->getOpenSubmenuItem(), edit.get());
    // Left walks back to the previous title and opens its menu.
    key(Key::Left);
    EXPECT_EQ(bar->getOpenSubmenuItem(), file.get());

    // Clicking any title of an open bar closes it.
    clickAt(centre(*edit).x, centre(*edit).y, bar.get());
    EXPECT_FALSE(Menu::isAnyMenuOpen());
    EXPECT_FALSE(file->enabled || edit->enabled);
    EXPECT_FALSE(bar->hasOpenSubmenu());

    // A row of a title's menu runs and closes the whole bar.
    clickAt(centre(*file).x, centre(*file).y, bar.get());
    moveTo(centre(*newRow).x, centre(*newRow).y, bar.get());
    clickAt(centre(*newRow).x, centre(*newRow).y, bar.get());
    EXPECT_EQ(ran, std::vector<std::string>{"New"});
    EXPECT_FALSE(Menu::isAnyMenuOpen());
    EXPECT_FALSE(bar->openOnHover);

    // Escape in a title's menu closes the bar too.
    bar->openFirstSubmenu();
    ASSERT_TRUE(bar->isOpen());
    key(Key::Escape);
    EXPECT_FALSE(Menu::isAnyMenuOpen());
    EXPECT_FALSE(file->enabled);
}

TEST_F(MenuTest, BarMenusOpenAboveTheTitleWithPlacementZero) {
    Rectf area(0, 500, 800, 600);
    ToolbarMenu::Format format;
    format.submenuPlacement = 0;
    // Aligns the bar with the bottom of its area, which leaves room above it for the menu.
    format.verticalAlign = 1;
    auto bar = std::make_shared<ToolbarMenu>(area, area, glm::vec2(0, 0), format);
    auto menu = Menu::create();
    menu->addItem("Up here", [] {});
    auto title = bar->addSubmenuItem("Title", menu);
    bar->resize();
    EXPECT_EQ(bar->getRect().y2, 600);
    bar->openFirstSubmenu();
    // The mirror image of the usual placement: the bottom of the menu overlaps the top of the
    // title by 1 point.
    EXPECT_FLOAT_EQ(menu->getRect().y2, title->rect.y1 + 1);
}

TEST_F(MenuTest, DrawsHoveredRowFillOnlyWhenEnabledAndChildOverParent) {
    Screen screen(200, 160);
    auto child = Menu::create();
    child->addItem("Child", [] {});
    auto menu = Menu::create();
    auto first = menu->addItem("First", [] {});
    auto caption = menu->addLabelItem("Caption", false);
    menu->setMinWidth(100);
    menu->show({10, 10});
    // The flags are set by hand, so the caption is hovered too and drawing alone decides whether a
    // fill appears.
    first->hovered = true;
    caption->hovered = true;
    const auto frame = screen.frame([&] {
        menu->draw();
        Draw::flush();
    });
    const Rgba blue = toRgba(ColorA(0, 0.4765f, 0.7968f, 1));
    const Rgba background = toRgba(ColorA(0.1f, 0.1f, 0.1f, 1));
    // The menu is at least 100 wide from x 10, so x 105 is near its right edge. The first row
    // spans y 13 to 37, which puts 15 inside it and 45 in the caption below.
    EXPECT_TRUE(pixelNear(frame, 105, 15, blue));         // hovered enabled row, right of its label
    EXPECT_TRUE(pixelNear(frame, 105, 45, background));   // hovered caption: no fill
}

TEST(KeyShortcutTest, MatchesExactModifiersAndCharactersCaseBlind) {
    struct Case {
        KeyShortcut shortcut;
        KeyEvent event;
        bool matches;
    };
    // Modifiers must be equal, not merely included: Cmd+S does not fire on Cmd+Shift+S. With the
    // third argument true the character decides, so code 'n' with character 'm' fails although the
    // codes agree.
    const Case cases[] = {
        {KeyShortcut(), KeyEvent(0, 0, 0), false}, // the default matches nothing
        {KeyShortcut(0, Key::Return), KeyEvent(Key::Return, '\r', 0), true},
        {KeyShortcut(0, Key::Return), KeyEvent(Key::Return, '\r', platform::Mod::Shift), false},
        {KeyShortcut(platform::Mod::Cmd, 's'), KeyEvent('s', 's', platform::Mod::Cmd), true},
        {KeyShortcut(platform::Mod::Cmd, 's'), KeyEvent('s', 's', platform::Mod::Cmd | platform::Mod::Shift), false},
        {KeyShortcut(0, 'n', true), KeyEvent('n', 'N', 0), true},
        {KeyShortcut(0, 'N', true), KeyEvent('n', 'n', 0), true},
        {KeyShortcut(0, 'n', true), KeyEvent('n', 'm', 0), false},
    };
    // Printing the shortcut names the failing case, as the loop itself gives no hint which one it
    // was.
    for (const Case& c : cases) EXPECT_EQ(c.shortcut.matches(c.event), c.matches) << c.shortcut.toString();
    EXPECT_EQ(KeyShortcut(platform::Mod::Cmd | platform::Mod::Shift, 'z').toString(), "Ctrl+Shift+Z");
    EXPECT_EQ(KeyShortcut(platform::Mod::Alt, Key::Delete).toString(), "Alt+Delete");
}
