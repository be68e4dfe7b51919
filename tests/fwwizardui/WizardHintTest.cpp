// The hint line under the tiles: the hover texts the tiles hand it, its cross-fades, and where
// its lines are drawn.
#include <gtest/gtest.h>

#include <algorithm>

#include "WizardUiSupport.h"
#include "core/Draw.h"
#include "firmware/ExternalTooltip.h"

using namespace gm;
using lwtest::Rgba;

namespace {

class WizardHintTest : public lwtest::WizardUiTest {};

// Updates until the fades have settled.
void settle(ExternalTooltip& hint)
{
    for (int i = 0; i < 20; ++i)
        hint.update();
}

} // namespace

TEST_F(WizardHintTest, TilesHandTheirTextsToTheHintLine)
{
    struct Case {
        int state;
        const UpdateFwContent::WidgetList& (UpdateFwContent::*menu)() const;
        std::string label;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, &UpdateFwContent::getFamilyMenu, "PDF manual", "For detailed update instructions\n download PDF manual."},
        {0, &UpdateFwContent::getFamilyMenu, "ZO Remote",
         "Choose this option to update your Glimra\nZO remote or ZO remote Pro controller."},
        {0, &UpdateFwContent::getFamilyMenu, "ZO Device", "Choose this option to update your Glimra\nZO or ZO2 devices."},
        {0, &UpdateFwContent::getFamilyMenu, "KPOI Device",
         "Choose this option to update your Glimra\nKiro Poi or Kiro Wand."},
        {1, &UpdateFwContent::getRemoteMenu, "ZO Remote", "Select to update:\nClassic ZO remote controller."},
        {1, &UpdateFwContent::getRemoteMenu, "ZO Remote Pro", "Select to update:\nZO remote Pro controller."},
        {2, &UpdateFwContent::getKpoiMenu, "1. ZO Chip KPOI4",
         "Select to update:\nThe ZO chip of the Kiro Poi 4 / Wand (step 1)."},
        {2, &UpdateFwContent::getKpoiMenu, "1. ZO Chip KPOI5", "Select to update:\nThe ZO chip of the Kiro Poi 5 (step 1)."},
        {2, &UpdateFwContent::getKpoiMenu, "2. KPOI Chip",
         "Select to update:\nThe KPOI chip of the Kiro Poi / Wand (step 2)."},
        {3, &UpdateFwContent::getZoMenu, "ZO Device",
         "Select to update:\nZO Poi, ZO Staff, ZO Hoop, ZO Club,\nZO Buugeng, ZO Wand and the ZO chip"},
        {3, &UpdateFwContent::getZoMenu, "ZO2 Device",
         "Select to update:\nKiro Hoop, ZO2 LED Club, ZO2 LED Buugeng,\nZO2 Cyr Wheel, ZO2 chip"},
        {3, &UpdateFwContent::getZoMenu, "ZO Light", "Select to update:\nZO Light"},
    };
    Developer::enableZoLightUpdate = true;
    open();
    const std::string& hint = page().getHintLine()->text;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        w.manager->state = c.state;
        dialogFrame();
        std::shared_ptr<Button> button;
        for (const auto& widget : (page().*c.menu)())
            if (auto b = std::dynamic_pointer_cast<Button>(widget); b && b->getLabel().getText() == c.label)
                button = b;
        ASSERT_TRUE(button);
        draw();
        move(centre(button->getRect()).x, centre(button->getRect()).y);
        EXPECT_EQ(hint, c.text);
        // Leaving the tile for the empty page clears it.
        move(dialog->getRect().x1 + 5.0f, dialog->getRect().y1 + 100.0f);
        EXPECT_EQ(hint, "");
    }
    // A tile hidden while hovered clears its text too: the hint must not outlive its menu.
    w.manager->state = 0;
    dialogFrame();
    const auto tile = std::dynamic_pointer_cast<Button>(page().getFamilyMenu().back());
    move(centre(tile->getRect()).x, centre(tile->getRect()).y);
    ASSERT_FALSE(hint.empty());
    w.manager->state = 2;
    dialogFrame();
    EXPECT_EQ(hint, "");
}

