/*
 * Tests the cells of a ValueSelector by placing them in a plain row and sending mouse events to
 * that row, which hands them on. A cell refers to an int owned by the test and reports a choice
 * through a callback. A change of that int from outside shows after update(), though a cell that
 * was chosen before keeps its look until the mouse moves as well. Presses, drags and double clicks
 * follow different rules, so the recorded calls are cleared between steps to tell them apart.
 */
#include <memory>
#include <string>
#include <vector>

#include "WidgetTestSupport.h"
#include "core/Draw.h"
#include "ui/ValueSelector.h"
#include "widgets/SelectorButton.h"
#include "widgets/SelectorButtonAdd.h"
#include "widgets/SelectorButtonCompactMode.h"
#include "widgets/SelectorButtonMode.h"
#include "widgets/SelectorButtonModeAdd.h"
#include "widgets/SelectorModeIndicator.h"

using namespace gm;
using namespace lwtest;

namespace {

// A selector without a label at (10, 10) whose cells, 30 x 20 with no gap, the test makes:
// cell i spans x 10 + 30 i to 40 + 30 i, y 10 to 30.
class Row : public ValueSelector {
public:
    explicit Row(Rectf& parent) : ValueSelector(parent, parent, {10, 10}, format()) {}
    // Puts a new cell at the next free place and returns it. The position is asked for before
    // addCell(), while that place is still free. The arguments are handed on as lvalues, so an int
    // variable given by the test reaches the cell as that same variable and can be followed by
    // reference.
    template <typename Cell, typename... Args>
    std::shared_ptr<Cell> add(Args&&... args) {
        auto cell = std::make_shared<Cell>(cellSize, nextCellPosition(), getScreenPosition(), args...);
        addCell(cell);
        return cell;
    }
    static Format format() {
        Format f;
        f.cellSize = {30, 20};
        return f;
    }
};

class SelectorCellsTest : public WidgetTest {
protected:
    // Sends the press and the release as two separate events and then updates the row, so a state
    // can be read right after the call.
    void press(int x, int y, unsigned button = platform::MouseEvent::Left) {
        gm::MouseEvent e = mouseAt(x, y, button);
        row.mouseDown(e);
        gm::MouseEvent up({x, y}, button, 0, 0);
        row.mouseUp(up);
        row.update();
    }
    void dragOver(int x, int y, bool leftHeld) {
        // (10, 10) is the corner of cell 0, so this press also chooses cell 0 before the drag
        // arrives.
        gm::MouseEvent down = pressAt(10, 10);
        row.mouseDown(down); // the drag must start in the selector
        // A drag has no button of its own. The held buttons travel in the third argument, and 0
        // there means a move with nothing held.
        gm::MouseEvent e({x, y}, platform::MouseEvent::None, leftHeld ? platform::MouseEvent::Left : 0u, 0);
        row.mouseDrag(e);
    }
    static int cellX(int i) { return 25 + 30 * i; }

    // The cells refer to ints local to a test body. These are gone when the fixture is torn down,
    // so the row must not be updated or drawn from there.
    Row row{parent};
    std::vector<int> calls;
    // The callback records the value and also writes it to target, as the owner of the value
    // would. It holds target by reference, so target must live as long as the cell is used.
    std::function<void(int)> store(int& target) {
        return [this, &target](int v) {
            calls.push_back(v);
            target = v;
        };
    }
};

} // namespace

TEST_F(SelectorCellsTest, ButtonsChooseShowAndShareEdges) {
    int target = 0;
    std::vector<std::shared_ptr<SelectorButton>> cells;
    for (int v = 0; v < 3; ++v)
        cells.push_back(row.add<SelectorButton>(v, v == 2 ? "" : std::to_string(v + 1), store(target), target));
    EXPECT_EQ(cells[2]->getLabelPosition(), glm::vec2(0, 0)) << "no label, no position";
    row.update();
    EXPECT_EQ(cells[0]->getState(), SelectorRect::selected);

    press(cellX(1), 20);
    EXPECT_EQ(calls, std::vector<int>{1});
    EXPECT_EQ(target, 1);
    press(cellX(1), 20);
    EXPECT_EQ(calls, (std::vector<int>{1, 1})) << "pressing the chosen cell calls again";
    calls.clear();
    dragOver(cellX(1), 20, true);
    EXPECT_EQ(calls, (std::vector<int>{0, 1})) << "the press on cell 0, then the drag onto the unchosen cell 1";
    calls.clear();
    gm::MouseEvent drag({cellX(1), 20}, platform::MouseEvent::None, platform::MouseEvent::Left, 0);
    row.mouseDrag(drag);
    EXPECT_TRUE(calls.empty()) << "dragging over the chosen cell does not";

    press(40, 20); // the edge between cells 0 and 1
    EXPECT_EQ(calls, (std::vector<int>{0, 1})) << "both cells take a press on their shared edge";
    // The right button does not choose, so cell 0 shows the mouse over it and not the selected
    // look.
    press(cellX(0), 20, platform::MouseEvent::Right);
    EXPECT_EQ(cells[0]->getState(), SelectorRect::hovered);

    // A chosen value changed elsewhere: the old cell keeps its look until the mouse moves.
    target = 2;
    row.update();
    EXPECT_EQ(cells[1]->getState(), SelectorRect::selected);
    gm::MouseEvent move = mouseAt(cellX(0), 20);
    row.mouseMove(move);
    row.update();
    EXPECT_EQ(cells[1]->getState(), SelectorRect::normal);
    EXPECT_EQ(cells[0]->getState(), SelectorRect::hovered);
    EXPECT_EQ(cells[2]->getState(), SelectorRect::selected);
}

