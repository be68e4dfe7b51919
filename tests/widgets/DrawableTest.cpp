/*
 * Draws small faces (textures, a tick, a plus, a submenu triangle, a colour dot and text) into an
 * off-screen frame and compares single pixels with the colour each state should give. The enabled
 * and hovered flags and the target rect are passed with each draw call, so one face can be drawn
 * in several states within a test. Text is checked through its label's position and colour after a
 * draw instead of through pixels. The last test covers the picture cache, which is shared by the
 * whole process and may already hold entries when it starts.
 */
#include <memory>
#include <vector>

#include "WidgetTestSupport.h"
#include "core/Draw.h"
#include "platform/GlTexture.h"
#include "ui/PictureCache.h"
#include "widgets/CheckboxIcon.h"
#include "widgets/ColorIndicator.h"
#include "widgets/PlusIcon.h"
#include "widgets/SubmenuIndicator.h"
#include "widgets/TextDrawable.h"
#include "widgets/TextureIcon.h"

using namespace gm;
using namespace lwtest;

namespace {

class DrawableTest : public WidgetTest {
protected:
    // An opaque white picture, so that the drawn colour is the tint.
    TextureRef whiteTexture() {
        platform::Surface8u s(4, 4, true);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                uint8_t* p = s.pixel(x, y);
                p[0] = p[1] = p[2] = p[3] = 255;
            }
        return platform::Texture2d::create(s);
    }
    // Each rect whose pixels are read back fits in 80 x 60; the furthest reach x = 60 and y = 50.
    Screen screen{80, 60};
    // What a pixel holds where a face painted nothing.
    const Rgba black{0, 0, 0, 255};
};

// The brightest pixel of a rect: where an icon with transparent parts left its colour.
Rgba brightest(const platform::Surface8u& s, int x1, int y1, int x2, int y2) {
    // Starting from a sum of 0 with a strict comparison, the first of equally bright pixels wins,
    // and an empty or wholly black rect gives transparent black. Alpha takes no part in the
    // comparison.
    Rgba best{0, 0, 0, 0};
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x) {
            const Rgba p = pixelAt(s, x, y);
            if (p.r + p.g + p.b > best.r + best.g + best.b) best = p;
        }
    return best;
}

} // namespace

TEST_F(DrawableTest, SizesOfTheSixFaces) {
    TextDrawable text("Ctrl+S", 0, colWhite);
    struct Case {
        DrawableBase* face;
        float width;
    };
    TextureIcon texture(whiteTexture(), colWhite);
    CheckboxIcon checkbox;
    PlusIcon plus;
    SubmenuIndicator indicator(1);
    ColorIndicator dot(colRed);
    // The text face is as wide as its label plus 6 on either side, so its expected width is
    // computed from the label and not fixed.
    const Case cases[] = {{&texture, 24},  {&checkbox, 24}, {&plus, 24},
                          {&indicator, 24}, {&dot, 20},      {&text, 6 + text.getLabel().getWidth() + 6}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.face->getSize().x, c.width);
        EXPECT_EQ(c.face->getSize().y, 0.0f);
    }
    DrawableBase base;
    EXPECT_EQ(base.getSize(), glm::vec2(0, 0));
    EXPECT_EQ(base.getColor(), colWhite);
    EXPECT_EQ(base.getHoverColor(), colWhite);
    EXPECT_EQ(base.getDisabledColor(), Color(0.3f, 0.3f, 0.3f));
}

