/*
 * Combines the shared components with two lines drawn straight from the handle. update refreshes
 * the bound strings before it updates the children.
 */
#include "service/ServiceDetailKpoi.h"

namespace gm {

void ServiceDetailKpoi::init()
{
    if (beginInit()) {
        addFirmwareInfo({7.0f, 62.0f});
        addMemoryInfo({7.0f, 92.0f});
        addEraseChipButton({7.0f, 2.0f});
        addPingButton({7.0f, 32.0f});
    }
    // Runs without a device too, so the bare pane still gets its layout; update and draw then skip
    // the handle's lines.
    finishInit();
}

void ServiceDetailKpoi::update()
{
    if (!visible)
        return;
    if (handle && handle->takeStatusChanged())
        requestRedraw();
    followTitle();
    updateFirmwareInfo();
    updateMemoryInfo();
    for (const auto& child : children)
        child->update();
}

void ServiceDetailKpoi::draw()
{
    if (!visible)
        return;
    fillBackground();
    if (handle) {
        text("No. of pixels: " + handle->getLedCountText(), {0.0f, 30.0f});
        text(handle->getStatusLine(), {0.0f, 180.0f});
    }
    for (const auto& child : children)
        child->draw();
}

} // namespace gm
