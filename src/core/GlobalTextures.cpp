/*
 * Fills and empties the shared icon globals by walking one table that pairs each global with its
 * file name. Loading first asks the driver for its texture limit, then reads, uploads and stores
 * one picture after another. The globals stay empty until that has run, so drawing code must not
 * use them earlier.
 */
#include "core/GlobalTextures.h"

#include "core/Globals.h"
#include "platform/Files.h"
#include "platform/GlTexture.h"
#include "platform/ImageIo.h"

namespace gm {

IconTextureRef alertIcon;
IconTextureRef lockIcon;
IconTextureRef keepOriginalSizeIcon;
IconTextureRef fpsIcon;
IconTextureRef handleUsbIcon;
IconTextureRef handleRemoteIcon;
IconTextureRef handleWaitingIcon;
IconTextureRef handleWarningIcon;
IconTextureRef handleNotInRangeIcon;
IconTextureRef filterUsbIcon;
IconTextureRef filterRemoteIcon;
IconTextureRef serviceBatteryIcon;
IconTextureRef signalIcon;

namespace {

// Holds the address of a global rather than a copy of it, so that the loops below change the very
// variable the panels read. A new icon needs a row in the table as well as its global.
struct Icon {
    IconTextureRef* texture;
    const char* file;
};

// Every icon once, so that loading and releasing cannot drift apart.
const Icon icons[] = {
    {&alertIcon, "alert.png"},
    {&lockIcon, "iconLockOutlined.png"},
    {&keepOriginalSizeIcon, "iconKeepOriginalSizeOutlined.png"},
    {&fpsIcon, "iconFpsOutlined.png"},
    {&handleUsbIcon, "handleUsb.png"},
    {&handleRemoteIcon, "handleRemote.png"},
    {&handleWaitingIcon, "handleWaiting.png"},
    {&handleWarningIcon, "handleWarning.png"},
    {&handleNotInRangeIcon, "handleNotInRange.png"},
    {&filterUsbIcon, "filterUsb.png"},
    {&filterRemoteIcon, "filterRemote.png"},
    {&serviceBatteryIcon, "serviceBattery.png"},
    {&signalIcon, "iconSignal.png"},
};

} // namespace

void loadGlobalTextures() {
    maxTextureSize = platform::glMaxTextureSize();
    // A picture that throws ends the loop: the icons before it are already stored, and those after
    // it keep what they had.
    for (const Icon& icon : icons)
        *icon.texture = platform::Texture2d::create(platform::loadImage(platform::assetDir() / icon.file));
}

void releaseGlobalTextures() {
    for (const Icon& icon : icons)
        icon.texture->reset();
}

} // namespace gm
