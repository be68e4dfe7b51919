/*
 * Covers the buttons that specialise the basic one: tabs, choice buttons, toggles, picture buttons
 * and the entries of pop-up lists. They differ in what a press changes (a posted code, a callback,
 * a flag or an index) and in what decides their look, often a variable owned by the caller. The
 * tests press them, then draw into a small off-screen frame and sample pixels, or count draws with
 * a recording face.
 */
#include <memory>
#include <string>
#include <vector>

#include "WidgetTestSupport.h"
#include "core/Draw.h"
#include "core/EventQueue.h"
#include "core/Palette.h"
#include "widgets/ColorIndicator.h"
#include "widgets/ImgButton.h"
#include "widgets/ImgSwitch.h"
#include "widgets/ImgToggle.h"
#include "widgets/PlayerButton.h"
#include "widgets/PopSubButton.h"
#include "widgets/PopTextSwitch.h"
#include "widgets/PopUpButton.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/WindowSwitch.h"

using namespace gm;
using namespace lwtest;

namespace {

class ButtonVariantsTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // Codes left in the global queue by another test would break the check for exactly one
        // posted code.
        while (!eventQueue.getCodes().empty())
            discardEvent(eventQueue.getCodes().front());
    }
    Screen screen{120, 60};
    const Rgba normal = toRgba(ColorA(colGrey16, 1));
    const Rgba blue = toRgba(ColorA(colBlue, 1));
    Button::Format format = Button::Format().setSize({40, 20});
};

// A face that records how it was last drawn.
class RecordingFace : public DrawableBase {
public:
    void draw(bool enabled, bool hovered, Rectf rect) override {
        ++draws;
        lastEnabled = enabled;
        lastHovered = hovered;
        lastRect = rect;
    }
    // Counts over all frames of a test, so the face whose counter moved is the one that was shown.
    int draws = 0;
    bool lastEnabled = false, lastHovered = false;
    Rectf lastRect;
};

} // namespace

TEST_F(ButtonVariantsTest, TabsShowTheCurrentTabOnlyOnceItsOwnerSwitches) {
    int current = 0;
    WindowSwitch first(parent, clip, 30, 0, current, {0, 0}, format);
    WindowSwitch second(parent, clip, 31, 1, current, {50, 0}, format);
    press(second, 60, 10);
    ASSERT_EQ(eventQueue.getCodes().size(), 1u);
    EXPECT_EQ(eventQueue.getCodes()[0], 31);
    // Released far outside, so that neither the pressed nor the hover colour hides the tab's own
    // state in the frame that follows.
    release(second, 300, 300);
    auto frame = screen.frame([&] { first.draw(); second.draw(); });
    EXPECT_TRUE(pixelNear(frame, 20, 10, blue, 2));
    EXPECT_TRUE(pixelNear(frame, 70, 10, normal, 2)) << "the clicked tab waits for the page to switch";
    // Plays the part of the owner that handles code 31. Both tabs refer to this one variable, so a
    // single assignment moves the highlight from the first to the second.
    current = 1;
    frame = screen.frame([&] { first.draw(); second.draw(); });
    EXPECT_TRUE(pixelNear(frame, 20, 10, normal, 2));
    EXPECT_TRUE(pixelNear(frame, 70, 10, blue, 2));
}

TEST_F(ButtonVariantsTest, PlayerButtonsFollowTheCurrentChoice) {
    int current = 2;
    int chosen = -1;
    PlayerButton two(parent, clip, [&](int v) { chosen = v; }, 2, current, {0, 0}, Button::Format(format).setLabel("2"));
    PlayerButton three(parent, clip, [&](int v) { chosen = v; }, 3, current, {50, 0},
                       Button::Format(format).setLabel("3"));
    auto frame = screen.frame([&] { two.draw(); three.draw(); });
    // Sampled 3 px from the corner, because the label could cover a pixel in the middle.
    EXPECT_TRUE(pixelNear(frame, 3, 3, blue, 2));
    EXPECT_TRUE(pixelNear(frame, 53, 3, normal, 2));
    EXPECT_EQ(two.getLabel().getColor(), ColorA(1, 1, 1, 1));
    EXPECT_EQ(three.getLabel().getColor(), ColorA(colGreyLight, 1));
    press(three, 60, 10);
    EXPECT_EQ(chosen, 3);
}