TEST_F(DrawableTest, TextureIconFillsTheSquareAtTheBottomRightAndTintsByState) {
    // Three pure colours, one per state, so that a single pixel tells which of them was used.
    TextureIcon icon(whiteTexture(), Color(1, 0, 0));
    icon.setHoverColor(Color(0, 1, 0));
    icon.setDisabledColor(Color(0, 0, 1));
    // A 40 x 20 rect: the 20 x 20 square at its right end.
    auto frame = screen.frame([&] { icon.draw(true, false, Rectf(10, 10, 50, 30)); Draw::flush(); });
    // The square covers x 30 to 50, so (40, 20) is its middle and (20, 20) lies in the part left
    // unpainted.
    EXPECT_TRUE(pixelNear(frame, 40, 20, {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(frame, 20, 20, black));
    // A 20 x 40 rect: the square at its bottom.
    frame = screen.frame([&] { icon.draw(true, true, Rectf(10, 10, 30, 50)); Draw::flush(); });
    // Here the square covers y 30 to 50: (20, 40) is its middle and (20, 20) is above it.
    EXPECT_TRUE(pixelNear(frame, 20, 40, {0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(frame, 20, 20, black));
    // Disabled wins over hovered.
    frame = screen.frame([&] { icon.draw(false, true, Rectf(10, 10, 30, 30)); Draw::flush(); });
    EXPECT_TRUE(pixelNear(frame, 20, 20, {0, 0, 255, 255}));
}

TEST_F(DrawableTest, FacesThatIgnoreHover) {
    PlusIcon plus;
    ColorIndicator dot(Color(1, 0, 0));
    CheckboxIcon tick;
    for (bool enabled : {true, false})
        for (bool hovered : {true, false}) {
            auto frame = screen.frame([&] {
                plus.draw(enabled, hovered, Rectf(0, 0, 20, 20));
                dot.draw(enabled, hovered, Rectf(20, 0, 40, 20));
                tick.draw(enabled, hovered, Rectf(40, 0, 60, 20));
                // The flush belongs inside the frame callback, so that what was queued is painted
                // before the pixels are read.
                Draw::flush();
            });
            // The plus is centred on (10, 10). A point 4 above the centre meets only the vertical
            // bar, and one 4 to the left only the horizontal bar.
            EXPECT_TRUE(pixelNear(frame, 10, 6, {255, 255, 255, 255}, 3)) << "plus, vertical bar";
            EXPECT_TRUE(pixelNear(frame, 6, 10, {255, 255, 255, 255}, 3)) << "plus, horizontal bar";
            EXPECT_TRUE(pixelNear(frame, 30, 10, {255, 0, 0, 255}, 3)) << "dot";
            // The tick: white while enabled, grey while not; nothing outside its 14 x 14 square.
            const Rgba top = brightest(frame, 43, 3, 57, 17);
            // The grey is 0.3 of full brightness: 0.3 x 255 = 76.5, rounded to 77.
            const int want = enabled ? 255 : 77;
            EXPECT_NEAR(top.r, want, 3);
            EXPECT_TRUE(pixelNear(frame, 41, 1, black));
        }
}

TEST_F(DrawableTest, TextDrawablePlacesItsTextByAlignCode) {
    for (int align : {0, 1, 2}) {
        TextDrawable text("Ctrl+O", align, colWhite);
        text.setMargins(36, 24);
        // Drawing is what places the label, so its position is read only afterwards. The rect is
        // wider than the screen, which does not matter because no pixel is checked.
        screen.frame([&] { text.draw(true, false, Rectf(0, 0, 200, 24)); Draw::flush(); });
        const float w = text.getLabel().getWidth();
        // Indexed by the align code: 0 is right-aligned and uses the second margin, 1 is
        // left-aligned and uses the first, 2 is centred and ignores both. A label 40 wide would
        // start at 136, 36 and 80.
        const float want[] = {200 - w - 24, 36, (200 - w) / 2};
        EXPECT_FLOAT_EQ(text.getLabel().getPosition().x, want[align]) << align;
        EXPECT_FLOAT_EQ(text.getLabel().getPosition().y, 16);
    }
    TextDrawable text("X", 1, Color(1, 0, 0));
    text.setDisabledColor(Color(0, 0, 1));
    screen.frame([&] { text.draw(false, true, Rectf(0, 0, 50, 20)); });
    EXPECT_EQ(text.getLabel().getColor(), ColorA(0, 0, 1, 1)) << "disabled wins over hovered";
    screen.frame([&] { text.draw(true, true, Rectf(0, 0, 50, 20)); });
    // No hover colour was set, so hovering gives the default white in place of the red passed to
    // the constructor.
    EXPECT_EQ(text.getLabel().getColor(), ColorA(1, 1, 1, 1));
}

TEST_F(DrawableTest, SubmenuIndicatorPointsDownOnlyForDirectionOne) {
    // (18, 23) lies inside a right-pointing triangle centred at (20.5, 20.5), outside a downward one.
    for (int direction : {0, 1, 2}) {
        SubmenuIndicator indicator(direction);
        auto frame = screen.frame([&] { indicator.draw(true, true, Rectf(0, 0, 41, 41)); Draw::flush(); });
        // Codes 0 and 2 both point right.
        const bool right = direction != 1;
        EXPECT_EQ(pixelAt(frame, 18, 23).r > 128, right) << direction;
        EXPECT_TRUE(pixelNear(frame, 20, 22, {255, 255, 255, 255}, 3)) << "hovered and enabled is white";
    }
    SubmenuIndicator idle(0);
    auto frame = screen.frame([&] { idle.draw(true, false, Rectf(0, 0, 41, 41)); Draw::flush(); });
    EXPECT_TRUE(pixelNear(frame, 20, 20, toRgba(ColorA(colGreyLight, 1)), 3));
}

TEST_F(DrawableTest, AssetPicturesAreDecodedOncePerContext) {
    const size_t before = PictureCache::size();
    const TextureRef a = PictureCache::get("bCheckedOn.png");
    const TextureRef b = PictureCache::get("bCheckedOn.png");
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    // An earlier test may have loaded this picture already, so the count grows by one or not at
    // all.
    EXPECT_LE(PictureCache::size(), before + 1);
    TextureIcon first("bCheckedOff.png", colWhite), second("bCheckedOff.png", colWhite);
    EXPECT_EQ(first.getTexture(), second.getTexture());
    EXPECT_FALSE(PictureCache::get("noSuchPicture.png")) << "a missing picture gives an empty texture";
}
