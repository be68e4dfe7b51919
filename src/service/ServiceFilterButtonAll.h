#pragma once
// The "All" tab: active while no filter is in force; a click clears every filter.
#include "service/ServiceFilterButton.h"

namespace gm {

class ServiceFilterButtonAll : public ServiceFilterButton {
public:
    using ServiceFilterButton::ServiceFilterButton;

    void applyFilter() override;
    bool isActive() const override;

protected:
    void drawFace() override;
};

} // namespace gm
