// The live-control selectors in a dialog of the test window, clicked and dragged with xdotool,
// their cells' fills read back from the drawn frames.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "LiveTestSupport.h"
#include "live/ABmodeSelector.h"
#include "live/CompactDynamicModeSelector.h"
#include "live/DynamicModeSelector.h"
#include "live/SetIntSelector.h"
#include "ui/Content.h"
#include "ui/DialogStack.h"
#include "ui/SimpleWindow.h"
#include "widgets/SelectorButtonCompactMode.h"
#include "widgets/SelectorModeIndicator.h"

using namespace gm;
using lwtest::DialogHost;
using Step = DialogHost::Step;

namespace {

// Common look of the four selectors. Only the level selector passes options; for the others
// optionLabels stays empty.
ValueSelector::Format format(const std::string& label, glm::vec2 cell, std::vector<std::string> options = {}) {
    ValueSelector::Format f;
    f.label = label;
    f.cellSize = cell;
    f.cellSpacing = 3.0f;
    f.optionLabels = std::move(options);
    return f;
}

// The four selectors on one page of a dialog that fills the window. Each callback records the
// value and stores it, as the live page does.
class LiveSelectorsTest : public ::testing::Test {
protected:
    // Runs as DialogHost's build callback. The selectors become children of the page, the page
    // goes into the window and the window into the dialog, all before the dialog is put on the
    // stack and opened.
    void build() {
        dialog = std::make_shared<Dialog>(Dialog::Format().setSize({0, 0}).setMinSize({1000, 760}));
        dialog->showCloseButton = false;
        area = dialog->getRect();
        auto window = std::make_shared<SimpleWindow>(area);
        auto page = std::make_shared<Content>(window->getContentRect(), window->getViewRect());
        // References to the window's own rectangles, not copies; dialog->windows keeps the window
        // alive after build() returns.
        Rectf& layout = window->getContentRect();
        Rectf& view = window->getViewRect();
        // Makes one callback per selector. All four append to the same list, so a test that clicks
        // two selectors sees their values in the order of the clicks. into points at a member of
        // the fixture, which outlives the dialog.
        auto record = [this](int* into) {
            return [this, into](int v) {
                picks.push_back(v);
                *into = v;
            };
        };
        // The six labels belong to the values 0 to 5, so the starting value 5 is the last one,
        // labelled 100.
        level = std::make_shared<SetIntSelector>(layout, view, record(&levelValue), levelValue, glm::vec2(20, 20),
                                                 format("Brightness %:", {40, 30}, {"10", "20", "40", "60", "80", "100"}));
        ab = std::make_shared<ABmodeSelector>(layout, view, record(&abValue), abValue, glm::vec2(600, 20),
                                              format("Active segment:", {40, 40}));
        full = std::make_shared<DynamicModeSelector>(layout, view, record(&fullMode), fullMode, glm::vec2(20, 120),
                                                     format("Dynamic modes: ", {40, 40}));
        compact = std::make_shared<CompactDynamicModeSelector>(layout, view, record(&compactMode), compactMode,
                                                               glm::vec2(520, 120), format("Dynamic modes: ", {40, 40}));
        for (std::shared_ptr<UiComponent> s : {std::shared_ptr<UiComponent>(level), std::shared_ptr<UiComponent>(ab),
                                              std::shared_ptr<UiComponent>(full), std::shared_ptr<UiComponent>(compact)})
            page->addChild(s);
        window->addContent(page);
        dialog->windows.push_back(window);
        DialogStack::add(dialog);
        dialog->open();
        // cellOf() takes the address of a shared_ptr<ValueSelector>, so the derived pointers need
        // copies of exactly that type. Tests take these addresses before build() has filled them,
        // which works because a step reads the pointer when it runs.
        levelSel = level;
        fullSel = full;
        compactSel = compact;
    }
    // Drops both sets of pointers, since one left over would keep its selector alive after the
    // dialog is gone.
    void release() {
        level.reset();
        ab.reset();
        full.reset();
        compact.reset();
        levelSel.reset();
        fullSel.reset();
        compactSel.reset();
        dialog.reset();
    }
    void run(const std::vector<Step>& steps) {
        DialogHost::run([this] { build(); }, steps, [this] { release(); });
    }
    // count is the total of picks so far in the test. More than that is accepted too, so the tests
    // compare the whole list at the end to catch extra callbacks.
    Step until(size_t count) {
        return DialogHost::until([this, count] { return picks.size() >= count; }, std::to_string(count) + " picks");
    }