TEST_F(SelectorCellsTest, StepButtonsWrapOrClamp) {
    struct Case {
        int step, minimum, maximum;
        bool wrap;
        int from, want;
    };
    // The button adds the step and then checks the result. Past an end, it goes to the opposite
    // end with wrap and stays at the near end without. With reversed limits of 7 and 3 the minimum
    // wins: 5 + 1 = 6 is below 7 and becomes 7. A step of 0 is checked too: 0 is below 2 and wraps
    // to 5.
    const Case cases[] = {
        {-1, 0, 5, true, 0, 5}, {1, 0, 5, true, 5, 0},  {-1, 0, 5, false, 0, 0}, {1, 0, 5, false, 5, 5},
        {1, 0, 5, false, 2, 3}, {-1, 0, 5, true, 3, 2}, {1, 7, 3, false, 5, 7},   {-1, 7, 3, false, 0, 7},
        {0, 2, 5, true, 0, 5},
    };
    for (const Case& c : cases) {
        Row steps(parent);
        int target = c.from;
        // No row expects -100, so a callback that never ran would be noticed.
        int seen = -100;
        // This callback leaves target alone, so the new value found there was written by the
        // button itself.
        auto cell = steps.add<SelectorButtonAdd>(c.step, c.minimum, c.maximum,
                                                 std::function<void(int)>([&](int v) { seen = v; }), target, c.wrap);
        gm::MouseEvent e = pressAt(cellX(0), 20);
        steps.mouseDown(e);
        EXPECT_EQ(target, c.want) << c.step << " from " << c.from;
        EXPECT_EQ(seen, c.want);
        EXPECT_EQ(cell->getState(), SelectorRect::selected);
    }
    // A double click steps once per press; the mode form steps its own int and copies it over.
    int target = 0, stepped = 4;
    // Counting starts from stepped, which is 4, and not from target, which is 0, so the two
    // presses give 5 and 6.
    auto twice = row.add<SelectorButtonModeAdd>(1, 0, 9, store(target), target, stepped, false);
    gm::MouseEvent first = pressAt(cellX(0), 20);
    row.mouseDown(first);
    gm::MouseEvent second = pressAt(cellX(0), 20);
    row.mouseDoubleClick(second);
    EXPECT_EQ(stepped, 6);
    EXPECT_EQ(target, 6);
    EXPECT_EQ(calls, (std::vector<int>{5, 6}));
    // The triangle's width depends on the cell's height, 0.4375 * 20 = 8.75, and it is centred in
    // the 30 points of width, at 10.625.
    EXPECT_FLOAT_EQ(twice->getTriangleRect().getWidth(), 0.4375f * 20);
    EXPECT_FLOAT_EQ(twice->getTriangleRect().x1, (30 - 8.75f) / 2);
}

