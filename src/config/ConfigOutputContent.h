#pragma once
// The configurator's outputs page: the buffer bars, then for each digital output its LED
// ranges (ends, reverse, and in the advanced view the LED counts and adding or removing
// ranges), each with its own bar, and below them adding or removing an output. The fields are
// bound to the model's output and range records; every structural change goes through the
// model, which then asks for a rebuild of both pages. Main thread only.
#include <memory>

#include <glm/vec2.hpp>

#include "config/ConfigPage.h"

namespace gm {

class ConfigParamControl;

class ConfigOutputContent : public ConfigPage {
public:
    ConfigOutputContent(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<ConfigParamControl> model);
    ~ConfigOutputContent() override;


    void setComponents();

    const glm::vec2& getCursor() const { return cursor; }
    float getHueOffset() const { return hueOffset; }

private:
    std::shared_ptr<ConfigParamControl> model;
    glm::vec2 cursor{20.0f, 20.0f};
    float hueOffset = 0.0f;
};

} // namespace gm
