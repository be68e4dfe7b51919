/*
 * Tests a scrolling list and a row of value cells by calling their event handlers directly, with
 * no UI root in between. For the list, wheel and scroll bar set a top row and a scroll target at
 * once, while the drawn offset follows over later update() calls; update() is also where a changed
 * row count takes effect. For the cells, the tests count what the container passes on, depending
 * on whether the event was already handled, where the press began and whether the container is
 * enabled.
 */
#include <memory>
#include <string>
#include <vector>

#include "TestWidgets.h"
#include "UiGlTest.h"
#include "core/Draw.h"
#include "ui/ScrollableSelector.h"
#include "ui/ValueSelector.h"

using namespace gm;
using namespace lwtest;

namespace {

// A minimal row that just records the selection calls it gets, so a test can read which rows the
// list holds selected.
class SelectorRow : public SelectorItem {
public:
    explicit SelectorRow(std::string name) : name(std::move(name)) {}
    std::vector<std::string> getTexts() override { return {name, "x"}; }
    void select() override { selected = true; }
    void deselect() override { selected = false; }
    bool isSelected() override { return selected; }
    std::string name;
    bool selected = false;
};

class ListSelector : public ScrollableSelector {
public:
    ListSelector(Rectf& parent, int count, Format format = Format())
        : ScrollableSelector(parent, parent, {0, 0}, std::move(format)) {
        // The rows vector is constructed after the base class, so it can be filled only here.
        // Tests that expect a selected first row call update() before checking.
        setCount(count);
    }
    // Builds a new vector of base pointers on each call; the rows themselves are shared, so
    // selecting through it shows up in rows.
    std::vector<std::shared_ptr<SelectorItem>> getItems() override { return {rows.begin(), rows.end()}; }
    size_t getItemCount() override { return rows.size(); }
    // Replaces every row with a fresh, unselected one. A selection seen after a later update() was
    // therefore made by the list and is not left over.
    void setCount(int count) {
        rows.clear();
        for (int i = 0; i < count; ++i) rows.push_back(std::make_shared<SelectorRow>("row " + std::to_string(i)));
    }
    std::vector<int> selected() const {
        std::vector<int> out;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->selected) out.push_back(int(i));
        return out;
    }
    // Frames until the eased offset has arrived.
    void settle() {
        // Each update halves the remaining way, so 30 are ample for the longest scroll in these
        // tests, 120 points.
        for (int i = 0; i < 30; ++i) update();
    }
    std::vector<std::shared_ptr<SelectorRow>> rows;
};

// A negative increment scrolls towards later rows, a positive one back to the top.
MouseEvent wheelAt(int x, int y, float increment) { return mouseAt(x, y, platform::MouseEvent::None, 0, increment); }

class SelectorTest : public UiGlTest {
protected:
    Rectf area{0, 0, 400, 300};
};

} // namespace

TEST_F(SelectorTest, DefaultLayoutHasTitleListFooterAndBarStrip) {
    ListSelector s(area, 3);
    // Title and footer take 20 each of the 160 points, which leaves 120 for the list: six visible
    // rows of 20. The bar strip is the rightmost 12 points of the list, not an extra column.
    EXPECT_EQ(s.getRect(), Rectf(0, 0, 300, 160));
    EXPECT_EQ(s.getTitleRect(), Rectf(0, 0, 300, 20));
    EXPECT_EQ(s.getListRect(), Rectf(0, 20, 300, 140));
    EXPECT_EQ(s.getFooterRect(), Rectf(0, 140, 300, 160));
    EXPECT_EQ(s.getScrollBarRect(), Rectf(288, 20, 300, 140));

    ScrollableSelector::Format columns;
    columns.columnWidths = {343, 100};
    columns.columnAligns = {0, 1, 1};
    ListSelector c(area, 0, columns);
    EXPECT_EQ(c.getColumnOffset(0), 0);
    // A column's offset is the sum of the widths before it: 0, then 343, then 343 + 100.
    EXPECT_EQ(c.getColumnOffset(1), 343);
    EXPECT_EQ(c.getColumnOffset(2), 443); // the last width repeats
    EXPECT_FALSE(c.isRightAligned(0));
    EXPECT_TRUE(c.isRightAligned(2));
    // A column beyond the given alignments falls back to left aligned.
    EXPECT_FALSE(c.isRightAligned(3));
}

