// What the panels draw and show: the two-colour header and the rainbow strip read back from the
// frame, and the flash panel's frequency text.
#include "OptionsGuiSupport.h"

#include "effects/ZoGradientElement.h"
#include "effects/ZoRainbowElement.h"
#include "options/ZoFlashOptions.h"
#include "options/ZoGradientOptions.h"
#include "options/ZoRainbowOptions.h"
#include "preview/Preview.h"
#include "support/PixelChecks.h"
#include "widgets/CheckBox.h"
#include "widgets/ColorEdit.h"
#include "widgets/TextArrayColor.h"

using namespace gm;
using namespace optionstest;

namespace {

TEST(FlashFrequencyText, HertzToOneDecimalWithoutTrailingZeros) {
    const std::pair<double, const char*> cases[] = {
        {50, "20 Hz"}, {30, "33.3 Hz"}, {33, "30.3 Hz"}, {10, "100 Hz"}, {5000, "0.2 Hz"}, {250, "4 Hz"},
    };
    for (const auto& c : cases) EXPECT_EQ(ZoFlashOptions::frequencyTextFor(c.first), c.second) << c.first;
}

class PanelDrawingTest : public OptionsGuiTest {};

// Dominant channel of a pixel: 0 red, 1 green, 2 blue.
int dominant(const lwtest::Rgba& p) {
    if (p.r >= p.g && p.r >= p.b) return 0;
    return p.g >= p.b ? 1 : 2;
}

TEST_F(PanelDrawingTest, TheGradientHeaderAndTheRainbowStripAreDrawn) {
    TrackRef lane = addGroup(136, "A")->getFirstTrack();
    AbstractElementRef gradient =
        put(lane, std::make_shared<ZoGradientElement>(Color(1, 0, 0), Color(0, 0, 1)), 0, 1000);
    AbstractElementRef rainbow = put(lane, std::make_shared<ZoRainbowElement>(Color(1, 0, 0), 1000), 1000, 2000);
    frame();
    select(gradient);
    frames(2);
    platform::Surface8u shot = frame();
    const TwoColorHeader& header = panel<ZoGradientOptions>(gradientElement)->getHeader();
    const glm::vec2 a = header.centres[0], b = header.centres[1];
    EXPECT_TRUE(lwtest::pixelNear(shot, int(a.x), int(a.y), {255, 0, 0, 255}, 3)) << "start colour's circle";
    EXPECT_TRUE(lwtest::pixelNear(shot, int(b.x), int(b.y), {0, 0, 255, 255}, 3)) << "end colour's circle";
    const lwtest::Rgba barLeft = lwtest::pixelAt(shot, int(header.bar.x1 + 8), int(header.bar.y1 + 5));
    const lwtest::Rgba barRight = lwtest::pixelAt(shot, int(header.bar.x2 - 25), int(header.bar.y1 + 5));
    EXPECT_GT(barLeft.r, barLeft.b) << "the ramp starts red";
    EXPECT_GT(barRight.b, barRight.r) << "and ends blue";

    select(rainbow);
    frames(2);
    shot = frame();
    const Rectf strip = panel<ZoRainbowOptions>(rainbowElement)->getHeader().strip;
    const int y = int((strip.y1 + strip.y2) / 2.0f);
    EXPECT_EQ(dominant(lwtest::pixelAt(shot, int(strip.x1 + 2), y)), 0) << "the hues start at the colour's, red";
    EXPECT_EQ(dominant(lwtest::pixelAt(shot, int(strip.x1 + strip.getWidth() / 3.0f), y)), 1) << "a third on: green";
    EXPECT_EQ(dominant(lwtest::pixelAt(shot, int(strip.x1 + strip.getWidth() * 2.0f / 3.0f), y)), 2) << "then blue";
}

// The gradient panel is taller than the options window at the default window size: the wheel
// over the window scrolls its colour fields into view, where a click edits them.
TEST_F(PanelDrawingTest, TheGradientPanelsColourFieldsCanBeScrolledIntoView) {
    TrackRef lane = addGroup(136, "A")->getFirstTrack();
    AbstractElementRef gradient =
        put(lane, std::make_shared<ZoGradientElement>(Color(1, 0, 0), Color(0, 0, 1)), 0, 1000);
    frame();
    select(gradient);
    frames(2);
    auto panelOf = panel<ZoGradientOptions>(gradientElement);
    ColorEdit& edit = *panelOf->getCurrentColorEdit();
    const Rectf view = options()->getViewRect();
    ASSERT_GT(edit.getBlueField().getBoxScreenRect().y2, view.y2) << "below the window at first";
    scrollIntoView([&] { return edit.getBlueField().getBoxScreenRect(); });
    for (TextArrayColor* field : {&edit.getRedField(), &edit.getGreenField(), &edit.getBlueField()}) {
        const Rectf box = field->getBoxScreenRect();
        EXPECT_GE(box.y1, view.y1);
        EXPECT_LE(box.y2, view.y2);
    }
    // Typed into, the red field makes the start colour darker.
    typeInto(edit.getRedField(), "100");
    frames(2);
    EXPECT_NEAR(std::static_pointer_cast<ZoGradientElement>(gradient)->getColorStart().r, 100.0f / 255.0f, 0.01f);
}

// At the default window size and at the smallest size the layout takes (smaller windows show its
// top-left part), the preview's "Flip:" label is drawn whole inside the preview window, and the
// gradient panel's colour fields scroll into the options window within the window's height.
TEST_F(PanelDrawingTest, TheFlipLabelAndTheGradientFieldsShowAtTheDefaultAndTheSmallestLayout) {
    TrackRef lane = addGroup(10, "Buugeng")->getFirstTrack();
    AbstractElementRef gradient =
        put(lane, std::make_shared<ZoGradientElement>(Color(1, 0, 0), Color(0, 0, 1)), 0, 1000);
    frame();
    select(gradient);
    for (const glm::ivec2 size : {glm::ivec2(1280, 800), glm::ivec2(800, 600)}) {
        SCOPED_TRACE(size.x);
        window->size = size;
        gui->resize();
        frames(3);
        const platform::Surface8u shot = frame();
        const CheckBox& flip = *gui->getPreview()->getFlipBuugengBox();
        ASSERT_FALSE(flip.isHidden());
        const Rectf box = flip.getRect(), preview = gui->getPreviewRect();
        EXPECT_TRUE(box.x1 >= preview.x1 && box.x2 <= preview.x2 && box.y1 >= preview.y1 && box.y2 <= preview.y2)
            << "the box and its label lie inside the preview window";
        // The label's white text left of the 16-point box.
        int lit = 0;
        for (int y = int(box.y1); y < int(box.y2); ++y)
            for (int x = int(box.x1); x < int(box.x2) - 16; ++x) lit += lwtest::pixelAt(shot, x, y).g > 150 ? 1 : 0;
        EXPECT_GT(lit, 20) << "the label is drawn";

        ColorEdit& edit = *panel<ZoGradientOptions>(gradientElement)->getCurrentColorEdit();
        scrollIntoView([&] { return edit.getBlueField().getBoxScreenRect(); });
        const Rectf view = options()->getViewRect();
        EXPECT_LE(view.y2, float(size.y)) << "the options window ends inside the window";
        for (TextArrayColor* field : {&edit.getRedField(), &edit.getGreenField(), &edit.getBlueField()}) {
            const Rectf r = field->getBoxScreenRect();
            EXPECT_TRUE(r.y1 >= view.y1 && r.y2 <= view.y2) << "the colour fields are in view";
        }
    }
}

} // namespace
