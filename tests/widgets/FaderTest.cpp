/*
 * Exercises the Fader widget by building it over a variable local to the test, handing it mouse
 * and key events and comparing the variable, the handle position, the callback count or the drawn
 * pixels. The fader writes mouse input and committed text straight into that variable, while a
 * change made from outside reaches the handle and the text box through update(). Events use window
 * coordinates, but getHandlePos() counts from the left end of the track, so handle position 75 is
 * window x 125.
 */
#include <string>
#include <vector>

#include "WidgetTestSupport.h"
#include "core/Draw.h"
#include "platform/KeyCodes.h"
#include "widgets/Fader.h"

using namespace gm;
using namespace lwtest;
namespace Key = platform::Key;

namespace {

// Faders sit at (50, 20), 200 wide: the track runs from x 50 to 250 at y 23 to 26.
class FaderTest : public WidgetTest {
protected:
    // Keys go to the fader and not to its box, so this also depends on the fader passing them on.
    // The one Backspace after focus() has to clear the whole old text: typing 300 over 50 must
    // commit 300, not 5300.
    template <typename T>
    static void enter(Fader<T>& f, const std::string& text) {
        auto& box = f.getTextField();
        box.focus();
        key(f, gm::KeyEvent(Key::Backspace, 0, 0));
        // Going through unsigned char keeps a negative char from being sign-extended into a huge
        // code point.
        for (char c : text)
            key(f, typed(uint32_t(static_cast<unsigned char>(c))));
        key(f, gm::KeyEvent(Key::Return, 0, 0));
    }
    // Sends one drag step without a press of its own, so the fader moves only between a press()
    // and its release().
    template <typename T>
    static void drag(Fader<T>& f, int x, int y) {
        gm::MouseEvent e = dragTo(x, y);
        f.mouseDrag(e);
    }
    // The double click arrives without a press before it, so what it changes is not mixed with
    // what a press would do.
    template <typename T>
    static void doubleClick(Fader<T>& f, int x, int y) {
        gm::MouseEvent e = pressAt(x, y);
        f.mouseDoubleClick(e);
    }
};

} // namespace

TEST_F(FaderTest, ValueAndHandleFollowTheBreakpoints) {
    struct Case {
        // Breakpoints cut the value range into segments, and the ratios are the relative widths
        // these take on the track.
        std::vector<float> breakpoints, ratios;
        // The fader scales the ratios to a sum of 1: {3, 1} becomes {0.75, 0.25}.
        std::vector<float> wantRatios;
        float value, handle; // the value's handle position
        int clickX;          // window x of a click on the track
        float clicked;       // the value it gives
    };
    // In the second row, 5 is half of the segment from 0 to 10, which takes 150 of the 200 points,
    // so the handle is at 75. The click at x 200 is 150 points along, the end of that segment, and
    // gives 10. No breakpoints mean a range of 0 to 100, and a single one of 50 means 0 to 50.
    const Case cases[] = {
        {{20, 100, 300}, {}, {0.5f, 0.5f}, 100, 100, 100, 60},
        {{0, 10, 100}, {3, 1}, {0.75f, 0.25f}, 5, 75, 200, 10},
        {{0, 10, 100}, {3, 1}, {0.75f, 0.25f}, 55, 175, 225, 55},
        {{}, {}, {1.0f}, 25, 50, 150, 50},
        {{50}, {}, {1.0f}, 25, 100, 250, 50},
        {{0, 10, 100}, {1, 2, 3}, {0.5f, 0.5f}, 10, 100, 200, 55}, // wrong length: equal widths
        {{20, 100, 300}, {}, {0.5f, 0.5f}, 500, 200, 250, 300},    // beyond both ends
        {{20, 100, 300}, {}, {0.5f, 0.5f}, -4, 0, 50, 20},
        {{0, 10, 100}, {3, 1}, {0.75f, 0.25f}, 10, 150, 200, 10}, // a boundary belongs to the earlier segment
    };
    for (const Case& c : cases) {
        // The fader keeps a reference to v and writes the click into it, so v has to be a copy of
        // the constant case.
        float v = c.value;
        Fader<float> f(parent, clip, {50, 20}, v,
                       Fader<float>::Format().setScaleBreakpoints(c.breakpoints).setBreakpointSpaceRatio(c.ratios));
        // ASSERT ends the test on a wrong size, which keeps the loop below from reading past a
        // shorter list.
        ASSERT_EQ(f.getSpaceRatio().size(), c.wantRatios.size());
        for (size_t i = 0; i < c.wantRatios.size(); ++i)
            EXPECT_FLOAT_EQ(f.getSpaceRatio()[i], c.wantRatios[i]);
        EXPECT_NEAR(f.getHandlePos(), c.handle, 1e-3) << c.value;
        EXPECT_EQ(v, c.value) << "placing the handle leaves the variable alone";
        press(f, c.clickX, 24);
        EXPECT_NEAR(v, c.clicked, 1e-3) << "click at " << c.clickX;
        release(f, c.clickX, 24);
    }
}