TEST_F(SelectorTest, ScrollBarClicksAndDragsSetTheTopRow) {
    struct Step {
        const char* what;
        int y;
        int topRow;
    };
    ListSelector s(area, 10);
    // Ten rows with six visible leave 4 as the last possible top row.
    ASSERT_EQ(s.getMaxTopRow(), 4);
    // The bar runs from 20 to 140, so y 80 is halfway and gives half of 4, row 2.
    MouseEvent middle = pressAt(294, 80);
    s.mouseDown(middle);
    EXPECT_TRUE(s.isDragging());
    EXPECT_EQ(s.getTopRow(), 2);
    // Once started, a drag goes on outside the bar and is clamped: y 200 stays at row 4 and y 10
    // at row 0.
    const Step drags[] = {{"bottom", 140, 4}, {"below the bar", 200, 4}, {"above the bar", 10, 0}, {"middle", 80, 2}};
    for (const Step& d : drags) {
        MouseEvent drag = mouseAt(294, d.y, platform::MouseEvent::None);
        s.mouseDrag(drag);
        EXPECT_EQ(s.getTopRow(), d.topRow) << d.what;
        // The target is in points, 20 per row, and is set together with the top row, without
        // waiting for an update.
        EXPECT_EQ(s.getScrollTarget(), d.topRow * 20.0f) << d.what;
    }
    MouseEvent up = pressAt(294, 80);
    s.mouseUp(up);
    EXPECT_FALSE(s.isDragging());
    // At y 140 an active drag would go to row 4; staying at 2 shows that the release ended it.
    MouseEvent after = mouseAt(294, 140);
    s.mouseDrag(after);
    EXPECT_EQ(s.getTopRow(), 2);
    EXPECT_TRUE(s.selected().empty() || s.selected() == std::vector<int>{0}); // the bar selects nothing
}

TEST_F(SelectorTest, WheelScrollsWholeRowsWithinRange) {
    struct Step {
        float increment;
        int topRow;
    };
    ListSelector s(area, 10);
    // Each step starts from the row before it. From row 1, -1.7 reaches row 2, since only whole
    // rows count; -5 is then held at 4 and 10 at 0.
    const Step steps[] = {{0.5f, 0}, {-1, 1}, {-1.7f, 2}, {-5, 4}, {1, 3}, {10, 0}};
    for (const Step& st : steps) {
        MouseEvent e = wheelAt(100, 60, st.increment);
        s.mouseWheel(e);
        EXPECT_EQ(s.getTopRow(), st.topRow) << st.increment;
    }
    // Outside the list the wheel does nothing.
    MouseEvent outside = wheelAt(100, 150, -1);
    s.mouseWheel(outside);
    EXPECT_EQ(s.getTopRow(), 0);
    // Nor once someone took the event.
    MouseEvent taken = wheelAt(100, 60, -1);
    taken.setHandled();
    s.mouseWheel(taken);
    EXPECT_EQ(s.getTopRow(), 0);
}

TEST_F(SelectorTest, ScrollingEasesHalfwayEachFrameAndLandsExactly) {
    ListSelector s(area, 10);
    // Lets the list take in its new rows first, so the updates below show the easing alone.
    s.update();
    MouseEvent still = mouseAt(100, 25);
    s.mouseMove(still);
    EXPECT_EQ(s.getHoveredRow(), 0);
    MouseEvent wheel = wheelAt(100, 25, -2);
    s.mouseWheel(wheel);
    // Two rows make a target of 40, and each frame covers half of what is left. After 39.6875 the
    // rest is 0.3125, and the offset jumps to 40 instead of creeping on to 39.84.
    const float expected[] = {20, 30, 35, 37.5f, 38.75f, 39.375f, 39.6875f, 40};
    for (float offset : expected) {
        s.update();
        EXPECT_FLOAT_EQ(s.getScrollCurrent(), offset);
    }
    // The row under the still mouse followed the list.
    EXPECT_EQ(s.getHoveredRow(), 2);
}

