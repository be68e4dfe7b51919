#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TestWidgets.h"

using namespace gm;
using namespace lwtest;

namespace {

struct PlacementCase {
    Rectf parent;
    glm::vec2 size, offset;
    int align, verticalAlign;
    glm::vec2 expected;
};

} // namespace

TEST(UiComponentTest, PlacesItselfByItsAlignCodes) {
    const PlacementCase cases[] = {
        // Centred horizontally keeps the half point; vertically it is floored.
        {{0, 0, 101, 101}, {50, 50}, {0, 0}, 2, 2, {25.5f, 25.0f}},
        // Right and bottom measure the offset inward.
        {{0, 0, 300, 200}, {100, 20}, {10, 5}, 1, 1, {190.0f, 175.0f}},
        {{20, 30, 300, 200}, {100, 20}, {10, 5}, 0, 0, {30.0f, 35.0f}},
        // Centre adds the offset after centring.
        {{0, 0, 300, 200}, {100, 20}, {7, -3}, 2, 2, {107.0f, 87.0f}},
        // An unknown code leaves that coordinate where it was: (0, 0) before any layout.
        {{50, 60, 300, 200}, {100, 20}, {10, 10}, 3, 0, {0.0f, 70.0f}},
        {{50, 60, 300, 200}, {100, 20}, {10, 10}, 0, 7, {60.0f, 0.0f}},
    };
    for (const PlacementCase& c : cases) {
        Rectf parent = c.parent, clip = c.parent;
        TestBox box(parent, clip, c.offset, c.size, ColorA(1), c.align, c.verticalAlign);
        EXPECT_EQ(box.getPosition(), c.expected) << "align " << c.align << "/" << c.verticalAlign;
        EXPECT_EQ(box.getRect(), Rectf(c.expected.x, c.expected.y, c.expected.x + c.size.x, c.expected.y + c.size.y));
    }
}

TEST(UiComponentTest, UnknownAlignKeepsThePreviousLayout) {
    Rectf parent(0, 0, 300, 200), clip = parent;
    TestBox box(parent, clip, {10, 10}, {50, 20});
    EXPECT_EQ(box.getPosition(), glm::vec2(10, 10));
    box.setAlign(3);
    parent = Rectf(100, 100, 400, 300);
    box.resize();
    EXPECT_EQ(box.getPosition(), glm::vec2(10, 110));
}

TEST(UiComponentTest, ANameIsEmptyUntilGivenAndLeavesTheLookAlone) {
    Rectf parent(0, 0, 300, 200), clip = parent;
    TestBox box(parent, clip, {10, 10}, {50, 20});
    EXPECT_EQ(box.getComponentName(), "");
    box.newRender();
    box.setComponentName("periodFader");
    EXPECT_EQ(box.getComponentName(), "periodFader");
    EXPECT_FALSE(box.newRender()) << "a name is not something to draw";
}

TEST(UiComponentTest, VisibleWhileItMeetsTheClipRectEdgesIncluded) {
    Rectf parent(0, 0, 300, 200), clip(0, 0, 100, 100);
    TestBox touching(parent, clip, {100, 100}, {20, 20}); // top-left corner on the clip's corner
    EXPECT_TRUE(touching.isVisible());
    TestBox outside(parent, clip, {101, 0}, {20, 20});
    EXPECT_FALSE(outside.isVisible());
    TestBox inside(parent, clip, {10, 10}, {20, 20});
    EXPECT_TRUE(inside.isVisible());
    inside.hide();
    EXPECT_FALSE(inside.isVisible());
    EXPECT_FALSE(inside.isEnabled());
}

TEST(UiComponentTest, RedrawFlagFollowsTheLookChanges) {
    Rectf parent(0, 0, 300, 200), clip = parent;
    TestBox box(parent, clip, {0, 0}, {20, 20});
    EXPECT_TRUE(box.newRender()); // new components are drawn once
    EXPECT_FALSE(box.newRender());

    box.show(); // already shown: nothing changes
    EXPECT_FALSE(box.newRender());
    box.setHidden(false); // always passes through setEnabled
    EXPECT_TRUE(box.newRender());
    box.setEnabled(false);
    EXPECT_TRUE(box.newRender());
    EXPECT_FALSE(box.newRender());

    // Disabled before hiding, enabled again after showing.
    box.hide();
    box.show();
    EXPECT_TRUE(box.isEnabled());
}

