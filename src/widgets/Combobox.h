#pragma once
// A drop-down that chooses one value of the caller's variable: every option is a row of the list,
// choosing a row writes its value, and the bar shows the label of the value the variable holds,
// also when other code changes it. Until the variable holds a labelled value the bar says
// "Select option". Less orders the labels' map; T must be comparable (!=). Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "widgets/Dropdown.h"
#include "widgets/MenuItem.h"

namespace gm {

template <typename T, typename Less = std::less<T>>
class Combobox : public Dropdown {
public:
    // value is the caller's and must outlive the combo box. Make it with std::make_shared.
    Combobox(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, T& value, ToolbarMenu::Format format)
        : Dropdown(parentRect, clipRect, offset, "Select option", format), value(&value), lastValue(value) {}
    ~Combobox() override = default;

    // With showLabel the option's label also becomes the bar's text for its value. Callbacks
    // added to the returned row run after the value was written.
    std::shared_ptr<MenuItem> addOption(const std::string& label, T optionValue, bool showLabel) {
        std::shared_ptr<MenuItem> row = getList()->addItem(label, [this, optionValue] {
            *value = optionValue;
            update();
        });
        if (showLabel) setValueLabel(label, optionValue);
        return row;
    }

    // The first label given for a value stays; the text shows now when it is the current value.
    void setValueLabel(const std::string& label, T v) {
        labels.emplace(v, label);
        if (!(v != *value)) setText(label);
    }

    void update() override {
        Dropdown::update();
        const bool changed = *value != lastValue;
        lastValue = *value;
        if (!changed) return;
        auto found = labels.find(*value);
        if (found == labels.end()) return;
        setText(found->second);
        redraw = true;
    }

    const std::map<T, std::string, Less>& getLabels() const { return labels; }

private:
    T* value;
    T lastValue;
    std::map<T, std::string, Less> labels;
};

} // namespace gm
