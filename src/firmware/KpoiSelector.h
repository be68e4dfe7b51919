#pragma once
// The KPOI devices connected over USB, one row each with its name and firmware version, on the
// firmware page of the KPOI chip. The picked row's device is the one the chip update takes
// (DeviceList::getKpoiDevice). The rows come from the device list at every query, so a device
// plugged in or out shows at once without any notification. Main thread only.
#include <memory>

#include "ui/ScrollableSelector.h"

namespace gm {

class DeviceList;

class KpoiSelector : public ScrollableSelector {
public:
    KpoiSelector(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, std::shared_ptr<DeviceList> deviceList,
                 Format format);

    std::vector<std::shared_ptr<SelectorItem>> getItems() override;
    size_t getItemCount() override;

    // The firmware page's list: "Device:" and "Current firmware:", centred, from the top.
    static Format pageFormat();

private:
    std::shared_ptr<DeviceList> deviceList;
};

} // namespace gm
