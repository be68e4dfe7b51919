/*
 * Lays out the pane of a ZO2 device in init() and polls it in update(), which asks for a repaint
 * when the status or the buffer size in the factory settings has changed. draw() then reads the
 * handle afresh.
 */
#include "service/ServiceDetailZo2.h"

#include "comm/Zo2Device.h"
#include "comm/UsbFactorySettings.h"

namespace gm {

void ServiceDetailZo2::init()
{
    if (beginInit()) {
        addFirmwareInfo({7.0f, 62.0f});
        addMemoryInfo({7.0f, 92.0f});
        addEraseChipButton({7.0f, 2.0f});
        addConfigButton({7.0f, 32.0f});
        addPingButton({7.0f, 62.0f});
    }
    finishInit();
}

void ServiceDetailZo2::update()
{
    if (!visible)
        return;
    if (handle && handle->takeStatusChanged())
        requestRedraw();
    followTitle();
    if (handle)
        if (std::shared_ptr<Zo2Device> zo2 = handle->getZo2Device())
            if (auto settings = zo2->getFactorySettings()) {
                const int size = settings->getBufferSize(false);
                // The remembered size starts at 136 and init() does not reset it: a first size of
                // 136 asks for no repaint, while 200 asks for one and is then remembered.
                if (size != lastBufferSize) {
                    lastBufferSize = size;
                    requestRedraw();
                }
            }
    updateFirmwareInfo();
    updateMemoryInfo();
    for (const auto& child : children)
        child->update();
}

void ServiceDetailZo2::draw()
{
    if (!visible)
        return;
    fillBackground();
    if (handle) {
        text("Device: " + handle->getUserString(), {0.0f, 30.0f});
        text(handle->getStatusLine(), {0.0f, 180.0f});
    }
    for (const auto& child : children)
        child->draw();
}

} // namespace gm
