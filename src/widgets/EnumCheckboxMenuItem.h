#pragma once
// A menu row standing for one value of a caller's enumeration: choosing it sets the value, and
// it shows a tick while the value is its own. Several such rows over one variable act as a
// radio group. The variable belongs to the caller and must outlive the row.
#include <algorithm>
#include <memory>
#include <string>

#include "widgets/CheckboxIcon.h"
#include "widgets/Menu.h"
#include "widgets/MenuItem.h"

namespace gm {

template <typename T>
class EnumCheckboxMenuItem : public MenuItem {
public:
    EnumCheckboxMenuItem(const std::string& label, T& value, T ownValue)
        : MenuItem(label, nullptr), value(value), ownValue(ownValue) {
        callbacks.push_back([this] { this->value = this->ownValue; });
        icon = std::make_unique<CheckboxIcon>();
    }
    ~EnumCheckboxMenuItem() override = default;

    void drawIcons(float) override {
        if (icon && value == ownValue)
            icon->draw(enabled, hovered, Rectf(rect.x1, rect.y1, rect.x1 + getIconWidth(0.0f), rect.y2));
        if (rightDrawable)
            rightDrawable->draw(enabled, hovered, Rectf(rect.x2 - getRightWidth(0.0f), rect.y1, rect.x2, rect.y2));
    }

    bool isChecked() const { return value == ownValue; }

    T& value;
    T ownValue;
};

template <typename T>
std::shared_ptr<EnumCheckboxMenuItem<T>> Menu::addEnumCheckboxItem(const std::string& label, T& value, T ownValue) {
    auto row = std::make_shared<EnumCheckboxMenuItem<T>>(label, value, ownValue);
    addMenuItem(row);
    return row;
}

} // namespace gm
