#pragma once
// The icon textures every panel may draw, loaded once at start-up after the OpenGL context exists.
#include "core/TextureRef.h"

namespace gm {

using IconTextureRef = TextureRef;

extern IconTextureRef alertIcon;            // "alert.png"
extern IconTextureRef lockIcon;             // "iconLockOutlined.png"
extern IconTextureRef keepOriginalSizeIcon; // "iconKeepOriginalSizeOutlined.png"
extern IconTextureRef fpsIcon;              // "iconFpsOutlined.png"
extern IconTextureRef handleUsbIcon;        // "handleUsb.png"
extern IconTextureRef handleRemoteIcon;     // "handleRemote.png"
extern IconTextureRef handleWaitingIcon;    // "handleWaiting.png"
extern IconTextureRef handleWarningIcon;    // "handleWarning.png"
extern IconTextureRef handleNotInRangeIcon; // "handleNotInRange.png"
extern IconTextureRef filterUsbIcon;        // "filterUsb.png"
extern IconTextureRef filterRemoteIcon;     // "filterRemote.png"
extern IconTextureRef serviceBatteryIcon;   // "serviceBattery.png"
extern IconTextureRef signalIcon;           // "iconSignal.png"

// Reads GL_MAX_TEXTURE_SIZE into maxTextureSize, then loads the thirteen icons in the order above
// from the asset folder. Needs the OpenGL context; a missing or unreadable picture throws.
void loadGlobalTextures();
// Drops the icons while the context still exists (shut-down, tests).
void releaseGlobalTextures();

} // namespace gm
