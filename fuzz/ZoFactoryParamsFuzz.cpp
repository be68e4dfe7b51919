// Takes the input as a device's parameter dump ("cp": one "name:value" a line) and its
// product-date and run-time replies, as the factory settings read them, then edits and writes
// the parameters back as text. The first byte chooses the full or the older parameter set.
#include "comm/ZoFactorySettings.h"
#include "comm/ZoMainVariables.h"
#include "core/TextUtils.h"
#include "platform/Log.h"

#include <string>

namespace {

class Settings : public gm::ZoFactorySettings {
public:
    explicit Settings(bool fullSet) : ZoFactorySettings(std::make_shared<gm::ZoMainVariables>()), mFullSet(fullSet) {}
    void loadParamList() override {}
    void loadParam(std::string) override {}
    void loadConfiguration(std::function<void()>) override {}
    void applyChanges(std::function<void()>) override {}
    bool hasRequiredParams() override { return mFullSet; }
    void writeProductDate(int, int, int) override {}

private:
    bool mFullSet;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (platform::Log::removeAllSinks(), true);
    (void)quiet;
    const std::string input(reinterpret_cast<const char*>(data), size);
    Settings settings(size > 0 && (data[0] & 1));
    std::vector<std::pair<std::string, std::string>> params;
    for (const std::string& line : gm::utils::split(input, "\r\n"))
        params.push_back(gm::utils::splitAtFirst(line, ':'));
    settings.setParams(params);
    for (const auto& [name, value] : params) {
        settings.getIntParam(name, true);
        settings.getParamBytes(name, false);
        settings.setLow16(name, int(value.size()));
        settings.setParamByte(name, 2, 0x5A);
    }
    settings.setBrightnessConfig(201);
    settings.setStripType(0, 3);
    settings.setOutputConfig(1, 7);
    settings.getOutputCount();
    for (int output = 0; output < 3; ++output)
        settings.getSegmentCount(output);
    settings.getUserString(true);
    settings.isValid(true);
    settings.getChanges();
    settings.loadFromText(settings.saveToText());
    settings.discardChanges();
    const std::string firstLine = params.empty() ? input : params.front().second;
    settings.parseProductDate(firstLine);
    settings.parseRunTime(firstLine);
    return 0;
}
