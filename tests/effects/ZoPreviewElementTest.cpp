// Preview textures of the effect kinds, rendered into their frame buffers and read back.
#include <gtest/gtest.h>

#include <cstdlib>

#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"
#include "model/DeviceSegment.h"
#include "platform/GlFbo.h"
#include "platform/GlTexture.h"
#include "support/GlTestContext.h"

using namespace gm;

namespace {

// Read-back is rounded by the driver while patterns truncate: allow one step, more for shaders.
void expectPixelNear(const platform::Surface8u& s, int x, int y, int r, int g, int b, int tolerance = 1) {
    // The bytes are promoted to int before the subtraction, so the difference can be negative and
    // abs() works. The int() casts in the messages print numbers instead of characters.
    const uint8_t* p = s.pixel(x, y);
    EXPECT_LE(std::abs(p[0] - r), tolerance) << "x " << x << " red " << int(p[0]);
    EXPECT_LE(std::abs(p[1] - g), tolerance) << "x " << x << " green " << int(p[1]);
    EXPECT_LE(std::abs(p[2] - b), tolerance) << "x " << x << " blue " << int(p[2]);
}

platform::Surface8u preview(AbstractElement& e) {
    // Asking for the texture is what renders the preview, so it has to come before the frame
    // buffer is read. If there is no frame buffer, the expectation fails and an empty surface is
    // returned, so no null pointer is followed.
    const TextureRef texture = e.getTexture();
    EXPECT_TRUE(texture);
    EXPECT_TRUE(e.getFbo());
    return e.getFbo() ? e.getFbo()->readPixels8u(false) : platform::Surface8u();
}

class ZoPreview : public ::testing::Test {
protected:
    // Built anew for each test and destroyed after the locals of the test body, so the elements
    // release their textures and frame buffers while the context still exists.
    lwtest::GlTestContext context;
};

} // namespace

TEST_F(ZoPreview, FlashShowsExactlyTheDutyShare) {
    ZoFlashElement flash(Color(1.0f, 0.0f, 0.0f), Color(0.0f, 0.0f, 1.0f), 50, 100);
    platform::Surface8u s = preview(flash);
    ASSERT_EQ(s.getWidth(), 100);
    ASSERT_EQ(s.getHeight(), 200);
    // The preview splits at exactly the duty: columns 0 to 49 are colour A and 50 to 99 colour B.
    // The exported pattern for duty 50 has one column more of A, so the two must not be compared
    // column by column.
    for (int x : {0, 49}) expectPixelNear(s, x, 100, 255, 0, 0);
    for (int x : {50, 99}) expectPixelNear(s, x, 100, 0, 0, 255);
    EXPECT_FALSE(flash.isRenderPending());

    // A change of look only marks the preview as pending, and the next getTexture() repaints it.
    // At duty 0 even column 0 is colour B.
    flash.setDuty(0);
    EXPECT_TRUE(flash.isRenderPending());
    s = preview(flash);
    expectPixelNear(s, 0, 0, 0, 0, 255);
}

TEST_F(ZoPreview, SolidDotsAndPulseBands) {
    ZoSolidElement solid(Color(0.0f, 1.0f, 0.5f));
    platform::Surface8u s = preview(solid);
    ASSERT_EQ(s.getWidth(), 1);
    // 0.5 * 255 = 127.5 may be read back as 127 or 128, and the default tolerance of one step
    // takes both.
    expectPixelNear(s, 0, 199, 0, 255, 128);
    // Drawing the preview commits the colour.
    solid.setTimes(0, 0);
    EXPECT_FALSE(solid.commitChanges());

    ZoDotsElement dots(Color(1.0f, 1.0f, 0.0f), 0.0);
    s = preview(dots);
    expectPixelNear(s, 0, 10, 255, 255, 0);
    expectPixelNear(s, 1, 10, 0, 0, 0);

    ZoPulseElement pulse(Color(0.0f, 0.0f, 1.0f), 30);
    s = preview(pulse);
    // The preview has the same 24 columns and bands as the exported pattern, so the spacing of a
    // period of 30 is not drawn.
    ASSERT_EQ(s.getWidth(), 24);
    for (int x = 0; x < 24; ++x) {
        if (x == 10 || x == 11) expectPixelNear(s, x, 50, 255, 255, 255);
        else if (x >= 22) expectPixelNear(s, x, 50, 0, 0, 255);
        else expectPixelNear(s, x, 50, 0, 0, 0);
    }
}

TEST_F(ZoPreview, ShaderPreviewsFollowThePattern) {
    DeviceSegment segment;
    // A default segment has no LEDs and would render an empty pattern. One is enough, since only
    // row 0 is read below.
    segment.resolution = 1;
    ZoGradientElement gradient(Color(0.0f), Color(1.0f));
    platform::Surface8u s = preview(gradient);
    ASSERT_EQ(s.getWidth(), 256);
    // The shader has to place column x at x / 255, as the pattern does, so column 255 is white and
    // column 64 has the value 64.
    for (int x : {0, 64, 128, 255}) expectPixelNear(s, x, 100, x, x, x, 2);

    ZoRainbowElement rainbow(Color(1.0f, 0.0f, 0.0f), 1000);
    s = preview(rainbow);
    ASSERT_EQ(s.getWidth(), 600);
    const platform::Surface8u pattern = rainbow.renderPattern(segment);
    // Steps of 25 also sample the ramps a quarter and three quarters of the way along, where a
    // ramp of another shape would differ. The pattern itself supplies the expected bytes, so
    // preview and export are held together.
    for (int x = 0; x < 600; x += 25) {
        const uint8_t* p = pattern.pixel(x, 0);
        expectPixelNear(s, x, 100, p[0], p[1], p[2], 4);
    }
}

TEST_F(ZoPreview, CloneSharesThePreviewOfItsUnchangedLook) {
    auto original = std::make_shared<ZoFlashElement>();
    // Rendered before cloning, so that the original has a finished preview for the copy to share.
    original->getTexture();
    ASSERT_FALSE(original->isRenderPending());
    const AbstractElementRef copy = original->clone();
    EXPECT_TRUE(copy->isRenderPending()); // a flash copy always repaints
    EXPECT_EQ(copy->getFbo(), original->getFbo());
    // The copy is still pending at this point, so this call may repaint. It must do so in the
    // shared frame buffer, which the comparisons below check by identity.
    const TextureRef texture = copy->getTexture();
    ASSERT_TRUE(texture);
    // Same look, same preview: nothing is made again.
    EXPECT_EQ(copy->getFbo(), original->getFbo());
    EXPECT_EQ(texture, original->getTexture());
    EXPECT_FALSE(copy->isRecreateFbo());
    EXPECT_EQ(texture->getWidth(), 100);
    // The size reported here has a height of 80, while the flash frame buffer read back above has
    // 200 rows. One cannot stand in for the other.
    EXPECT_EQ(copy->getTextureSize(), glm::ivec2(100, 80));
}
