#pragma once
// Factory settings held in memory for the configuration model's tests: a whole parameter set
// of the simulators, loads and writes that finish only when the test says so.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FactoryParams.h"
#include "comm/ZoFactorySettings.h"
#include "comm/ZoMainVariables.h"
#include "config/ConfigParamControl.h"
#include "core/ConfigMessageQueue.h"

namespace lwtest {

class MemorySettings : public gm::ZoFactorySettings {
public:
    MemorySettings() : ZoFactorySettings(std::make_shared<gm::ZoMainVariables>())
    {
        messageQueue = std::make_shared<gm::ConfigMessageQueue>();
    }

    // The simulators' set of that name with some values changed, loaded as a device reports it.
    void load(const std::string& setName = "newer", const lwsim::FactoryParams& changed = {})
    {
        lwsim::FactoryParams params;
        lwsim::factoryParamSet(setName, params);
        for (const auto& param : changed)
            params[param.first] = param.second;
        setParams(std::vector<std::pair<std::string, std::string>>(params.begin(), params.end()));
    }

    void loadParamList() override {}
    void loadParam(std::string) override {}
    void loadConfiguration(std::function<void()> finished) override { pendingLoads.push_back(std::move(finished)); }
    void applyChanges(std::function<void()> finished) override { pendingApplies.push_back(std::move(finished)); }
    bool hasRequiredParams() override { return fullSet; }
    void writeProductDate(int, int, int) override {}

    bool fullSet = true;
    std::vector<std::function<void()>> pendingLoads;
    std::vector<std::function<void()>> pendingApplies;
};

inline std::vector<std::string> messageTexts(gm::ConfigMessageQueue& queue, int kind = -1)
{
    std::vector<std::string> texts;
    for (const gm::ConfigMessageQueue::Message& m : queue.copyMessages())
        if (kind < 0 || m.kind == kind)
            texts.push_back(m.text);
    return texts;
}

// The model over settings whose values are in, with the view built from them.
struct LoadedModel {
    explicit LoadedModel(const lwsim::FactoryParams& changed = {}, const std::string& setName = "newer")
    {
        settings->load(setName, changed);
        model->reload();
    }
    // A structural change as the dialog carries it out: rebuild, then the frame's update.
    void rebuildAndUpdate()
    {
        if (model->takeRebuildRequest())
            model->reload();
        model->update();
    }

    std::shared_ptr<MemorySettings> settings = std::make_shared<MemorySettings>();
    std::shared_ptr<gm::ConfigParamControl> model = std::make_shared<gm::ConfigParamControl>(settings);
};

} // namespace lwtest
