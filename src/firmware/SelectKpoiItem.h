#pragma once
// One row of the firmware page's KPOI device list. The selection lives in the device itself, so
// the rows can be made anew at every query and a device that leaves takes its mark with it.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "ui/SelectorItem.h"

namespace gm {

class KpoiDevice;

class SelectKpoiItem : public SelectorItem {
public:
    explicit SelectKpoiItem(std::shared_ptr<KpoiDevice> device);
    virtual ~SelectKpoiItem() = default;

    // The device's name and its firmware version ("v" and the number).
    std::vector<std::string> getTexts() override;
    // Marks the device and makes it blink, so that the user sees which prop it is.
    void select() override;
    void deselect() override;
    bool isSelected() override;

    const std::shared_ptr<KpoiDevice>& getDevice() const { return device; }

private:
    std::shared_ptr<KpoiDevice> device;
};

} // namespace gm