TEST_F(ButtonVariantsTest, ToggleSwitchFlipsOncePerPressAndTintsWhileOn) {
    bool on = false;
    ToggleSwitch toggle(parent, clip, on, {10, 10}, format);
    press(toggle, 20, 15);
    EXPECT_TRUE(on);
    // Ends the first press, so the next one counts as a new press and flips the value back.
    release(toggle, 20, 15);
    press(toggle, 20, 15);
    EXPECT_FALSE(on);
    // Leaves the switch without hover, since the bluish hover colour could spoil the frame that
    // must show no blue.
    release(toggle, 300, 300);
    auto off = screen.frame([&] { toggle.draw(); Draw::flush(); });
    on = true;
    auto lit = screen.frame([&] { toggle.draw(); Draw::flush(); });
    // The track is tinted with the pressed blue while on: somewhere the switch turns blue.
    bool blueWhileOn = false, blueWhileOff = false;
    for (int x = 10; x < 50; ++x)
        for (int y = 10; y < 30; ++y) {
            const Rgba a = pixelAt(lit, x, y), b = pixelAt(off, x, y);
            // A pixel counts as blue when its blue channel exceeds red by more than 60, which
            // white, grey and black cannot do.
            blueWhileOn = blueWhileOn || (a.b > a.r + 60);
            blueWhileOff = blueWhileOff || (b.b > b.r + 60);
        }
    EXPECT_TRUE(blueWhileOn);
    EXPECT_FALSE(blueWhileOff);
}

TEST_F(ButtonVariantsTest, ImgButtonInsetsItsFaceAndRepaintsItInTheTextColour) {
    auto face = std::make_shared<RecordingFace>();
    face->setColor(Color(1, 0, 0));
    int clicks = 0;
    // The cast to the base pointer matches the constructor that takes a ready face; the buttons
    // further down pass a string to have one loaded by file name.
    ImgButton button(parent, clip, [&] { ++clicks; }, {10, 20}, std::static_pointer_cast<DrawableBase>(face),
                     Button::Format(format).setImagePadding({3, 2}).setColorText(ColorA(0, 1, 0, 1)));
    // The image rectangle is relative to the button: the padding of 3 and 2 turns 40 x 20 into x 3
    // to 37 and y 2 to 18. The face itself receives screen coordinates, so with the button at (10,
    // 20) it starts at (13, 22).
    EXPECT_EQ(button.getImageRect().x1, 3.0f);
    EXPECT_EQ(button.getImageRect().x2, 37.0f);
    EXPECT_EQ(button.getImageRect().y2, 18.0f);
    screen.frame([&] { button.draw(); });
    EXPECT_EQ(face->draws, 1);
    EXPECT_EQ(face->lastRect.x1, 13.0f);
    EXPECT_EQ(face->lastRect.y1, 22.0f);
    EXPECT_EQ(face->getColor(), Color(0, 1, 0)) << "the face's own colour is overwritten";
    press(button, 15, 25);
    EXPECT_EQ(clicks, 1);

    ImgButton pictured(parent, clip, 12, {0, 0}, std::string("bPlus.png"), format);
    ASSERT_TRUE(pictured.getFace());
    ImgButton faceless(parent, clip, 12, {0, 0}, std::string(), format);
    EXPECT_FALSE(faceless.getFace());
    screen.frame([&] { faceless.draw(); }); // draws without a face
}

