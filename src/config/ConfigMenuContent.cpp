/*
 * Lays out four equal buttons in one row and ties each to a member function of the shared
 * ConfigParamControl. The constructor sets only the background, so the row stays empty until
 * setComponents runs. A call of setComponents drops the buttons of the previous call and places
 * new ones, with the gaps worked out from the layout width at that moment.
 */
#include "config/ConfigMenuContent.h"

#include <cmath>
#include <string>

#include "config/ConfigParamControl.h"
#include "widgets/Button.h"

namespace gm {

ConfigMenuContent::ConfigMenuContent(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<ConfigParamControl> control)
    : Content(parentRect, clipRect), control(std::move(control)) {
    setBackgroundColor(ColorA(0.159f, 0.159f, 0.159f, 1.0f));
}

ConfigMenuContent::~ConfigMenuContent() = default;

void ConfigMenuContent::setComponents() {
    children.clear();
    // Four 147-point buttons with 40 points free at each side and three equal gaps.
    const float step = std::floor((getLayoutRect().getWidth() - 588.0f - 80.0f) / 3.0f) + 147.0f;
    Button::Format format;
    format.setAlign(0)
        .setVerticalAlign(0)
        .setSize({147.0f, 25.0f})
        .setColorBackground(ColorA(0.22f, 0.22f, 0.22f, 1.0f))
        .setColorHoverBackground(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
        .setColorPressedBackground(ColorA(0.159f, 0.159f, 0.159f, 1.0f));
    // The buttons hold the model weakly: a click after the dialog let go of it does nothing.
    std::weak_ptr<ConfigParamControl> model = control;
    // With a layout width of 800 the step is floor(132 / 3) + 147 = 191: the buttons start at 40,
    // 231, 422 and 613, and the last one ends at 760.
    auto add = [&](int position, const std::string& label, void (ConfigParamControl::*action)()) {
        Button::Format labelled = format;
        labelled.setLabel(label);
        addChild(std::make_shared<Button>(
            getLayoutRect(), getParentRect(),
            [model, action] {
                if (auto m = model.lock()) ((*m).*action)();
            },
            glm::vec2(40.0f + float(position) * step, 10.0f), labelled));
    };
    add(0, "Apply to device", &ConfigParamControl::applyChanges);
    add(1, "Load from device", &ConfigParamControl::loadFromDevice);
    add(2, "Load from file", &ConfigParamControl::openConfigFile);
    add(3, "Save to file", &ConfigParamControl::saveConfigFile);
    redraw = true;
}

} // namespace gm
