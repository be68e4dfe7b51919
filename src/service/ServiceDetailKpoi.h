#pragma once
// The detail pane of a Kpoi device on USB: its pixel count, firmware line, used memory and
// status line ("Uploading FW ..." while its firmware is written), with Erase Chip and Ping.
#include "service/ServiceDetailContent.h"

namespace gm {

class ServiceDetailKpoi : public ServiceDetailContent {
public:
    using ServiceDetailContent::ServiceDetailContent;

    void init() override;
    void update() override;
    void draw() override;
};

} // namespace gm
