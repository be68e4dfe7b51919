/*
 * Builds the slave pane's rows and buttons in init(), refreshes them in update() and paints them
 * over the text lines in draw(). Temperature, battery and signal are read only while drawing, so a
 * new value shows with the next redraw; ServiceDialog hands the device list a callback that asks
 * for one.
 */
#include "service/ServiceDetailSlave.h"

#include <cmath>

#include "comm/SlaveDevice.h"

namespace gm {

std::string ServiceDetailSlave::batteryText(float level)
{
    // Rounds down: 0.999f gives about 99.9 and prints 99, so 100 needs a level of 1.
    return "Battery: " + std::to_string(int(std::floor(double(level) * 100.0 + 1e-9))) + " %";
}

void ServiceDetailSlave::release()
{
    ServiceDetailContent::release();
    unpairButton.reset();
    switchOffButton.reset();
}

void ServiceDetailSlave::init()
{
    release();
    if (beginInit()) {
        // The button callbacks keep their own copy of the handle, so a click goes to the device
        // the pane was built for, whatever the member holds by then.
        DeviceHandleRef target = handle;
        unpairButton = std::make_shared<Button>(*layoutRect, *parentRect, [target] { target->removeFromGroup(); },
                                                glm::vec2(7.0f, 32.0f),
                                                makeButtonFormat(UiComponent::alignLeft, "Unpair"));
        addChild(unpairButton);
        addFirmwareInfo({7.0f, 92.0f});
        addMemoryInfo({7.0f, 122.0f});
        addEraseChipButton({7.0f, 2.0f});
        switchOffButton = std::make_shared<Button>(*layoutRect, *parentRect, [target] { target->switchOff(); },
                                                   glm::vec2(7.0f, 32.0f),
                                                   makeButtonFormat(UiComponent::alignRight, "Switch Off"));
        addChild(switchOffButton);
        addConfigButton({7.0f, 62.0f});
        addPingButton({7.0f, 92.0f});
    }
    finishInit();
}

void ServiceDetailSlave::update()
{
    if (!visible)
        return;
    updateFirmwareInfo();
    updateMemoryInfo();
    for (const auto& child : children)
        child->update();
    if (!handle)
        return;
    const std::string name = handle->getName();
    *title = name;
    // Runs every frame, so a redraw is requested only when the name differs from the last one
    // seen.
    if (name != lastName) {
        lastName = name;
        requestRedraw();
    }
}

void ServiceDetailSlave::draw()
{
    if (!visible)
        return;
    fillBackground();
    if (handle) {
        text("Device: " + handle->getUserString(), {0.0f, 60.0f});
        text("Temperature: " + handle->getTemperatureText(), {0.0f, 180.0f});
        text(batteryText(handle->getBatteryLevel()), {0.0f, 210.0f});
        // Without a slave device behind the handle the signal line is left out.
        if (std::shared_ptr<SlaveDevice> slave = handle->getSlaveDevice())
            text(slave->getSignalText(), {0.0f, 240.0f});
    }
    for (const auto& child : children)
        child->draw();
}

} // namespace gm