TEST(UiComponentTest, TheFirstConsumerInForwardingOrderWins) {
    Rectf parent(0, 0, 300, 200), clip = parent;
    std::vector<std::shared_ptr<TestBox>> boxes = {
        std::make_shared<TestBox>(parent, clip, glm::vec2(10, 10), glm::vec2(50, 50)),
        std::make_shared<TestBox>(parent, clip, glm::vec2(30, 30), glm::vec2(50, 50)), // overlaps the first
        std::make_shared<TestBox>(parent, clip, glm::vec2(200, 10), glm::vec2(50, 50)),
    };
    auto offer = [&](MouseEvent e) {
        for (auto& b : boxes) b->mouseDown(e);
        return e.isHandled();
    };
    EXPECT_TRUE(offer(pressAt(40, 40)));
    EXPECT_EQ(boxes[0]->presses, 1);
    EXPECT_EQ(boxes[1]->presses, 0);

    // Edges count as inside.
    EXPECT_TRUE(offer(pressAt(80, 80)));
    EXPECT_EQ(boxes[1]->presses, 1);
    EXPECT_FALSE(offer(pressAt(81, 81)));

    // A press already taken above (a modal dialog over the panel) reaches nobody.
    MouseEvent taken = pressAt(220, 20);
    taken.setHandled();
    for (auto& b : boxes) b->mouseDown(taken);
    EXPECT_EQ(boxes[2]->presses, 0);

    // A hidden component ignores it and lets the one beneath take it.
    boxes[0]->hide();
    EXPECT_TRUE(offer(pressAt(40, 40)));
    EXPECT_EQ(boxes[0]->presses, 1);
    EXPECT_EQ(boxes[1]->presses, 2);

    // Only one component shows a hover at a time.
    MouseEvent move = mouseAt(40, 40);
    boxes[0]->show();
    for (auto& b : boxes) b->mouseMove(move);
    EXPECT_TRUE(boxes[0]->hovered);
    EXPECT_FALSE(boxes[1]->hovered);
}

class FocusTest : public ::testing::Test {
protected:
    void SetUp() override { Focusable::focusedId = -1; }
    void TearDown() override { Focusable::focusedId = -1; }

    std::shared_ptr<TestField> field(const std::string& name, const FocusGroupRef& group) {
        auto f = std::make_shared<TestField>(parent, parent, glm::vec2(0, 30.0f * float(fields.size())), name);
        fields.push_back(f);
        if (group) {
            group->add(f);
            f->setFocusGroup(group);
        }
        return f;
    }
    // Offered to every field in order, as a panel forwards it.
    bool key(int code, unsigned modifiers = 0) {
        KeyEvent e = keyPress(code, modifiers);
        for (auto& f : fields) f->keyDown(e);
        return e.isHandled();
    }
    std::string focused() const {
        for (auto& f : fields)
            if (f->hasFocus()) return f->name;
        return "";
    }

    Rectf parent{0, 0, 400, 400};
    std::vector<std::shared_ptr<TestField>> fields;
};

TEST_F(FocusTest, TabAndShiftTabWalkTheFocusedMembersGroup) {
    FocusGroupRef first = FocusGroup::create(), second = FocusGroup::create();
    field("a", first);
    field("b", first);
    auto c = field("c", first);
    auto x = field("x", second);
    field("y", second);
    field("lone", nullptr);

    // Nothing focused: Tab does nothing.
    EXPECT_FALSE(key(platform::Key::Tab));
    EXPECT_EQ(focused(), "");
    first->focusNext();
    first->focusPrevious();
    EXPECT_EQ(focused(), "");

    MouseEvent click = pressAt(int(c->getRect().x1) + 5, int(c->getRect().y1) + 5);
    for (auto& f : fields) f->mouseDown(click);
    EXPECT_EQ(focused(), "c");

    const struct {
        unsigned modifiers;
        const char* expected;
    } steps[] = {
        {0, "a"},                     // the last member wraps to the first
        {0, "b"},
        {platform::Mod::Shift, "a"},
        {platform::Mod::Shift, "c"}, // the first member's predecessor is the last
        {0, "a"},
    };
    for (const auto& step : steps) {
        EXPECT_TRUE(key(platform::Key::Tab, step.modifiers));
        EXPECT_EQ(focused(), step.expected);
    }
    EXPECT_EQ(c->commits, 2); // each move commits the member it leaves

    // The other group walks only its own members.
    x->focus();
    EXPECT_TRUE(key(platform::Key::Tab));
    EXPECT_EQ(focused(), "y");
    EXPECT_TRUE(key(platform::Key::Tab));
    EXPECT_EQ(focused(), "x");
}

TEST_F(FocusTest, OneMemberGroupRefocusesItself) {
    FocusGroupRef group = FocusGroup::create();
    auto only = field("only", group);
    only->focus();
    EXPECT_TRUE(key(platform::Key::Tab));
    EXPECT_EQ(focused(), "only");
    EXPECT_EQ(only->commits, 1);
}