TEST_F(FaderTest, DragsClampToTheEndsAndTheGrabMarginIsThreePoints) {
    double v = 150;
    Fader<double> f(parent, clip, {50, 20}, v, Fader<double>::Format().setScaleBreakpoints({20, 100, 300}));
    press(f, 50, 19);
    EXPECT_EQ(v, 150) << "4 points above the track";
    EXPECT_FALSE(f.isDragging());
    // x 100 is 50 points along, half of the first segment's 100, so the value is half way from 20
    // to 100.
    press(f, 100, 21);
    EXPECT_TRUE(f.isDragging()) << "2 points above the track still grabs it";
    EXPECT_NEAR(v, 60, 1e-4);
    // Once the track is grabbed, the drag follows x alone: y 200 and y 0 are far off the track. x
    // 10 and x 390 lie beyond its ends, so the value stops at 20 and at 300.
    drag(f, 10, 200);
    EXPECT_EQ(v, 20);
    drag(f, 390, 0);
    EXPECT_EQ(v, 300);
    release(f, 390, 0);
    drag(f, 100, 24);
    EXPECT_EQ(v, 300) << "no drag after the release";
    // An event another component took is not the fader's.
    gm::MouseEvent taken = handled(pressAt(100, 24));
    f.mouseDown(taken);
    EXPECT_EQ(v, 300);
    EXPECT_FALSE(f.isDragging());
}

TEST_F(FaderTest, IntFadersTruncateOrRound) {
    Rectf wide{0, 0, 1200, 300};
    for (bool rounding : {false, true}) {
        int v = 0;
        // A track of 1000 points over the default range of 0 to 100 makes a point worth 0.1, so
        // that a press can land on a fraction.
        auto format = Fader<int>::Format().setSize({1000, 32});
        if (rounding) format.setRoundingPrecision(0);
        Fader<int> f(wide, wide, {0, 0}, v, format);
        press(f, 496, 4); // 49.6 on the track at y 3 to 6
        EXPECT_EQ(v, rounding ? 50 : 49);
    }
    // Breakpoints compare truncated: -0.5 is 0 for an int fader, so 0 sits at the left end.
    int v = 0;
    // The last breakpoint is cut the same way, 20.9 to 20.
    Fader<int> f(parent, clip, {50, 20}, v, Fader<int>::Format().setScaleBreakpoints({-0.5f, 10, 20.9f}));
    EXPECT_EQ(f.getMin(), 0);
    EXPECT_EQ(f.getMax(), 20);
    EXPECT_EQ(f.getHandlePos(), 0);
    float g = 0;
    // A float fader keeps -0.5, so 0 lies 0.5 / 10.5 into the first 100 points, at about 4.8.
    Fader<float> floating(parent, clip, {50, 20}, g, Fader<float>::Format().setScaleBreakpoints({-0.5f, 10, 20.9f}));
    EXPECT_GT(floating.getHandlePos(), 0);
}

TEST_F(FaderTest, DoubleClickRestoresTheClampedDefaultWithoutTheCallback) {
    float v = 250;
    Fader<float> f(parent, clip, {50, 20}, v,
                   Fader<float>::Format().setScaleBreakpoints({20, 100, 300}).setDefaultValue(5));
    int calls = 0;
    f.onValueChanged([&] { ++calls; });
    // The default of 5 is below the first breakpoint and is raised to 20.
    EXPECT_EQ(f.getDefaultValue(), 20);
    // The default text carries six decimals, while the box shows the same value in its short form,
    // "20", after the update further down.
    EXPECT_EQ(f.getTextField().getFormat().defaultText, "20.000000");
    doubleClick(f, 150, 24);
    EXPECT_EQ(v, 20);
    EXPECT_EQ(f.getHandlePos(), 0);
    EXPECT_EQ(calls, 0);
    f.update();
    EXPECT_EQ(f.getTextField().getText(), "20");
    doubleClick(f, 150, 100);
    EXPECT_EQ(v, 20) << "a double click off the track";

    int i = 3;
    Fader<int> g(parent, clip, {50, 20}, i, Fader<int>::Format().setDefaultValue(40));
    EXPECT_EQ(g.getTextField().getFormat().defaultText, "40");
}

