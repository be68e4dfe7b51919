#include "core/GlobalTextures.h"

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

} // namespace gm