TEST_F(WizardHintTest, TextsCrossFadeSixUpdatesEachWay)
{
    Rectf area(0, 0, 800, 500);
    ExternalTooltip hint(area, area);
    // Nothing shown: the first update takes the text, then it fades in.
    hint.text = "first";
    hint.update();
    EXPECT_EQ(hint.getShownText(), "first");
    EXPECT_EQ(hint.getAlpha(), 0.0f);
    for (int i = 1; i <= 6; ++i) {
        hint.update();
        EXPECT_EQ(hint.isFadingIn(), i < 6) << i;
    }
    EXPECT_EQ(hint.getAlpha(), 1.0f);

    // The next text: the shown one fades out over six updates, then the new one fades in.
    hint.text = "second";
    for (int i = 1; i <= 6; ++i) {
        hint.update();
        EXPECT_EQ(hint.getShownText(), i < 6 ? "first" : "second") << i;
        EXPECT_LT(hint.getAlpha(), 1.0f);
    }
    EXPECT_EQ(hint.getAlpha(), 0.0f);
    EXPECT_TRUE(hint.isFadingIn());
    for (int i = 0; i < 6; ++i)
        hint.update();
    EXPECT_FALSE(hint.isFadingIn());
    EXPECT_EQ(hint.getAlpha(), 1.0f);

    // Leaving every tile fades the text out and leaves the line empty.
    hint.text = "";
    settle(hint);
    EXPECT_EQ(hint.getShownText(), "");
    EXPECT_EQ(hint.getAlpha(), 0.0f);
}

TEST_F(WizardHintTest, TextArrivingDuringAFadeInWaitsForIt)
{
    Rectf area(0, 0, 800, 500);
    ExternalTooltip hint(area, area);
    hint.text = "first";
    hint.update();
    hint.update();
    hint.update();
    ASSERT_TRUE(hint.isFadingIn());
    hint.text = "second";
    // The fade-in goes on to full opacity before anything fades out.
    float before = hint.getAlpha();
    while (hint.isFadingIn()) {
        hint.update();
        EXPECT_GE(hint.getAlpha(), before);
        EXPECT_EQ(hint.getShownText(), "first");
        before = hint.getAlpha();
    }
    EXPECT_EQ(hint.getAlpha(), 1.0f);
    hint.update();
    EXPECT_EQ(hint.getShownText(), "first");
    EXPECT_LT(hint.getAlpha(), 1.0f);
    settle(hint);
    EXPECT_EQ(hint.getShownText(), "second");
    EXPECT_EQ(hint.getAlpha(), 1.0f);
}

TEST_F(WizardHintTest, LinesDrawnCentredFrom370PxBelowThePageTop)
{
    open();
    const auto tile = std::dynamic_pointer_cast<Button>(page().getFamilyMenu()[1]); // "ZO Remote"
    ASSERT_EQ(tile->getLabel().getText(), "ZO Remote");
    draw();
    move(centre(tile->getRect()).x, centre(tile->getRect()).y);
    for (int i = 0; i < 10; ++i)
        dialogFrame();
    ASSERT_EQ(page().getHintLine()->getShownText(),
              "Choose this option to update your Glimra\nZO remote or ZO remote Pro controller.");
    ASSERT_EQ(page().getHintLine()->getAlpha(), 1.0f);
    const auto frame = draw();

    // The hint's grey, (0.442, 0.442, 0.458), in the glyphs' cores.
    const Rgba grey{113, 113, 117, 255};
    const Rectf d = dialog->getRect();
    struct Band {
        int count = 0, left = 100000, right = -1;
    };
    auto band = [&](float top, float bottom) {
        Band b;
        for (int y = int(top); y < int(bottom); ++y)
            for (int x = int(d.x1); x < int(d.x2); ++x) {
                const Rgba p = lwtest::pixelAt(frame, x, y);
                if (std::abs(p.r - grey.r) <= 3 && std::abs(p.g - grey.g) <= 3 && std::abs(p.b - grey.b) <= 3) {
                    ++b.count;
                    b.left = std::min(b.left, x);
                    b.right = std::max(b.right, x);
                }
            }
        return b;
    };
    // Each line sits on its baseline: 370 and 390 below the top.
    const Band first = band(d.y1 + 358, d.y1 + 374), second = band(d.y1 + 378, d.y1 + 394);
    EXPECT_GT(first.count, 50);
    EXPECT_GT(second.count, 50);
    EXPECT_EQ(band(d.y1 + 330, d.y1 + 356).count, 0);
    EXPECT_EQ(band(d.y1 + 396, d.y1 + 430).count, 0);
    const float middle = (d.x1 + d.x2) / 2.0f;
    EXPECT_NEAR((first.left + first.right) / 2.0f, middle, 3.0f);
    EXPECT_NEAR((second.left + second.right) / 2.0f, middle, 3.0f);
    // Each band holds its whole line (up to the glyphs' side bearings and faint edges).
    EXPECT_NEAR(first.right - first.left + 1, Draw::measureText("Choose this option to update your Glimra", 13.0f).x, 8.0f);
    EXPECT_NEAR(second.right - second.left + 1, Draw::measureText("ZO remote or ZO remote Pro controller.", 13.0f).x,
                8.0f);
}
