#pragma once
// The detail pane without a selected device: "No device selected" and an empty title.
#include "service/ServiceDetailContent.h"

namespace gm {

class ServiceDetailEmpty : public ServiceDetailContent {
public:
    using ServiceDetailContent::ServiceDetailContent;

    void init() override;
    void draw() override;
};

} // namespace gm
