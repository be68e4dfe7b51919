#pragma once
// The detail pane of a ZO2 device on USB: its user string, firmware line and used memory, with
// Erase Chip, Device Config and Ping. Repaints once the device's factory settings arrive.
#include "service/ServiceDetailContent.h"

namespace gm {

class ServiceDetailZo2 : public ServiceDetailContent {
public:
    using ServiceDetailContent::ServiceDetailContent;

    void init() override;
    void update() override;
    void draw() override;

private:
    int lastBufferSize = 136;
};

} // namespace gm
