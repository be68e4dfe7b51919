/*
 * Checks that loading the shared icons gives usable textures and records the GL texture size
 * limit, and that releasing them empties the alert icon's reference.
 */
#include "DrawGlTest.h"
#include "core/GlobalTextures.h"
#include "core/Globals.h"
#include "platform/GlTexture.h"

using namespace gm;

namespace {
class GlobalTextures : public lwtest::DrawGlTest {};
} // namespace

TEST_F(GlobalTextures, IconsLoadFromTheAssetFolder) {
    // Zeroed first, so a limit left by an earlier test cannot pass for one set by the load.
    maxTextureSize = 0;
    loadGlobalTextures();
    EXPECT_EQ(maxTextureSize, platform::glMaxTextureSize());
    EXPECT_GE(maxTextureSize, 1024);
    for (const IconTextureRef& icon :
         {alertIcon, lockIcon, keepOriginalSizeIcon, fpsIcon, handleUsbIcon, handleRemoteIcon, handleWaitingIcon,
          handleWarningIcon, handleNotInRangeIcon, filterUsbIcon, filterRemoteIcon, serviceBatteryIcon, signalIcon}) {
        ASSERT_TRUE(icon);
        EXPECT_GT(icon->getWidth(), 0);
        EXPECT_GT(icon->getHeight(), 0);
    }
    releaseGlobalTextures();
    EXPECT_FALSE(alertIcon);
}
