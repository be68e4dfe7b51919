/*
 * Checks how a scrolling panel places itself and its children, when it reports a redraw, and how a
 * stack of panels passes on events and redraw requests. The panel writes its own position into a
 * layout rectangle that the fixture owns, and the boxes are built on the same two rectangles. A
 * hidden panel neither lays itself out nor renders, so the tests call show before they read
 * positions. newRender tells whether something changed and clears the flags as it does so, which
 * is why it is often called twice in a row.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TestWidgets.h"
#include "ui/ContentStack.h"

using namespace gm;
using namespace lwtest;

namespace {

class ContentTest : public ::testing::Test {
protected:
    // Panels work on these two rectangles by reference, so they are fixture members and outlive
    // the panels local to a test. The view is 200 wide and 300 high.
    Rectf layout{0, 0, 0, 0};
    Rectf view{20, 30, 220, 330};
};

} // namespace

TEST_F(ContentTest, FillsTheParentRectWithoutASizeOfItsOwn) {
    Content panel(layout, view);
    panel.setScrollOffset({15, 40});
    panel.show();
    // Without a size the scroll offset of {15, 40} has no effect on the position.
    EXPECT_EQ(layout, view);
}

TEST_F(ContentTest, SizedPanelMovesAgainstItsScrollOffset) {
    Content panel(layout, view);
    panel.setSize(0, 300);
    panel.setScrollOffset({5, 40});
    panel.show();
    // The top-left is the view's corner minus the offset: 20 - 5 = 15 and 30 - 40 = -10. The size
    // is added to that, so a width of 0 gives x2 = x1 and the bottom is -10 + 300 = 290.
    EXPECT_EQ(layout, Rectf(15, -10, 15, 290));
}

TEST_F(ContentTest, StacksComponentsBelowEachOther) {
    Content panel(layout, view);
    panel.show();
    // Stacking keeps the x of 4 but replaces the y of 99 with the current height of the stack.
    auto first = std::make_shared<TestBox>(layout, view, glm::vec2(4, 99), glm::vec2(50, 30));
    auto second = std::make_shared<TestBox>(layout, view, glm::vec2(6, 0), glm::vec2(50, 20));
    panel.stackComponent(first, 10);
    panel.stackComponent(second, 5);
    EXPECT_EQ(first->getOffset(), glm::vec2(4, 0));
    EXPECT_EQ(second->getOffset(), glm::vec2(6, 40));
    // 30 + 10 for the first box puts the second at 40, and 20 + 5 more makes 65. The spacing after
    // the last component counts too.
    EXPECT_EQ(panel.getHeight(), 65);
    EXPECT_EQ(second->getRect().y1, view.y1 + 40); // laid out in the panel

    panel.addSpacing(12);
    EXPECT_EQ(panel.getHeight(), 77);
    first->hide();
    panel.restack(); // hidden ones take no room; the added space is gone
    EXPECT_EQ(second->getOffset().y, 0);
    EXPECT_EQ(panel.getHeight(), 25);
    first->show();
    first->setHeight(50);
    // restack uses the sizes and visibility of this moment with the spacings given earlier: 50 +
    // 10 = 60 for the second box, then 60 + 20 + 5 = 85.
    panel.restack();
    EXPECT_EQ(second->getOffset().y, 60);
    EXPECT_EQ(panel.getHeight(), 85);
}

TEST_F(ContentTest, FractionalSpacingCountsWholeOnRestack) {
    Content panel(layout, view);
    panel.show();
    auto a = std::make_shared<TestBox>(layout, view, glm::vec2(0), glm::vec2(10, 10));
    auto b = std::make_shared<TestBox>(layout, view, glm::vec2(0), glm::vec2(10, 10));
    panel.stackComponent(a, 7.5f);
    panel.stackComponent(b, 7.5f);
    EXPECT_EQ(b->getOffset().y, 17.5f);
    EXPECT_EQ(panel.getHeight(), 35.0f);
    // The first pass adds 7.5 as it is, while restack counts 7 for each spacing: 10 + 7 = 17, then
    // 17 + 10 + 7 = 34.
    panel.restack();
    EXPECT_EQ(b->getOffset().y, 17.0f);
    EXPECT_EQ(panel.getHeight(), 34.0f);
}

TEST_F(ContentTest, HiddenPanelIgnoresEverythingAndKeepsItsChildrensFlags) {
    Content panel(layout, view);
    auto box = std::make_shared<TestBox>(layout, view, glm::vec2(10, 10), glm::vec2(50, 50));
    panel.addChild(box);
    EXPECT_FALSE(panel.newRender());
    EXPECT_TRUE(box->needsRedraw());

    // The point (40, 50) lies where the box will be once the panel is shown, so it is the hidden
    // state that keeps the press from it.
    MouseEvent press = pressAt(int(view.x1) + 20, int(view.y1) + 20);
    panel.mouseDown(press);
    EXPECT_FALSE(press.isHandled());
    // An arbitrary value that a layout pass would overwrite; it must survive resize while the
    // panel is hidden.
    layout = Rectf(1, 2, 3, 4);
    panel.resize();
    EXPECT_EQ(layout, Rectf(1, 2, 3, 4));

    panel.show();
    MouseEvent again = pressAt(int(box->getRect().x1), int(box->getRect().y1));
    panel.mouseDown(again);
    EXPECT_TRUE(again.isHandled());
    EXPECT_TRUE(panel.newRender());
    EXPECT_FALSE(box->needsRedraw());
    EXPECT_FALSE(panel.newRender());
    box->setColour(ColorA(0, 1, 0, 1));
    EXPECT_TRUE(panel.newRender());
}

namespace {

// A panel whose first two boxes keep inside their rects and whose third does not.
class BoxedPanel : public Content {
public:
    BoxedPanel(Rectf& layout, Rectf& view) : Content(layout, view) {
        // From the view's corner the first box spans 30.5 to 70.5 by 40.25 to 60.25, so rounding
        // shows in its changed part. The second has whole edges.
        for (const glm::vec2 offset : {glm::vec2(10.5f, 10.25f), glm::vec2(100, 200), glm::vec2(10, 100)}) {
            boxes.push_back(std::make_shared<TestBox>(layout, view, offset, glm::vec2(40, 20)));
            addChild(boxes.back());
        }
        keepsInsideItsRect(boxes[0]);
        keepsInsideItsRect(boxes[1]);
    }
    std::vector<std::shared_ptr<TestBox>> boxes;
};

} // namespace

TEST_F(ContentTest, WhileOnlyBoxedChildrenChangeTheChangedPartIsTheirRects) {
    BoxedPanel panel(layout, view);
    panel.show();
    ASSERT_TRUE(panel.newRender());
    Rectf part;
    EXPECT_FALSE(panel.changedPart(part)) << "the first render is the whole panel";

    // Edges round outward and then grow by one: 30.5 becomes 30 and then 29, 70.5 becomes 71 and
    // then 72. Whole edges grow by one as well, so the second box's 120 becomes 119.
    const Rectf first(view.x1 + 9, view.y1 + 9, view.x1 + 52, view.y1 + 32); // whole pixels and one more
    const Rectf second(view.x1 + 99, view.y1 + 199, view.x1 + 141, view.y1 + 221);
    // The expected part is compared only when partOnly is set; otherwise the whole panel counts as
    // changed and the rectangle has no meaning.
    struct Case {
        const char* what;
        std::vector<int> changed;
        bool hideFirst, panelRedraw, partOnly;
        Rectf part;
    } cases[] = {
        {"one boxed child", {0}, false, false, true, first},
        {"both boxed children", {0, 1}, false, false, true,
         Rectf(first.x1, first.y1, second.x2, second.y2)},
        {"a boxed and an unboxed child", {1, 2}, false, false, false, {}},
        {"the unboxed child", {2}, false, false, false, {}},
        {"a boxed child that was hidden", {0}, true, false, false, {}},
        {"a boxed child and the panel itself", {0}, false, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same blue is set in each case, so a box has to ask for a redraw even when its colour
        // stays equal.
        for (const int i : c.changed) panel.boxes[size_t(i)]->setColour(ColorA(0, 0, 1, 1));
        if (c.hideFirst) panel.boxes[0]->hide();
        if (c.panelRedraw) panel.requestRedraw();
        ASSERT_TRUE(panel.newRender());
        EXPECT_EQ(panel.changedPart(part), c.partOnly);
        if (c.partOnly) { EXPECT_EQ(part, c.part); }
        // Undoes a hide and uses up the flags, so that the next case starts with nothing pending.
        panel.boxes[0]->show();
        panel.newRender();
        EXPECT_FALSE(panel.newRender());
    }
}

TEST_F(ContentTest, StackShowsOnePanelAndAsksEveryPanel) {
    ContentStack stack;
    auto a = std::make_shared<Content>(layout, view);
    auto b = std::make_shared<Content>(layout, view);
    stack.push(a);
    stack.push(b);
    // Pushing a panel shows it and hides the one shown before.
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    EXPECT_TRUE(stack.newRender());
    EXPECT_FALSE(stack.newRender());

    stack.select(1); // already shown: no redraw
    EXPECT_FALSE(stack.newRender());
    // An index past the end leaves the selection as it was, and at gives null for it.
    stack.select(5);
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(stack.at(5));

    // Every panel is asked even after one answered: both flags are cleared.
    stack.showAll();
    EXPECT_TRUE(a->needsRedraw());
    EXPECT_TRUE(b->needsRedraw());
    EXPECT_TRUE(stack.newRender());
    EXPECT_FALSE(a->needsRedraw());
    EXPECT_FALSE(b->needsRedraw());

    stack.select(0); // already shown: nothing
    EXPECT_TRUE(b->isVisible());
    stack.hideAll();
    stack.select(0);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    // Hidden panels are marked as well, so the second one still owes a redraw when it is shown
    // again.
    stack.requestRedrawAll();
    EXPECT_TRUE(b->needsRedraw());
    EXPECT_TRUE(stack.newRenderAt(0));
    EXPECT_FALSE(stack.newRenderAt(1)); // hidden: reports nothing
    EXPECT_FALSE(stack.newRenderAt(9));
}

TEST_F(ContentTest, EventsReachEveryShownPanelAndTheFirstConsumerWins) {
    ContentStack stack;
    auto a = std::make_shared<Content>(layout, view);
    auto b = std::make_shared<Content>(layout, view);
    stack.push(a);
    stack.push(b);
    a->show(); // two panels shown over each other
    auto lower = std::make_shared<TestBox>(layout, view, glm::vec2(0), glm::vec2(100, 100));
    auto upper = std::make_shared<TestBox>(layout, view, glm::vec2(0), glm::vec2(100, 100));
    a->addChild(lower);
    b->addChild(upper);
    // The boxes were added after the panels were shown; this lays them out before the press is
    // tested against them.
    stack.resize();
    MouseEvent press = pressAt(int(view.x1) + 10, int(view.y1) + 10);
    stack.mouseDown(press);
    // The panel pushed first is asked first and takes the press, so the box of the later panel at
    // the same place gets none.
    EXPECT_EQ(lower->presses, 1);
    EXPECT_EQ(upper->presses, 0);
}