TEST_F(SelectorTest, ClicksSelectOneRowAndCountChangesClampAndSelectTheFirst) {
    ListSelector s(area, 4);
    s.update();
    EXPECT_EQ(s.selected(), std::vector<int>{0}); // a list that gained rows selects its first
    MouseEvent second = pressAt(100, 50);
    // 30 points into the list, at 20 per row, is row 1.
    s.mouseDown(second);
    EXPECT_EQ(s.selected(), std::vector<int>{1});
    // Exactly on the line between rows 1 and 2: the lower one.
    MouseEvent line = pressAt(100, 60);
    s.mouseDown(line);
    EXPECT_EQ(s.selected(), std::vector<int>{2});
    // Without a scroll bar the right edge selects rows too.
    MouseEvent edge = pressAt(299, 30);
    s.mouseDown(edge);
    EXPECT_EQ(s.selected(), std::vector<int>{0});
    // A press another component took, or a right press, selects nothing.
    MouseEvent taken = pressAt(100, 50);
    taken.setHandled();
    s.mouseDown(taken);
    MouseEvent right = mouseAt(100, 50, platform::MouseEvent::Right);
    s.mouseDown(right);
    EXPECT_EQ(s.selected(), std::vector<int>{0});

    // The new rows come unselected, so the update has to select the first again.
    s.setCount(12);
    s.update();
    EXPECT_EQ(s.selected(), std::vector<int>{0});
    MouseEvent wheel = wheelAt(100, 60, -10);
    // Twelve rows allow a top row of at most 6, so the ten rows asked for are cut short.
    s.mouseWheel(wheel);
    EXPECT_EQ(s.getTopRow(), 6);
    s.settle();
    s.setCount(8);
    s.update();
    // Eight rows leave 2 as the last top row, so the old 6 is clamped and the target follows to
    // 40. The drawn offset still has to ease back from 120.
    EXPECT_EQ(s.getTopRow(), 2);
    EXPECT_EQ(s.getScrollTarget(), 40);
    s.settle();
    EXPECT_EQ(s.getScrollCurrent(), 40);
    // With no rows left, update() must manage without a first row to select.
    s.setCount(0);
    s.update();
    EXPECT_TRUE(s.selected().empty());
}

TEST_F(SelectorTest, DrawsSelectionHoverAndThumbFromTheFrame) {
    Screen screen(400, 300);
    ListSelector s(area, 12);
    s.update();
    MouseEvent hover = mouseAt(100, 55);
    s.mouseMove(hover); // row 1
    const auto frame = screen.frame([&] {
        s.draw();
        Draw::flush();
    });
    // Rows start at 20 and are 20 high, so y 30, 50 and 70 sample rows 0, 1 and 2. x 250 is left
    // of the bar strip; row 2 is neither selected nor hovered and shows the plain background.
    EXPECT_TRUE(pixelNear(frame, 250, 30, toRgba(ColorA(0.44f, 0.44f, 0.44f, 1)), 2)); // selected row 0
    EXPECT_TRUE(pixelNear(frame, 250, 50, toRgba(ColorA(0.22f, 0.22f, 0.22f, 1)), 2)); // hovered row 1
    EXPECT_TRUE(pixelNear(frame, 250, 70, toRgba(ColorA(0.159f, 0.159f, 0.159f, 1)), 2));
    // The thumb: 4 points wide in the middle of the strip, from the bar's top + 4 over 6/12 of it.
    EXPECT_TRUE(pixelNear(frame, 294, 30, {255, 255, 255, 255}, 2));
    // The thumb covers about half of the 120 point bar from y 24, so 90 is below its end. The next
    // sample, x 289, is in the strip but left of the thumb at 292 to 296.
    EXPECT_TRUE(pixelNear(frame, 294, 90, toRgba(ColorA(0.159f, 0.159f, 0.159f, 1)), 2));
    EXPECT_TRUE(pixelNear(frame, 289, 30, toRgba(ColorA(0.159f, 0.159f, 0.159f, 1)), 2));
}

namespace {

// The handlers count calls and leave the event unhandled, so the counts show what the container
// passed on.
class CountingCell : public SelectorRect {
public:
    using SelectorRect::SelectorRect;
    void update() override { ++updates; }
    void mouseDown(platform::MouseEvent&) override { ++downs; }
    void mouseUp(platform::MouseEvent&) override { ++ups; }
    void mouseDrag(platform::MouseEvent&) override { ++drags; }
    void mouseDoubleClick(platform::MouseEvent&) override { ++doubles; }
    int updates = 0, downs = 0, ups = 0, drags = 0, doubles = 0;
};

class CellRow : public ValueSelector {
public:
    CellRow(Rectf& parent, const glm::vec2& offset, const Format& format) : ValueSelector(parent, parent, offset, format) {
        for (int i = 0; i < 3; ++i) {
            // nextCellPosition() depends on the cells added so far, so each cell must be added
            // before the next one is made.
            auto cell = std::make_shared<CountingCell>(cellSize, nextCellPosition(), getScreenPosition());
            // A second, typed pointer to the same cell, so tests can read the counters without a
            // cast.
            counting.push_back(cell);
            addCell(cell);
        }
    }
    std::vector<std::shared_ptr<CountingCell>> counting;
};

ValueSelector::Format cellFormat(const std::string& label) {
    ValueSelector::Format f;
    f.label = label;
    f.cellSize = {30, 20};
    f.cellSpacing = 5;
    return f;
}

} // namespace

