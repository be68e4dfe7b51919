#pragma once
// The USB tab: the list shows only the ZO2 and Kpoi devices.
#include "service/ServiceFilterButton.h"

namespace gm {

class ServiceFilterButtonUsb : public ServiceFilterButton {
public:
    using ServiceFilterButton::ServiceFilterButton;

    void applyFilter() override;
    bool isActive() const override;

protected:
    void drawFace() override;
};

} // namespace gm
