#pragma once
// A divider line between groups of rows; never enabled.
#include "widgets/AbstractMenuItem.h"

namespace gm {

class SeparatorMenuItem : public AbstractMenuItem {
public:
    SeparatorMenuItem() { enabled = false; }
    float getHeight() override { return 10.0f; }
    void draw(float column) override;
};

} // namespace gm
