#pragma once
// The detail pane of a radio slave: its user string, firmware line, used memory, temperature,
// battery and signal, with Unpair, Erase Chip, Switch Off, Device Config and Ping. The title
// follows the slave's name every frame, so a rename shows at once.
#include <string>

#include "service/ServiceDetailContent.h"

namespace gm {

class ServiceDetailSlave : public ServiceDetailContent {
public:
    using ServiceDetailContent::ServiceDetailContent;

    void init() override;
    void release() override;
    void update() override;
    void draw() override;

    // "Battery: " and the level in whole percent, the fraction cut off.
    static std::string batteryText(float level);

    const std::shared_ptr<Button>& getUnpairButton() const { return unpairButton; }
    const std::shared_ptr<Button>& getSwitchOffButton() const { return switchOffButton; }

private:
    std::string lastName;
    std::shared_ptr<Button> unpairButton;
    std::shared_ptr<Button> switchOffButton;
};

} // namespace gm