TEST_F(SelectorTest, ValueSelectorPlacesCellsBelowItsLabelAndTheyFollowIt) {
    CellRow bare(area, {10, 10}, cellFormat(""));
    EXPECT_EQ(bare.getCells()[0]->getScreenRect(), Rectf(10, 10, 40, 30));
    // Cells advance by width plus spacing, 30 + 5, so the second starts at 45.
    EXPECT_EQ(bare.getCells()[1]->getScreenRect(), Rectf(45, 10, 75, 30));
    CellRow labelled(area, {10, 10}, cellFormat("Speed"));
    EXPECT_EQ(labelled.getCells()[0]->getScreenRect(), Rectf(10, 40, 40, 60));
    // Three cells and two gaps make 100 points, with no gap after the last. The label pushes the
    // cells down by 30.
    EXPECT_EQ(labelled.getRect(), Rectf(10, 10, 110, 60));
    labelled.setOffset({20, 10});
    // The third cell moves along from 80 to 90, so screen positions follow the container and are
    // not fixed when the cell is made.
    EXPECT_EQ(labelled.getCells()[2]->getScreenRect(), Rectf(90, 40, 120, 60));
}

TEST_F(SelectorTest, ValueSelectorPassesEventsOnlyWhenFreeShownAndEnabled) {
    CellRow row(area, {10, 10}, cellFormat(""));
    auto& cell = *row.counting[0];

    // A press outside still reaches the cells but arms no drag.
    MouseEvent outside = pressAt(300, 200);
    row.mouseDown(outside);
    EXPECT_EQ(cell.downs, 1);
    EXPECT_FALSE(row.isPressed());
    // This point is inside the first cell, yet the drag is dropped, because the press that
    // preceded it was outside.
    MouseEvent drag = mouseAt(20, 20);
    row.mouseDrag(drag);
    EXPECT_EQ(cell.drags, 0);

    MouseEvent inside = pressAt(20, 20);
    row.mouseDown(inside);
    EXPECT_TRUE(row.isPressed());
    MouseEvent drag2 = mouseAt(25, 20);
    row.mouseDrag(drag2);
    EXPECT_EQ(cell.drags, 1);
    MouseEvent up = pressAt(25, 20);
    row.mouseUp(up);
    EXPECT_FALSE(row.isPressed());
    EXPECT_EQ(cell.ups, 1);

    // Events another component took reach no cell (a dialog or menu in front).
    MouseEvent taken = pressAt(20, 20);
    taken.setHandled();
    row.mouseDown(taken);
    MouseEvent takenDouble = pressAt(20, 20);
    takenDouble.setHandled();
    row.mouseDoubleClick(takenDouble);
    // The count of 2 comes from the outside and the inside press; the taken one added nothing.
    EXPECT_EQ(cell.downs, 2);
    EXPECT_EQ(cell.doubles, 0);
    EXPECT_FALSE(row.isPressed());

    // Disabled: no mouse event, but the update still reaches the cells.
    row.setEnabled(false);
    MouseEvent press = pressAt(20, 20);
    row.mouseDown(press);
    row.update();
    EXPECT_EQ(cell.downs, 2);
    EXPECT_EQ(cell.updates, 1);
}

TEST_F(SelectorTest, ValueSelectorRedrawsOnceForHoverChangesOfSeveralCells) {
    CellRow row(area, {0, 0}, cellFormat(""));
    // Reading newRender() also clears it, so this call discards the request left from
    // construction.
    row.newRender();
    MouseEvent onFirst = mouseAt(10, 10);
    row.mouseMove(onFirst);
    EXPECT_TRUE(row.newRender());
    EXPECT_FALSE(row.newRender());
    // From the first cell onto the second: both change.
    MouseEvent onSecond = mouseAt(40, 10);
    row.mouseMove(onSecond);
    EXPECT_TRUE(row.getCells()[1]->isHovered());
    EXPECT_FALSE(row.getCells()[0]->isHovered());
    EXPECT_TRUE(row.newRender()); // two cells changed, one redraw
    EXPECT_FALSE(row.newRender()); // and both cleared their flags
    // x 75 is in the third cell, 70 to 100, but a move already taken must not cause a redraw.
    MouseEvent taken = mouseAt(75, 10);
    taken.setHandled();
    row.mouseMove(taken);
    EXPECT_FALSE(row.newRender());
}
