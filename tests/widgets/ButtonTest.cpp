/*
 * Pins down the basic button: when its action runs, which presses it refuses, how hover and press
 * colour it, and where its label sits. The tests send mouse events straight to the button and read
 * back its colours, the event's handled mark and the global event queue. Most buttons are 60 x 20
 * at (10, 10), so they cover x 10 to 70 and y 10 to 30, and the test points are chosen around
 * those edges.
 */
#include <string>

#include "WidgetTestSupport.h"
#include "core/Cursor.h"
#include "core/EventQueue.h"
#include "core/Palette.h"
#include "widgets/Button.h"

using gm::Button;
using gm::ColorA;
using namespace lwtest;

namespace {

class ButtonTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The queue is global, so codes left by an earlier test would upset the size checks here.
        // The loop ends because each discard takes out at least the front code.
        while (!gm::eventQueue.getCodes().empty())
            gm::discardEvent(gm::eventQueue.getCodes().front());
    }
    Button::Format format = Button::Format().setLabel("Go").setSize({60, 20});
};

const ColorA normal{gm::colGrey16, 1.0f};
const ColorA pressed{gm::colBlue, 1.0f};
const ColorA hover{gm::colGreyBlue, 1.0f};

} // namespace

TEST_F(ButtonTest, FormatDefaultsAreThePaletteColours) {
    const Button::Format f;
    EXPECT_EQ(f.colorBackground, normal);
    EXPECT_EQ(f.colorPressedBackground, pressed);
    EXPECT_EQ(f.colorHoverBackground, hover);
    EXPECT_EQ(f.colorText, ColorA(1, 1, 1, 1));
    EXPECT_EQ(f.size, glm::vec2(60, 20));
    EXPECT_EQ(f.textAlign, 2);
    EXPECT_EQ(f.fontSize, 13.0f);
}

TEST_F(ButtonTest, ActionRunsOnTheMouseDownOnceAndMarksTheEvent) {
    int clicks = 0;
    // The lambda refers to the local counter, so the counter has to be declared before the button
    // and outlive it.
    Button b(parent, clip, [&] { ++clicks; }, {10, 10}, format);
    auto down = pressAt(20, 15);
    b.mouseDown(down);
    EXPECT_EQ(clicks, 1) << "the action belongs to the press, not the release";
    EXPECT_TRUE(down.isHandled());
    EXPECT_TRUE(b.isPressed());
    EXPECT_EQ(b.getCurrentBackground(), pressed);
    auto up = releaseAt(20, 15);
    b.mouseUp(up);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(up.isHandled());
    // The release point is still inside, so the button falls back to its hover colour and not to
    // the normal one.
    EXPECT_EQ(b.getCurrentBackground(), hover);
    EXPECT_TRUE(gm::eventQueue.getCodes().empty()) << "a callback button posts no event code";
}

TEST_F(ButtonTest, IgnoresPressesItMustNotTake) {
    int clicks = 0;
    bool active = false;
    // The button keeps watching this flag instead of copying it: setting it further down changes
    // the button's behaviour without another call. The flag must therefore outlive the button.
    Button b(parent, clip, [&] { ++clicks; }, {10, 10}, active, format);
    struct Case {
        const char* what;
        gm::MouseEvent event;
    };
    // Each case spoils one condition of a valid press. The last one is a single pixel too far
    // right, since the button ends at 10 + 60 = 70.
    Case cases[] = {
        {"handled before the button", handled(pressAt(20, 15))},
        {"right button", rightPressAt(20, 15)},
        {"outside", pressAt(71, 15)},
    };
    for (Case& c : cases) {
        b.mouseDown(c.event);
        EXPECT_EQ(clicks, 0) << c.what;
        EXPECT_EQ(b.getCurrentBackground(), normal) << c.what;
    }
    // Edges count as inside.
    auto edge = pressAt(70, 30);
    b.mouseDown(edge);
    EXPECT_EQ(clicks, 1);

    active = true;
    // Ends the press on the edge with a release outside, so neither the pressed nor the hover
    // state carries over into the checks of the active button.
    release(b, 0, 0);
    auto whileActive = pressAt(20, 15);
    b.mouseDown(whileActive);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(whileActive.isHandled());
    b.update();
    EXPECT_EQ(b.getCurrentTextColor(), ColorA(gm::colGreyLight, 1.0f));
    auto move = mouseAt(20, 15);
    b.mouseMove(move);
    EXPECT_EQ(b.getCurrentBackground(), normal) << "an active button keeps its normal background";

    // The flag is cleared first, so that being disabled is the one reason left for refusing the
    // press.
    active = false;
    b.setEnabled(false);
    auto whileDisabled = pressAt(20, 15);
    b.mouseDown(whileDisabled);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(whileDisabled.isHandled());
}

