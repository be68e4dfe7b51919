/*
 * Tests a check box made of a label and a small box button that share one bool owned by the
 * caller. A press on either part flips that bool and reports it to the callbacks, though the two
 * parts treat the right button differently. The fixture owns the value and records each report in
 * order, so a test can tell a flip from a mere notification.
 */
#include <vector>

#include "WidgetTestSupport.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/Palette.h"
#include "widgets/CheckBox.h"

using namespace gm;
using namespace lwtest;

namespace {

class CheckBoxTest : public WidgetTest {
protected:
    CheckBox::Format format = CheckBox::Format().setLabel("Loop").setTooltip("Repeat");
    bool value = false;
    std::vector<bool> heard;
    std::unique_ptr<CheckBox> make(const CheckBox::Format& f) {
        // The box works on the fixture's own value, so two boxes made in one test share it, and a
        // test can change it behind the box's back.
        auto box = std::make_unique<CheckBox>(parent, clip, glm::vec2(10, 10), value, f);
        box->addCallback([this](MouseEvent, bool v) { heard.push_back(v); });
        return box;
    }
};

} // namespace

TEST_F(CheckBoxTest, SizeAndPlacementOfBoxAndLabel) {
    auto box = make(format);
    const float labelWidth = Draw::measureText("Loop", 13).x;
    // Gap 8, label and the 16 px box. With a label 30 px wide the whole is 54, so it ends at x 64
    // and the box starts at 48.
    EXPECT_FLOAT_EQ(box->getWidth(), 8 + labelWidth + 16);
    EXPECT_FLOAT_EQ(box->getHeight(), 16);
    // Box side 1: the box at the right end.
    EXPECT_FLOAT_EQ(box->getBox().getRect().x2, box->getRect().x2);
    EXPECT_FLOAT_EQ(box->getBox().getRect().x1, box->getRect().x2 - 16);
    EXPECT_FLOAT_EQ(box->getBox().getRect().y1, 10);
    // The inset applies on both sides: 16 - 2 * 2 = 12.
    EXPECT_FLOAT_EQ(box->getBox().getImageScreenRect().getWidth(), 12) << "the image is inset 2 px";

    auto left = make(CheckBox::Format(format).setBoxSide(0));
    EXPECT_FLOAT_EQ(left->getBox().getRect().x1, 10);

    const CheckBox::Format defaults;
    EXPECT_EQ(defaults.boxPressedBackground, ColorA(colGreyLight, 1)) << "not the button family's blue";
    EXPECT_EQ(defaults.gap, 8);
    EXPECT_EQ(defaults.boxSide, 1);
}

TEST_F(CheckBoxTest, BoxAndLabelClicksFlipTheValueAndTellTheCallbacks) {
    auto box = make(format);
    const Rectf b = box->getBox().getRect();
    // 4 px in from the box's corner, well inside its 16 px; the cast drops the fraction that the
    // label width may bring.
    auto onBox = pressAt(int(b.x1 + 4), int(b.y1 + 4));
    box->mouseDown(onBox);
    EXPECT_TRUE(value);
    EXPECT_TRUE(onBox.isHandled());
    release(*box, int(b.x1 + 4), int(b.y1 + 4));

    auto onLabel = pressAt(12, 14);
    box->mouseDown(onLabel);
    EXPECT_FALSE(value);
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));

    // A right click flips through the label, not through the box, which still reports.
    auto rightOnLabel = rightPressAt(12, 14);
    box->mouseDown(rightOnLabel);
    EXPECT_TRUE(value);
    auto rightOnBox = rightPressAt(int(b.x1 + 4), int(b.y1 + 4));
    box->mouseDown(rightOnBox);
    EXPECT_TRUE(value);
    // The last two entries are both true: the label press flipped false to true, while the press
    // on the box reported the unchanged value.
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true, true}));
}

TEST_F(CheckBoxTest, HandledPressesFlipNothing) {
    auto box = make(format);
    const Rectf b = box->getBox().getRect();
    auto onLabel = handled(pressAt(12, 14));
    // Label and box handle presses separately, so each has to refuse a handled one for itself.
    box->mouseDown(onLabel);
    auto onBox = handled(pressAt(int(b.x1 + 4), int(b.y1 + 4)));
    box->mouseDown(onBox);
    EXPECT_FALSE(value) << "a press another component took is not the check box's";
    EXPECT_TRUE(heard.empty());
}

TEST_F(CheckBoxTest, DisabledIgnoresClicksButTheBoxStillHovers) {
    auto box = make(format);
    box->setEnabled(false);
    const Rectf b = box->getBox().getRect();
    press(*box, 12, 14);
    press(*box, int(b.x1 + 4), int(b.y1 + 4));
    EXPECT_FALSE(value);
    EXPECT_TRUE(heard.empty());
    moveTo(*box, int(b.x1 + 4), int(b.y1 + 4));
    EXPECT_EQ(box->getBox().getCurrentBackground(), ColorA(colGreyBlue, 1));
}

TEST_F(CheckBoxTest, TooltipOverTheWholeAndRedrawOnValueChangesFromCode) {
    auto box = make(format);
    moveTo(*box, 12, 14);
    EXPECT_EQ(Cursor::getTooltipText(), "Repeat");
    // Clears the request caused by the hover. The next update() finds the value unchanged and asks
    // for nothing; after the direct assignment it notices the difference and requests a redraw.
    box->newRender();
    box->update();
    EXPECT_FALSE(box->newRender());
    value = true;
    box->update();
    EXPECT_TRUE(box->newRender());
}

TEST_F(CheckBoxTest, DrawsTheLabelLeftOfTheBox) {
    Screen screen(120, 40);
    auto box = make(format);
    auto frame = screen.frame([&] { box->draw(); Draw::flush(); });
    // Box background at the right end; some label pixels at the left.
    EXPECT_TRUE(pixelNear(frame, int(box->getRect().x2) - 1, 11, toRgba(ColorA(colGrey16, 1)), 2));
    bool text = false;
    for (int x = 10; x < 30; ++x)
        for (int y = 12; y < 26; ++y)
            text = text || pixelAt(frame, x, y).r > 128;
    EXPECT_TRUE(text);
}
