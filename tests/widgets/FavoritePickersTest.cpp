/*
 * Drives the favourite colour and mode pickers through clicks on their grids and through the
 * right-click menu, then compares the slots in LiveControlVariables, the values given to the apply
 * callback and the cell states. A click on an empty cell stores and applies the current value
 * unless another slot holds an equal one, and a click on a filled cell applies what it holds. The
 * pickers follow the current value by reference, so a test changes it by assigning to its own
 * variable. The selected look is brought up to date by update(), which the click helper calls
 * last.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../dialogs/TestAppWindow.h"
#include "WidgetTestSupport.h"
#include "core/Draw.h"
#include "model/LiveControlVariables.h"
#include "widgets/FavoriteColorSelector.h"
#include "widgets/FavoriteModeSelector.h"
#include "widgets/Menu.h"
#include "widgets/MenuItem.h"
#include "widgets/SelectorButtonFavoriteColor.h"

using namespace gm;
using namespace lwtest;

namespace {

// The dialog's grids: 2 rows of 10 cells of 40 x 40, 3 apart, under a label, at (0, 0): cell k
// lies at x 43 (k % 10), y 30 + 43 (k / 10).
class FavoritePickersTest : public WidgetTest {
protected:
    // The open menu is reached through a static call and not through the test's picker, so one
    // left open by a failed check could take the clicks of the next test.
    void TearDown() override {
        Menu::closeOpenMenu();
        WidgetTest::TearDown();
    }
    static ValueSelector::Format grid() {
        ValueSelector::Format f;
        f.label = "Favorites";
        f.cellSize = {40, 40};
        f.cellSpacing = 3;
        f.rows = 2;
        f.columns = 10;
        return f;
    }
    // The centre of cell k in window coordinates: cell 12 is column 2 of row 1, so (43 * 2 + 20,
    // 30 + 43 + 20) = (106, 93).
    static glm::ivec2 cell(int k) { return {43 * (k % 10) + 20, 30 + 43 * (k / 10) + 20}; }
    // A frame of the dialog: the open menu first, then the picker.
    template <typename Picker>
    void click(Picker& p, glm::ivec2 at, unsigned button = platform::MouseEvent::Left) {
        // The menu and the picker get the same event object, so the picker can tell that the menu
        // has taken the press.
        gm::MouseEvent down = mouseAt(at.x, at.y, button);
        if (auto open = Menu::getOpenMenu()) open->mouseDown(down);
        p.mouseDown(down);
        gm::MouseEvent up({at.x, at.y}, button, 0, 0);
        // The menu is looked up again, because the press may have closed it or, with the right
        // button, opened one.
        if (auto open = Menu::getOpenMenu()) open->mouseUp(up);
        p.mouseUp(up);
        p.update();
    }
    // Picks a row of the open menu by its text. ASSERT_NE and FAIL leave just this function, so
    // the calling test runs on after a missing menu or row, and its own checks fail too.
    template <typename Picker>
    void choose(Picker& p, const std::string& label) {
        auto menu = Menu::getOpenMenu();
        ASSERT_NE(menu, nullptr);
        for (const auto& row : menu->getItems())
            if (row->label.getText() == label) {
                const glm::ivec2 at{int((row->rect.x1 + row->rect.x2) / 2), int((row->rect.y1 + row->rect.y2) / 2)};
                gm::MouseEvent move = mouseAt(at.x, at.y);
                // The pointer is moved onto the row before the press, as a real mouse would be.
                menu->mouseMove(move);
                click(p, at);
                // Leaves the loop at once, since the click may have closed the menu whose rows are
                // being walked.
                return;
            }
        FAIL() << "no row " << label;
    }

    TestAppWindow window{800, 600};
    Rectf wide{0, 0, 800, 600};
    std::shared_ptr<LiveControlVariables> vars = std::make_shared<LiveControlVariables>();
};

// Makes a new object on every call, so two sets built from equal arguments match in content but
// not in identity.
std::shared_ptr<LiveControlSegment> segment(const Color& c, int mode, int speed = 0) {
    return std::make_shared<LiveControlSegment>(c, mode, speed);
}

} // namespace

TEST_F(FavoritePickersTest, GridGeometryAndSlotBinding) {
    Color target(1, 0, 0);
    std::vector<Color> applied;
    FavoriteColorSelector picker(wide, wide, [&](Color c) { applied.push_back(c); }, target, {0, 0}, vars, grid());
    ASSERT_EQ(picker.getCells().size(), 20u);
    EXPECT_EQ(picker.getCells()[9]->getLocalRect().x1, 387.0f);
    EXPECT_EQ(picker.getCells()[10]->getLocalRect().y1, 73.0f);
    // Ten cells and nine gaps give 10 * 40 + 9 * 3 = 427. Two rows and one gap, 83, come below the
    // 30 points of the label.
    EXPECT_EQ(picker.getWidth(), 427.0f);
    EXPECT_EQ(picker.getHeight(), 30.0f + 83.0f);

    ValueSelector::Format tooMany = grid();
    // A third row asks for slots 20 to 29, which the variables do not have, so the constructor
    // throws instead of building cells without a slot.
    tooMany.rows = 3;
    EXPECT_THROW(FavoriteColorSelector(wide, wide, [](Color) {}, target, {0, 0}, vars, tooMany), std::out_of_range);
}

TEST_F(FavoritePickersTest, ColourCellsApplyStoreAndDeduplicate) {
    Color target(1, 0, 0); // slot 0 holds red already
    std::vector<Color> applied;
    // The callback records the colour and leaves target alone, which lets the test tell applying a
    // colour from changing the current one.
    FavoriteColorSelector picker(wide, wide, [&](Color c) { applied.push_back(c); }, target, {0, 0}, vars, grid());
    picker.update();
    EXPECT_EQ(picker.getCells()[0]->getState(), SelectorRect::selected);

    // The current colour is still slot 0's red, so the empty cell neither stores nor applies it
    // and just shows the mouse over it.
    click(picker, cell(12));
    EXPECT_FALSE(vars->favoriteColors[12].used) << "red is a favourite elsewhere";
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(picker.getCells()[12]->getState(), SelectorRect::hovered);

    target = Color(0.25f, 0.5f, 0.75f);
    click(picker, cell(12));
    EXPECT_TRUE(vars->favoriteColors[12].used);
    EXPECT_EQ(vars->favoriteColors[12].color, target);
    EXPECT_EQ(applied, std::vector<Color>{target});
    EXPECT_EQ(picker.getCells()[12]->getState(), SelectorRect::selected);

    click(picker, cell(2));
    EXPECT_EQ(applied.back(), Color(1, 1, 0)) << "a filled cell applies its colour";
    EXPECT_EQ(target, Color(0.25f, 0.5f, 0.75f)) << "the callback, not the cell, sets the colour";

    // Erase leaves the current colour; the cell is empty from then on.
    click(picker, cell(12), platform::MouseEvent::Right);
    choose(picker, "Erase");
    EXPECT_FALSE(vars->favoriteColors[12].used);
    EXPECT_EQ(target, Color(0.25f, 0.5f, 0.75f));
    // Update stores the current colour unless another filled cell holds it.
    target = Color(1, 0, 1); // slot 8
    click(picker, cell(3), platform::MouseEvent::Right);
    choose(picker, "Update");
    EXPECT_EQ(vars->favoriteColors[3].color, Color(0.5f, 1, 0)) << "magenta is slot 8's";
    target = Color(0.1f, 0.2f, 0.3f);
    click(picker, cell(3), platform::MouseEvent::Right);
    choose(picker, "Update");
    EXPECT_EQ(vars->favoriteColors[3].color, target);
    // Reset refills the defaults and empties the rest.
    vars->favoriteColors[15] = {Color(0.3f, 0.3f, 0.3f), true};
    // Slot 3 was overwritten above and has a default to go back to. Slot 15 was filled by hand and
    // has none, so it ends up empty.
    click(picker, cell(15), platform::MouseEvent::Right);
    choose(picker, "Reset");
    EXPECT_EQ(vars->favoriteColors[3].color, Color(0.5f, 1, 0));
    EXPECT_FALSE(vars->favoriteColors[15].used);

    // A new target: the favourite equal to it shows selected at the next update.
    Color other(0, 1, 1);
    // The picker is given an address, so other must outlive the picker's use of it. Cyan is the
    // colour in slot 5.
    picker.bindColor(&other);
    picker.update();
    EXPECT_EQ(picker.getCells()[5]->getState(), SelectorRect::selected);
}

TEST_F(FavoritePickersTest, ModeSetsAreDeepCopiesComparedDeeply) {
    // The picker is bound to this list, so the assignments to current below change what the next
    // click stores.
    LiveSegmentList current{segment({1, 1, 1}, 0), segment({0, 0, 0}, 45)};
    std::vector<LiveSegmentList> applied;
    FavoriteModeSelector picker(wide, wide, [&](LiveSegmentList l) { applied.push_back(l); }, current, {0, 0}, vars,
                                grid());
    click(picker, cell(0));
    ASSERT_TRUE(vars->favoriteModes[0].used);
    ASSERT_EQ(vars->favoriteModes[0].segments.size(), 2u);
    EXPECT_NE(vars->favoriteModes[0].segments[0], current[0]) << "a copy, not the dialog's segment";
    EXPECT_EQ(applied.size(), 1u);

    // An equal set (other objects) is not stored twice.
    LiveSegmentList same{segment({1, 1, 1}, 0), segment({0, 0, 0}, 45)};
    // Assigning the list copies pointers, so current[0] and same[0] are one object, and the edit
    // below goes to that object and not to the stored copy.
    current = same;
    click(picker, cell(1));
    EXPECT_FALSE(vars->favoriteModes[1].used);
    // With mode 3 the set no longer equals favourite 0, so the next click on cell 1 stores it.
    current[0]->mode = 3; // the dialog edits its segment: the favourite stays
    EXPECT_EQ(vars->favoriteModes[0].segments[0]->mode, 0);
    click(picker, cell(1));
    EXPECT_TRUE(vars->favoriteModes[1].used);
    LiveSegmentList three{segment({1, 0, 0}, 1), segment({0, 1, 0}, 2), segment({0, 0, 1}, 3)};
    current = three;
    click(picker, cell(2));
    EXPECT_TRUE(vars->favoriteModes[2].used) << "three segments are stored like any set";

    click(picker, cell(0), platform::MouseEvent::Right);
    choose(picker, "Reset");
    // Unlike the colours, these mode slots have no defaults to go back to, so Reset leaves them
    // empty.
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE(vars->favoriteModes[size_t(k)].used) << k;
}

TEST_F(FavoritePickersTest, LabelsContrastAndDrawing) {
    struct Case {
        int mode;
        const char* label;
    };
    // Modes 0 to 39 fit groups of eight, with a prefix for the group and a number from 1: 39 is 4
    // * 8 + 7, so it gets the fifth prefix and an 8. Modes 40 to 44 pair the prefixes with 0, and
    // 45 and 46 stand apart.
    for (const Case& c : {Case{0, "DO1"}, Case{39, "FL8"}, Case{8, "ST1"}, Case{40, "DO0"}, Case{44, "FL0"},
                          Case{45, "CO"}, Case{46, "CO0"}})
        EXPECT_EQ(SelectorButtonFavoriteMode::modeLabel(c.mode), c.label) << c.mode;
    // The label colour depends on what is behind it: white text would vanish on white, so it is
    // darkened to 0.8 there.
    const ColorA onWhite = SelectorButtonFavoriteMode::contrastColor({1, 1, 1});
    EXPECT_NEAR(onWhite.r, 0.8f, 1e-6);
    EXPECT_EQ(SelectorButtonFavoriteMode::contrastColor({0, 0, 0}), ColorA(1, 1, 1, 1));

    LiveSegmentList current{segment({1, 1, 1}, 0), segment({0, 0, 0}, 45)};
    FavoriteModeSelector modes(wide, wide, [](LiveSegmentList) {}, current, {0, 0}, vars, grid());
    click(modes, cell(0));
    gm::MouseEvent away = mouseAt(700, 500);
    // Takes the mouse off the grid, so no cell is drawn with its hovered look.
    modes.mouseMove(away);
    Screen screen(440, 120);
    auto frame = screen.frame([&] { modes.draw(); gm::Draw::flush(); });
    // The cell covers y 30 to 70 and is split at 50. x 5 stays near its left edge, away from the
    // middle.
    EXPECT_TRUE(pixelNear(frame, 5, 36, {255, 255, 255, 255})) << "the white top half";
    EXPECT_TRUE(pixelNear(frame, 5, 66, {0, 0, 0, 255})) << "the black bottom half";
    EXPECT_TRUE(pixelNear(frame, 43 + 3, 33, toRgba(ColorA(0.22f, 0.22f, 0.22f, 1)), 2)) << "an empty cell";
    // Counts the bright pixels of cell 1. Its grey of 0.22 is about 56 of 255, well under the
    // limit of 200, so the fill adds nothing to the count.
    int plus = 0;
    for (int y = 30; y < 70; ++y)
        for (int x = 43; x < 83; ++x)
            if (pixelAt(frame, x, y).r > 200) ++plus;
    EXPECT_GT(plus, 3) << "with its +";
}