TEST_F(ButtonTest, EventCodeAndIntCallbackButtons) {
    Button posting(parent, clip, 42, {0, 0}, format);
    auto down = pressAt(5, 5);
    posting.mouseDown(down);
    ASSERT_EQ(gm::eventQueue.getCodes().size(), 1u);
    EXPECT_EQ(gm::eventQueue.getCodes()[0], 42);

    int got = -1;
    Button withValue(parent, clip, [&](int v) { got = v; }, 7, {100, 0}, format);
    // The second button starts at x 100, so x 105 is 5 px inside it. The queue still holds just
    // the 42 from the first button, which shows that a value callback posts no code either.
    auto second = pressAt(105, 5);
    withValue.mouseDown(second);
    EXPECT_EQ(got, 7);
    EXPECT_EQ(gm::eventQueue.getCodes().size(), 1u);
}

TEST_F(ButtonTest, ReleaseOutsideAfterDraggingOutLeavesTheNormalBackground) {
    int clicks = 0;
    Button b(parent, clip, [&] { ++clicks; }, {10, 10}, format);
    auto down = pressAt(20, 15);
    b.mouseDown(down);
    // No move is sent between press and release, so the button has to judge the hover state from
    // the release position itself.
    auto up = releaseAt(200, 200);
    b.mouseUp(up);
    EXPECT_EQ(b.getCurrentBackground(), normal);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(b.isPressed());
}

TEST_F(ButtonTest, HoverFollowsTheMouseAndRequestsRedrawsOnlyOnChanges) {
    Button b(parent, clip, [] {}, {10, 10}, Button::Format(format).setTooltip("Help"));
    // newRender() returns the redraw request and clears it. The first call swallows the one from
    // construction; after that a true result must come from the step just before it.
    b.newRender();
    b.update();
    EXPECT_FALSE(b.newRender()) << "an idle button asks for nothing";
    auto enter = mouseAt(20, 15);
    b.mouseMove(enter);
    EXPECT_TRUE(enter.isHandled());
    EXPECT_TRUE(b.isHovered());
    EXPECT_EQ(b.getCurrentBackground(), hover);
    EXPECT_EQ(gm::Cursor::getTooltipText(), "Help");
    EXPECT_EQ(gm::Cursor::getKind(), gm::cursorSystem);
    EXPECT_TRUE(b.newRender());
    // A move within the button changes nothing visible but is still marked as handled, so
    // components behind it do not take the hover.
    auto stay = mouseAt(22, 15);
    b.mouseMove(stay);
    EXPECT_TRUE(stay.isHandled());
    auto leave = mouseAt(200, 15);
    b.mouseMove(leave);
    EXPECT_FALSE(leave.isHandled());
    EXPECT_EQ(b.getCurrentBackground(), normal);
    // A move another component already took resets the hover state.
    auto again = mouseAt(20, 15);
    b.mouseMove(again);
    auto taken = handled(mouseAt(20, 15));
    b.mouseMove(taken);
    EXPECT_FALSE(b.isHovered());
    EXPECT_EQ(b.getCurrentBackground(), normal);
}