    std::shared_ptr<Dialog> dialog;
    // Copy of the dialog's rectangle; a point 20 pixels in from its lower right corner serves as a
    // place outside the selectors.
    Rectf area;
    std::shared_ptr<SetIntSelector> level;
    std::shared_ptr<ABmodeSelector> ab;
    std::shared_ptr<DynamicModeSelector> full;
    std::shared_ptr<CompactDynamicModeSelector> compact;
    // The same selectors as the base the cell helpers take.
    std::shared_ptr<ValueSelector> levelSel, fullSel, compactSel;
    // The tests rely on these starting values: 5 is the highest level, so "next" has nowhere to
    // go, and 45 is the colour cell, so no mode of the grid is selected at first.
    int levelValue = 5, abValue = 0, fullMode = 45, compactMode = 45;
    std::vector<int> picks;
};

// Cells of the level selector: six values, then "previous" (6) and "next" (7).
constexpr size_t previousArrow = 6, nextArrow = 7;
// Cells of the full selector: families 0-4, the grid from 5 (mode m at 5 + m), colour 45.
size_t gridCell(int mode) { return 5 + size_t(mode); }
// Cells of the compact selector: families 0-4, then per row r "previous", "next" and the
// number at 5 + 3r, 6 + 3r, 7 + 3r; colour last.
size_t compactPrevious(int row) { return 5 + 3 * size_t(row); }
// Row 2, for example, has its arrows at cells 11 and 12 and its number at 13.
size_t compactNext(int row) { return 6 + 3 * size_t(row); }

} // namespace

TEST_F(LiveSelectorsTest, ArrowsStopAtTheEndsAndStillCallBack) {
    // From 5, "next" reports 5 again, cell 0 gives 0, "previous" reports 0 again and "next" gives
    // 1. An arrow at the end leaves the value as it is but still calls back, so until() can count
    // those clicks too.
    run({DialogHost::click(lwtest::cellOf(&levelSel, nextArrow)), until(1),
         DialogHost::act([this] { EXPECT_EQ(levelValue, 5); }),
         DialogHost::click(lwtest::cellOf(&levelSel, 0)), until(2),
         DialogHost::click(lwtest::cellOf(&levelSel, previousArrow)), until(3),
         DialogHost::click(lwtest::cellOf(&levelSel, nextArrow)), until(4),
         // A click on the value already chosen calls again.
         DialogHost::click(lwtest::cellOf(&levelSel, 1)), until(5),
         DialogHost::click(lwtest::cellOf(&levelSel, 1)), until(6), DialogHost::waitFrames(2),
         DialogHost::check([this](const platform::Surface8u& frame) {
             // Three fills are told apart here: the chosen value, a value not chosen and an arrow.
             EXPECT_TRUE(lwtest::filled(frame, *level->getCells()[1], lwtest::selectedFill));
             EXPECT_TRUE(lwtest::filled(frame, *level->getCells()[3], lwtest::normalFill));
             EXPECT_TRUE(lwtest::filled(frame, *level->getCells()[previousArrow], lwtest::darkFill));
         })});
    EXPECT_EQ(picks, (std::vector<int>{5, 0, 0, 1, 1, 1}));
    EXPECT_EQ(levelValue, 1);
}