TEST_F(SelectorCellsTest, ModeCellsRememberAndCompactCellsChooseTheirLastMode) {
    // mode is the current choice, lastMode the one last pressed among the single mode cells, and
    // remembered belongs to the compact cell, whose group is 8 to 15.
    int mode = 0, lastMode = 0, remembered = 9;
    auto a = row.add<SelectorButtonMode>(0, "1", store(mode), mode, lastMode);
    auto b = row.add<SelectorButtonMode>(1, "2", store(mode), mode, lastMode);
    auto compact = row.add<SelectorButtonCompactMode>("C", 8, 15, store(mode), mode, remembered);
    press(cellX(1), 20);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(lastMode, 1);
    mode = 5; // chosen elsewhere
    gm::MouseEvent away = mouseAt(300, 300);
    // Cell 1 was chosen and still has the mouse over it. Without this move it would keep the
    // selected look instead of falling back to the remembered one.
    row.mouseMove(away);
    row.update();
    EXPECT_EQ(b->getState(), SelectorRect::remembered);
    EXPECT_EQ(a->getState(), SelectorRect::normal);

    calls.clear();
    press(cellX(2), 20);
    EXPECT_EQ(calls, std::vector<int>{9}) << "the group's remembered mode";
    EXPECT_EQ(mode, 9);
    mode = 12;
    row.update();
    EXPECT_EQ(remembered, 12) << "follows the current mode inside the group";
    calls.clear();
    press(cellX(2), 20);
    EXPECT_EQ(calls, std::vector<int>{12}) << "called back even when the mode is in the group already";
    gm::MouseEvent down = pressAt(cellX(2), 20);
    row.mouseDown(down);
    calls.clear();
    gm::MouseEvent drag({cellX(2), 20}, platform::MouseEvent::None, platform::MouseEvent::Left, 0);
    row.mouseDrag(drag);
    EXPECT_TRUE(calls.empty()) << "a drag onto it only when the mode is outside the group";
    // Mode 1 is outside 8 to 15, so the same drag now chooses the group with its remembered mode,
    // 12.
    mode = 1;
    row.mouseDrag(drag);
    EXPECT_EQ(calls, std::vector<int>{12});

    // The bar shows the place of the remembered mode in the group: 15 is the eighth of eight and
    // fills the 30 points, while 8 is the first and gets 30 / 8 = 3.75. It follows the int without
    // an update().
    remembered = 15;
    EXPECT_FLOAT_EQ(compact->getBarRect().getWidth(), 30);
    remembered = 8;
    EXPECT_FLOAT_EQ(compact->getBarRect().getWidth(), 30.0f / 8);
}

TEST_F(SelectorCellsTest, IndicatorShowsTheModeInItsGroupAndRedrawsOnChange) {
    int mode = 11;
    auto indicator = row.add<SelectorModeIndicator>(8, mode);
    // The text is the place in the group counted from 1: 11 - 8 + 1 = 4.
    EXPECT_EQ(indicator->getText(), "4");
    EXPECT_TRUE(indicator->newRender()) << "every new cell is drawn once";
    // The call above has already taken the request, so a second one finds nothing to draw.
    EXPECT_FALSE(indicator->newRender());
    indicator->update();
    EXPECT_FALSE(indicator->newRender());
    mode = 12;
    indicator->update();
    EXPECT_TRUE(indicator->newRender());
    EXPECT_EQ(indicator->getText(), "5");
}

TEST_F(SelectorCellsTest, CellsDrawTheirStateColours) {
    int target = 1, step = 0;
    row.add<SelectorButton>(0, "", store(target), target);
    row.add<SelectorButton>(1, "", store(target), target);
    auto add = row.add<SelectorButtonAdd>(1, 0, 5, store(step), step, false);
    row.update();
    // With the mouse on cell 2, one frame holds all three looks: cell 0 normal, cell 1 selected
    // and cell 2 hovered.
    gm::MouseEvent move = mouseAt(cellX(2), 20);
    row.mouseMove(move);
    row.update();
    Screen screen(200, 60);
    auto frame = screen.frame([&] { row.draw(); gm::Draw::flush(); });
    // y 12 is 2 points below the top of the row, and these cells have empty labels, so the plain
    // fill is read.
    EXPECT_TRUE(pixelNear(frame, cellX(0), 12, toRgba(ColorA(0.22f, 0.22f, 0.22f, 1)), 2));
    EXPECT_TRUE(pixelNear(frame, cellX(1), 12, toRgba(ColorA(0.0f, 0.4765f, 0.7968f, 1)), 2));
    // 13 points left of the centre is clear of the triangle, which reaches 4.375 points to either
    // side.
    EXPECT_TRUE(pixelNear(frame, cellX(2) - 13, 12, toRgba(ColorA(0.44f, 0.44f, 0.44f, 1)), 2));
    EXPECT_EQ(add->getTriangleColor(), SelectorButtonAdd::triangleHovered);
    // The triangle is drawn in its tint somewhere inside its rect.
    const Rectf t = add->getTriangleRect();
    // The hovered fill of 0.44 is about 112 of 255, under the limit of 150, so it is not counted
    // as triangle. The rect is relative to the selector, so the loops add the selector's position
    // of 10 to reach window coordinates.
    int tinted = 0;
    for (int y = int(t.y1 + 10); y < int(t.y2 + 10); ++y)
        for (int x = int(t.x1 + 10); x < int(t.x2 + 10); ++x)
            if (pixelAt(frame, x, y).r > 150) ++tinted;
    EXPECT_GT(tinted, 5);
}