TEST_F(ButtonVariantsTest, ImgToggleShowsTheFaceOfItsValue) {
    auto onFace = std::make_shared<RecordingFace>(), offFace = std::make_shared<RecordingFace>();
    // Red differs from the text colour, so a toggle that repainted its faces as the picture button
    // does would fail the last check.
    onFace->setColor(Color(1, 0, 0));
    bool value = false;
    ImgToggle toggle(parent, clip, value, {0, 0}, onFace, offFace, format);
    screen.frame([&] { toggle.draw(); });
    EXPECT_EQ(offFace->draws, 1);
    press(toggle, 5, 5);
    EXPECT_TRUE(value);
    screen.frame([&] { toggle.draw(); });
    EXPECT_EQ(onFace->draws, 1);
    EXPECT_EQ(onFace->getColor(), Color(1, 0, 0)) << "toggle faces keep their colours";
}

TEST_F(ButtonVariantsTest, ImgSwitchCyclesThroughItsFaces) {
    // Two lists hold the same objects: this one keeps the recording type so the counters can be
    // read, the other has the base type that the constructor wants.
    std::vector<std::shared_ptr<RecordingFace>> faces;
    std::vector<std::shared_ptr<DrawableBase>> list;
    for (int i = 0; i < 3; ++i) {
        faces.push_back(std::make_shared<RecordingFace>());
        list.push_back(faces.back());
    }
    // Starts on the last of three faces, so one press has to wrap from 2 to 0 instead of running
    // past the end.
    int index = 2;
    ImgSwitch cycle(parent, clip, index, list, {0, 0}, format);
    press(cycle, 5, 5);
    EXPECT_EQ(index, 0);
    screen.frame([&] { cycle.draw(); });
    EXPECT_EQ(faces[0]->draws, 1);
    EXPECT_EQ(faces[2]->draws, 0);
    int none = 0;
    // With no faces there is no valid index to show, so construction is refused.
    EXPECT_THROW(ImgSwitch(parent, clip, none, {}, {0, 0}, format), std::invalid_argument);
}

TEST_F(ButtonVariantsTest, PopUpButtonsDrawOutsideTheirClipAndChooseWithoutTakingThePress) {
    // An empty clip rectangle would hide an ordinary component. Entries of a pop-up have to show
    // anyway, as they open beyond the area of their parent.
    Rectf noClip{0, 0, 0, 0};
    PopSubButton sub(parent, noClip, 40, {50, 30}, format);
    EXPECT_TRUE(sub.isVisible());
    auto frame = screen.frame([&] { sub.draw(); });
    EXPECT_TRUE(pixelNear(frame, 60, 40, normal, 2));

    bool flag = true;
    PopTextSwitch text(parent, noClip, 41, flag, {0, 0}, Button::Format(format).setLabel("On").setAlternateLabel("Off"));
    EXPECT_TRUE(text.isVisible());
    PopTextSwitch empty(parent, noClip, 41, flag, {0, 0}, Button::Format(format).setAlternateLabel("Off"));
    // The frame is not inspected: the step checks that drawing completes, also for the switch that
    // lacks its first label.
    screen.frame([&] { text.draw(); empty.draw(); });

    int target = 0;
    PopUpButton choice(parent, clip, 5, target, {0, 0}, format);
    // The press writes the button's value 5 into the target but stays unhandled, so the list that
    // holds the button still sees it and can close.
    auto down = pressAt(5, 5);
    choice.mouseDown(down);
    EXPECT_EQ(target, 5);
    EXPECT_FALSE(down.isHandled()) << "the list closes on the same press";
    EXPECT_EQ(choice.getCurrentBackground(), ColorA(colBlue, 1));
    // Reset, because the target already holds 5 and a wrongly accepted press would otherwise go
    // unnoticed.
    target = 0;
    auto taken = handled(pressAt(5, 5));
    choice.mouseDown(taken);
    EXPECT_EQ(target, 0);
}