TEST_F(FaderTest, CallbackFollowsMouseAndCommittedEditsOnly) {
    float v = 0;
    // Two ranges are at work: the track covers the default 0 to 100, while the box accepts 0 to
    // 500.
    Fader<float> f(parent, clip, {50, 20}, v,
                   Fader<float>::Format().setIncrementVals(1, 10).setTextMinMax(0, 500));
    int calls = 0;
    f.onValueChanged([&] { ++calls; });
    press(f, 100, 24);
    drag(f, 120, 24);
    drag(f, 120, 24);
    release(f, 120, 24);
    EXPECT_EQ(calls, 3) << "the press and each drag step, changed or not";
    // 40 of 100 is 0.4 of the track's 200 points, which puts the handle at 80 once update() has
    // run.
    v = 40;
    f.update();
    EXPECT_EQ(calls, 3) << "a change from outside";
    EXPECT_FLOAT_EQ(f.getHandlePos(), 80) << "moves the handle";
    f.getTextField().focus();
    // Shift picks the second increment, so Up adds 10 to 40.
    key(f, gm::KeyEvent(Key::Up, 0, platform::Mod::Shift));
    EXPECT_EQ(v, 50);
    EXPECT_EQ(calls, 3) << "Up in the box";
    // A typed value beyond the breakpoints but within the box's range is kept.
    enter(f, "300");
    EXPECT_EQ(v, 300);
    EXPECT_EQ(calls, 4);
    // 300 lies past the end of the track, so the handle rests at 200 while the variable keeps the
    // typed value.
    f.update();
    EXPECT_FLOAT_EQ(f.getHandlePos(), 200);
    enter(f, "900");
    EXPECT_EQ(v, 500) << "the box clamps to its own range";
}

TEST_F(FaderTest, WarningColoursTheBoxAndTheUnitLabel) {
    float v = 0;
    const gm::Color warn{1, 0.752f, 0}, text{0.9f, 0.9f, 0.9f}, label{0.8f, 0.8f, 0.8f};
    Fader<float> f(parent, clip, {50, 20}, v,
                   Fader<float>::Format().setLabel("Level").setUnitLabel("%").setColorText({text, 0.5f})
                       .setColorLabel(label));
    // The alpha of 0.5 given in the format is replaced by 1.
    EXPECT_EQ(f.getTextField().getFormat().colorText, ColorA(text, 1));
    // Takes the pending redraw request, so that the next newRender() answers for updateWarning()
    // alone.
    f.newRender();
    f.updateWarning(true);
    EXPECT_TRUE(f.isWarning());
    EXPECT_TRUE(f.newRender());
    EXPECT_EQ(f.getTextField().getFormat().colorText, ColorA(warn, 1));
    EXPECT_EQ(f.getTextField().getFormat().colorLabel, ColorA(warn, 1));
    f.updateWarning(false);
    EXPECT_EQ(f.getTextField().getFormat().colorText, ColorA(text, 1));
    EXPECT_EQ(f.getTextField().getFormat().colorLabel, ColorA(label, 1));
    f.hide();
    // The warning was switched off just above, so the state to be kept is false.
    f.updateWarning(true);
    EXPECT_FALSE(f.isWarning()) << "a hidden fader keeps its state";
}

TEST_F(FaderTest, StripIsAPlainBarOrGradientHalves) {
    const gm::Color a{1, 0, 0}, b{0, 1, 0}, c{0, 0, 1};
    Screen screen(400, 100);
    float v = 100; // the handle at the right end, out of the way
    Fader<float> plain(parent, clip, {50, 20}, v, Fader<float>::Format().setColorStrip(a));
    auto frame = screen.frame([&] { plain.draw(); gm::Draw::flush(); });
    for (int x : {55, 150, 230})
        EXPECT_TRUE(pixelNear(frame, x, 24, {255, 0, 0, 255}, 2)) << x;
    // Three colours make two halves of 100 points that meet in the second colour at x 150, so x
    // 100 and x 200 are the middles of the two blends.
    Fader<float> three(parent, clip, {50, 20}, v, Fader<float>::Format().setColorStrip(std::vector<gm::Color>{a, b, c}));
    frame = screen.frame([&] { three.draw(); gm::Draw::flush(); });
    EXPECT_TRUE(pixelNear(frame, 100, 24, {128, 128, 0, 255}, 4)) << "half way from the first to the second";
    EXPECT_TRUE(pixelNear(frame, 200, 24, {0, 128, 128, 255}, 4)) << "half way from the second to the third";
    // The value 100 puts the handle at x 250. The pixel is kept so that a failure can print its
    // channels.
    const Rgba handle = pixelAt(frame, 250, 24);
    EXPECT_TRUE(pixelNear(frame, 250, 24, toRgba(ColorA(0.0f, 0.4765f, 0.7968f, 1.0f)), 3))
        << handle.r << "," << handle.g << "," << handle.b;
}
