#pragma once
// A menu row that toggles a bool and shows a tick while it is true. The bool belongs to the
// caller and must outlive the row.
#include "widgets/MenuItem.h"

namespace gm {

class CheckboxMenuItem : public MenuItem {
public:
    CheckboxMenuItem(const std::string& label, bool& value);
    void drawIcons(float column) override;

    bool* value;
    bool unchecked = false;
};

} // namespace gm