TEST_F(LiveSelectorsTest, DraggingAfterAPressInsidePicksEachCellEntered) {
    // The press alone picks cell 0, and entering cells 1 and 2 with the button held picks each
    // without a release. Where nothing should happen there is no pick to wait for, so the steps
    // let three frames pass and the final comparison shows that the list did not grow.
    run({DialogHost::pressAt(lwtest::cellOf(&levelSel, 0)), until(1),
         DialogHost::moveTo(lwtest::cellOf(&levelSel, 1)), until(2),
         DialogHost::moveTo(lwtest::cellOf(&levelSel, 2)), until(3),
         // Over an arrow the drag only highlights it.
         DialogHost::moveTo(lwtest::cellOf(&levelSel, previousArrow)), DialogHost::waitFrames(3),
         DialogHost::releaseAt(lwtest::cellOf(&levelSel, previousArrow)), DialogHost::waitFrames(3),
         // A drag that started outside picks nothing.
         DialogHost::pressAt([this] { return glm::vec2(area.x2 - 20, area.y2 - 20); }),
         DialogHost::moveTo(lwtest::cellOf(&levelSel, 4)), DialogHost::waitFrames(3),
         DialogHost::releaseAt(lwtest::cellOf(&levelSel, 4)), DialogHost::waitFrames(3)});
    EXPECT_EQ(picks, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(levelValue, 2);
}

TEST_F(LiveSelectorsTest, FullSelectorRemembersTheLastModeOfEachRow) {
    // Rows hold eight modes, so 19 lies in row 2 (16 to 23) and 3 in row 0. The pointer is moved
    // away before each check, so that a highlight under it cannot change the fill being read.
    run({DialogHost::click(lwtest::cellOf(&fullSel, gridCell(19))), until(1),
         DialogHost::click(lwtest::cellOf(&fullSel, gridCell(3))), until(2),
         DialogHost::moveTo([this] { return glm::vec2(area.x2 - 20, area.y2 - 20); }), DialogHost::waitFrames(3),
         DialogHost::check([this](const platform::Surface8u& frame) {
             // 3 is the current mode and 19 is what row 2 remembers; 16, where row 2 started, is
             // an ordinary cell again.
             EXPECT_TRUE(lwtest::filled(frame, *full->getCells()[gridCell(3)], lwtest::selectedFill));
             EXPECT_TRUE(lwtest::filled(frame, *full->getCells()[gridCell(19)], lwtest::rememberedFill));
             EXPECT_TRUE(lwtest::filled(frame, *full->getCells()[gridCell(16)], lwtest::normalFill));
             EXPECT_TRUE(lwtest::filled(frame, *full->getCells()[2], lwtest::darkFill)); // PULSE
         }),
         DialogHost::click(lwtest::cellOf(&fullSel, 2)), until(3),
         DialogHost::moveTo([this] { return glm::vec2(area.x2 - 20, area.y2 - 20); }), DialogHost::waitFrames(3),
         DialogHost::check([this](const platform::Surface8u& frame) {
             // Picking PULSE puts 42 into row 2 in place of 19, so 19 loses its mark. 3 is no
             // longer current and now shows as the mode row 0 remembers.
             EXPECT_TRUE(lwtest::filled(frame, *full->getCells()[2], lwtest::selectedFill));
             EXPECT_TRUE(lwtest::filled(frame, *full->getCells()[gridCell(19)], lwtest::normalFill));
             EXPECT_TRUE(lwtest::filled(frame, *full->getCells()[gridCell(3)], lwtest::rememberedFill));
         }),
         DialogHost::click([this] { return lwtest::centre(full->getCells().back()->getScreenRect()); }), until(4),
         DialogHost::act([this] { EXPECT_EQ(full->rowModes, (std::vector<int>{3, 8, 42, 24, 32})); })});
    // The family cell reports 42 and the colour cell 45. The colour enters no row: rows 1, 3 and 4
    // still hold their first modes 8, 24 and 32.
    EXPECT_EQ(picks, (std::vector<int>{19, 3, 42, 45}));
}

TEST_F(LiveSelectorsTest, CompactSelectorStepsWithinARowAndPicksItsLastMode) {
    // Set before run(), so build() hands 21 to the selector. It is the sixth mode of row 2: 21 -
    // 16 + 1 = 6, the number and the bar width expected below.
    compactMode = 21;
    // A function, because the cells exist only once the dialog is built. The static cast relies on
    // cell 2 being a SelectorButtonCompactMode, so a new cell order must be followed here.
    auto pulse = [this] { return std::static_pointer_cast<SelectorButtonCompactMode>(compact->getCells()[2]); };
    auto indicator = [this] { return std::static_pointer_cast<SelectorModeIndicator>(compact->getCells()[7 + 3 * 2]); };
    // "previous" goes from 21 to 20. The test then sets 23, the last mode of row 2, and "next"
    // wraps to 16; this works because the selector reads the fixture's int, not a copy. DOTS gives
    // 0 and "next" 1, then PULSE returns to 16 and DOTS to 1, the modes their rows held last.
    std::vector<Step> steps = {
        DialogHost::waitFrames(3), DialogHost::check([&](const platform::Surface8u& frame) {
            EXPECT_EQ(compact->rowModes[2], 21);
            EXPECT_EQ(indicator()->getText(), "6");
            // The bar covers six eighths in the selected colour, the rest is the cell's grey.
            const Rectf bar = pulse()->getBarRect();
            const Rectf cell = pulse()->getScreenRect();
            EXPECT_FLOAT_EQ(bar.getWidth(), cell.getWidth() * 6.0f / 8.0f);
            // The two probes lie three pixels either side of the bar's end, so rounding of its
            // width does not matter.
            EXPECT_TRUE(lwtest::pixelNear(frame, int(bar.x2) - 3, int(cell.y1) + 2, lwtest::selectedFill, 2));
            EXPECT_TRUE(lwtest::pixelNear(frame, int(bar.x2) + 3, int(cell.y1) + 2, lwtest::darkFill, 2));
            // DOTS is not selected: its one-eighth bar in the normal colour, then its grey.
            const Rectf dots = compact->getCells()[0]->getScreenRect();
            // An eighth of the cell has to end between these two probes, 2 and 20 pixels from the
            // left edge.
            EXPECT_TRUE(lwtest::pixelNear(frame, int(dots.x1) + 2, int(dots.y1) + 2, lwtest::normalFill, 2));
            EXPECT_TRUE(lwtest::pixelNear(frame, int(dots.x1) + 20, int(dots.y1) + 2, lwtest::darkFill, 2));
        }),
        DialogHost::click(lwtest::cellOf(&compactSel, compactPrevious(2))), until(1),
        DialogHost::act([this] { compactMode = 23; }), DialogHost::waitFrames(2),
        DialogHost::click(lwtest::cellOf(&compactSel, compactNext(2))), until(2),
        // DOTS picks the mode last used in row 0, its first at the start.
        DialogHost::click(lwtest::cellOf(&compactSel, 0)), until(3),
        DialogHost::click(lwtest::cellOf(&compactSel, compactNext(0))), until(4),
        DialogHost::click(lwtest::cellOf(&compactSel, 2)), until(5),
        DialogHost::click(lwtest::cellOf(&compactSel, 0)), until(6),
        // A family mode of the full form selects no family cell here.
        DialogHost::act([this] { compactMode = 42; }), DialogHost::waitFrames(3),
        DialogHost::moveTo([this] { return glm::vec2(area.x2 - 20, area.y2 - 20); }), DialogHost::waitFrames(3),
        DialogHost::check([this](const platform::Surface8u& frame) {
            // The five family cells come first in getCells(), so r runs over them alone and names
            // the one that fails.
            for (size_t r = 0; r < 5; ++r)
                EXPECT_FALSE(lwtest::filled(frame, *compact->getCells()[r], lwtest::selectedFill)) << r;
        })};
    run(steps);
    EXPECT_EQ(picks, (std::vector<int>{20, 16, 0, 1, 16, 1}));
}

TEST_F(LiveSelectorsTest, RebindingMarksTheNewValuesAndKeepsTheRowModes) {
    // Declared outside the steps because the selectors go on using these ints until release().
    int otherMode = 11, otherLevel = 2;
    // The two mode selectors start on separate ints, so 19 enters row 2 of the full one alone and
    // 25 row 3 of the compact one alone.
    run({DialogHost::click(lwtest::cellOf(&fullSel, gridCell(19))), until(1),
         DialogHost::click(lwtest::cellOf(&compactSel, compactNext(3))), until(2),
         DialogHost::act([&] {
             // Rebinding changes the int but not the callback, so later picks are still recorded
             // in the same list.
             full->bindValue(&otherMode);
             compact->bindValue(&otherMode);
             level->bindValue(&otherLevel);
         }),
         DialogHost::waitFrames(3), DialogHost::check([&](const platform::Surface8u& frame) {
             EXPECT_TRUE(lwtest::filled(frame, *full->getCells()[gridCell(11)], lwtest::selectedFill));
             EXPECT_FALSE(lwtest::filled(frame, *full->getCells()[gridCell(19)], lwtest::selectedFill));
             EXPECT_TRUE(lwtest::filled(frame, *level->getCells()[2], lwtest::selectedFill));
             EXPECT_FALSE(lwtest::filled(frame, *level->getCells()[5], lwtest::selectedFill));
         }),
         // The rows keep what was picked before; the compact row 1 now follows mode 11.
         DialogHost::act([&] {
             // The two selectors differ here: the full one keeps 8 in row 1 although 11 is bound,
             // while the compact one takes 11 over.
             EXPECT_EQ(full->rowModes, (std::vector<int>{0, 8, 19, 24, 32}));
             EXPECT_EQ(compact->rowModes, (std::vector<int>{0, 11, 16, 25, 32}));
         }),
         // The arrows step the new int.
         DialogHost::click(lwtest::cellOf(&levelSel, nextArrow)), until(3),
         DialogHost::click(lwtest::cellOf(&fullSel, gridCell(12))), until(4)});
    // The arrow stepped the new int from its 2, not the old one's 5.
    EXPECT_EQ(otherLevel, 3);
    EXPECT_EQ(picks, (std::vector<int>{19, 25, 3, 12}));
}

TEST_F(LiveSelectorsTest, ABSelectorPicksItsThreeModes) {
    // Filled by the first step, since ab does not exist until build() has run, and reset by the
    // last one, so that this extra pointer does not keep the selector alive past release().
    std::shared_ptr<ValueSelector> abSel;
    run({DialogHost::act([&] { abSel = ab; }), DialogHost::click(lwtest::cellOf(&abSel, 2)), until(1),
         DialogHost::click(lwtest::cellOf(&abSel, 1)), until(2), DialogHost::click(lwtest::cellOf(&abSel, 0)), until(3),
         DialogHost::act([&] { abSel.reset(); })});
    EXPECT_EQ(picks, (std::vector<int>{2, 1, 0}));
}
