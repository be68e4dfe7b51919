/*
 * Checks a collapsible section: its closed and open heights, the clicks that toggle it, which
 * events reach its content, and how its header highlights and draws. make() builds the section at
 * x 20 and ties its toggle callback to the fixture's counter; stackBox() adds a 20 px high probe
 * whose press and wheel counts show what got through. Places settle with resize(), so the tests
 * call it before they aim at a point.
 */
#include <memory>

#include "WidgetTestSupport.h"
#include "widgets/Accordion.h"

using namespace gm;
using namespace lwtest;

namespace {

class AccordionTest : public WidgetTest {
protected:
    std::unique_ptr<Accordion> make() {
        auto a = std::make_unique<Accordion>(parent, clip, glm::vec2(20, 0), "Colours", Accordion::Format(0, 0, 210));
        // The callback captures the fixture, which outlives the section because each test holds
        // that in a local.
        a->onToggle = [this] { ++toggles; };
        return a;
    }
    // A 20 px box in the section, stacked with 5 px spacing.
    std::shared_ptr<TestBox> stackBox(Accordion& a) {
        auto box = std::make_shared<TestBox>(a.getContentRect(), a.getContentClipRect(), glm::vec2(0, 0),
                                             glm::vec2(100, 20));
        a.getContent()->stackComponent(box, 5);
        return box;
    }
    int toggles = 0;
};

} // namespace

TEST_F(AccordionTest, StartsClosedAndThirtyHigh) {
    auto a = make();
    stackBox(*a);
    a->resize();
    EXPECT_FALSE(a->isOpen());
    EXPECT_EQ(a->getHeight(), 30.0f);
    EXPECT_EQ(a->getWidth(), 210.0f);
    EXPECT_EQ(a->getRect().x1, 20.0f);
    // The icon is 12 px square, 5 px in from the section's left edge at 20 and centred in the 30
    // px header: (30 - 12) / 2 = 9.
    EXPECT_EQ(a->getIconRect(), Rectf(25, 9, 37, 21));
    EXPECT_EQ(a->getContentRect().getHeight(), 0.0f);
}

TEST_F(AccordionTest, OpenHeightUsesTheRunningHeightFromBeforeTheRestack) {
    auto a = make();
    auto box = stackBox(*a);
    EXPECT_EQ(box->getOffset().y, 10.0f) << "stacked before the first resize: 10 px lower";
    a->setOpen(true, false);
    // Without a resize the sum is the header's 30, the early offset of 10 and the box's 20 + 5
    // spacing, so 65. The resize below restacks the box at 0, which leaves 30 + 25 = 55.
    EXPECT_EQ(a->getHeight(), 30.0f + 10 + 25);
    EXPECT_EQ(toggles, 0) << "no notification asked for";
    a->resize();
    EXPECT_EQ(a->getHeight(), 55.0f);
    EXPECT_EQ(box->getRect().y1, 30.0f) << "the box sits right under the header";
    a->setOpen(false, true);
    EXPECT_EQ(toggles, 1);
}

TEST_F(AccordionTest, HeaderClicksToggleUnlessAHeaderComponentTakesThem) {
    auto a = make();
    auto box = stackBox(*a);
    a->resize();
    auto onIcon = pressAt(30, 15);
    a->mouseDown(onIcon);
    EXPECT_TRUE(a->isOpen());
    EXPECT_TRUE(onIcon.isHandled());
    EXPECT_EQ(toggles, 1);
    // A right click on the header toggles too.
    auto right = rightPressAt(100, 15);
    a->mouseDown(right);
    EXPECT_FALSE(a->isOpen());
    EXPECT_EQ(toggles, 2);

    auto taken = handled(pressAt(100, 15));
    a->mouseDown(taken);
    EXPECT_FALSE(a->isOpen());

    // Covers x 180 to 200 and y 5 to 25, all within the header, so the click at (185, 10) would
    // open the section if the box did not get it first.
    auto headerBox = std::make_shared<TestBox>(parent, clip, glm::vec2(180, 5), glm::vec2(20, 20));
    a->headerComponents.push_back(headerBox);
    press(*a, 185, 10);
    EXPECT_EQ(headerBox->presses, 1);
    EXPECT_FALSE(a->isOpen()) << "the header component took the click";
}

TEST_F(AccordionTest, TheContentHearsOnlyWhileOpenButAlwaysUpdates) {
    auto a = make();
    auto box = stackBox(*a);
    a->setOpen(true, false);
    a->resize();
    // While open, the box spans y 30 to 50 and contains this point. Once closed, the point lies
    // below the 30 px header, so the last press can neither toggle nor reach the box.
    gm::MouseEvent wheel = mouseAt(30, 40, platform::MouseEvent::None, 0, 1.0f);
    a->mouseWheel(wheel);
    EXPECT_EQ(box->wheels, 1);
    a->setOpen(false, false);
    gm::MouseEvent again = mouseAt(30, 40, platform::MouseEvent::None, 0, 1.0f);
    a->mouseWheel(again);
    EXPECT_EQ(box->wheels, 1);
    press(*a, 30, 40);
    EXPECT_EQ(box->presses, 0);
}

TEST_F(AccordionTest, HeaderHoverHighlightsAndAHandledMoveRemovesItQuietly) {
    auto a = make();
    a->resize();
    // Reading the redraw flag also clears it. This call drops what the setup left, so the later
    // reads show the effect of the moves alone.
    a->newRender();
    moveTo(*a, 100, 10);
    EXPECT_TRUE(a->isHeaderHovered());
    EXPECT_TRUE(a->newRender());
    auto taken = handled(mouseAt(100, 10));
    a->mouseMove(taken);
    EXPECT_FALSE(a->isHeaderHovered());
    EXPECT_FALSE(a->newRender()) << "no redraw request for the lost highlight";
}

TEST_F(AccordionTest, DrawsIconAndTitle) {
    Screen screen(260, 60);
    auto a = make();
    a->resize();
    auto frame = screen.frame([&] { a->draw(); Draw::flush(); });
    bool icon = false;
    for (int x = 25; x < 37; ++x)
        for (int y = 9; y < 21; ++y)
            icon = icon || pixelAt(frame, x, y).r > 100;
    EXPECT_TRUE(icon);
    EXPECT_EQ(a->getTitle()->getDisplayText(), "Colours");
    EXPECT_EQ(a->getTitle()->getRect().x1, 42.0f);
}