TEST_F(ButtonTest, HoverTextGoesIntoTheTargetUntilTheMouseLeavesOrTheButtonHides) {
    std::string line;
    Button b(parent, clip, [] {}, {10, 10}, format);
    // The button writes through this pointer on enter, leave and hide, so the string must live
    // longer than the button.
    b.setHoverText(&line, "Does things");
    auto enter = mouseAt(20, 15);
    b.mouseMove(enter);
    EXPECT_EQ(line, "Does things");
    auto leave = mouseAt(300, 15);
    b.mouseMove(leave);
    EXPECT_EQ(line, "");

    moveTo(b, 20, 15);
    b.hide();
    EXPECT_EQ(line, "");
    EXPECT_FALSE(b.isEnabled());
    b.show();
    EXPECT_EQ(line, "") << "showing again does not restore the text";

    // A disabled button drops the hover colour but leaves the target alone.
    b.setEnabled(true);
    // Moving out and back in forces a fresh entry, which is what writes the text again after
    // hide() cleared it.
    moveTo(b, 300, 15);
    moveTo(b, 20, 15);
    EXPECT_EQ(line, "Does things");
    b.setEnabled(false);
    moveTo(b, 20, 15);
    EXPECT_EQ(b.getCurrentBackground(), normal);
    EXPECT_EQ(line, "Does things");
}

TEST_F(ButtonTest, LabelPlacementByTextAlign) {
    for (int textAlign : {0, 1, 2}) {
        Button b(parent, clip, [] {}, {10, 10}, Button::Format(format).setTextAlign(textAlign));
        const float tw = b.getLabel().getWidth(), th = b.getLabel().getHeight();
        // Indexed by the alignment: 0 is left, 1 right, 2 centred, with 8 px of padding at the
        // sides. For a label 16 px wide the x values are 18, 46 and 32.
        const float want[] = {10 + 8.0f, 10 + 60 - tw - 8.0f, 10 + (60 - tw) / 2};
        EXPECT_FLOAT_EQ(b.getLabelPosition().x, want[textAlign]) << "text align " << textAlign;
        // The label's y is measured near its lower edge: the text height is centred in the 20 px
        // and the point lies 3 px above its bottom. A height of 14 gives 10 + 3 + 14 - 3 = 24.
        EXPECT_FLOAT_EQ(b.getLabelPosition().y, 10 + (20 - th) / 2 + th - 3);
    }
    Button empty(parent, clip, [] {}, {10, 10}, Button::Format());
    EXPECT_EQ(empty.getLabelPosition(), glm::vec2(0, 0)) << "an empty label is not placed";
}

TEST_F(ButtonTest, SwitchTextsReplaceTheLabel) {
    int index = 1;
    Button b(parent, clip, [] {}, {0, 0}, format);
    // The button keeps the pointer and looks the index up again on resize(), so a changed index
    // shows after the next resize() here.
    b.setSwitchTexts({"One", "Two"}, &index);
    b.resize();
    EXPECT_EQ(b.getLabel().getText(), "Two");
    index = 5;
    b.resize();
    EXPECT_EQ(b.getLabel().getText(), "Two") << "an index out of range leaves the label";
}

TEST_F(ButtonTest, DrawsItsBackgroundByState) {
    Screen screen(100, 60);
    // No label is set, so the sample at the centre (30, 20) hits plain background and not a
    // letter.
    Button b(parent, clip, [] {}, {10, 10}, Button::Format().setSize({40, 20}));
    auto frame = screen.frame([&] { b.draw(); });
    EXPECT_TRUE(pixelNear(frame, 30, 20, toRgba(normal), 2));
    EXPECT_TRUE(pixelNear(frame, 5, 5, {0, 0, 0, 255}));
    auto down = pressAt(20, 15);
    b.mouseDown(down);
    frame = screen.frame([&] { b.draw(); });
    EXPECT_TRUE(pixelNear(frame, 30, 20, toRgba(pressed), 2));
    // The button is still pressed when it is hidden, so a black pixel proves that hiding wins over
    // the pressed colour.
    b.hide();
    frame = screen.frame([&] { b.draw(); });
    EXPECT_TRUE(pixelNear(frame, 30, 20, {0, 0, 0, 255})) << "a hidden button draws nothing";
}
