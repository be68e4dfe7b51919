#pragma once
// The configurator's row of four buttons under its pages: apply the edits to the device,
// load from the device, load from a configuration file, save to one. Main thread only.
#include <memory>

#include "ui/Content.h"

namespace gm {

class ConfigParamControl;

class ConfigMenuContent : public Content {
public:
    ConfigMenuContent(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<ConfigParamControl> control);
    ~ConfigMenuContent() override;

    void setComponents();

private:
    std::shared_ptr<ConfigParamControl> control;
};

} // namespace gm
