// Applies the input as a device configuration file ("name:value" lines) to a loaded
// parameter set, as "Load from file" does, and writes it back.
#include "comm/ZoFactorySettings.h"
#include "comm/ZoMainVariables.h"
#include "platform/Log.h"

#include <string>

namespace {

// Loads each input, unfiltered, over a small parameter table, once as a full set and once not,
// then reads the result back through the getters and saveToText(). The returned values are not
// compared with anything, so a failure shows as a crash or an escaping exception.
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

// The one ls0 range runs from 0 to 59, which is 60 values and matches ls0-sz.
const std::vector<std::pair<std::string, std::string>> loaded{
    {"ustr", "Poi"},   {"pfwv", "0x00000200"}, {"tmax", "60"},         {"voff", "3.1"},  {"vmin", "3.3"},
    {"vmax", "4.2"},   {"vlow", "3.5"},        {"buf-sz", "0x400"},    {"brcfg", "0x0000"}, {"ab-pos", "0x00010002"},
    {"ls0-sz", "60"},  {"ls0-tp", "0x20001"},  {"ls0-cfg", "0x201"},   {"ls0-vmn.0", "60"}, {"ls0-vmf.0", "0"},
    {"ls0-vmt.0", "59"}, {"ls1-sz", "0"}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The comma operator runs removeAllSinks() and yields true; being a static local, it does so
    // on the first input alone.
    static const bool quiet = (platform::Log::removeAllSinks(), true);
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (bool fullSet : {true, false}) {
        // Built anew in each pass, so values loaded in the first do not carry over into the
        // second.
        Settings settings(fullSet);
        settings.setParams(loaded);
        settings.loadFromText(text);
        settings.getChanges();
        settings.getOutputCount();
        settings.getSegmentCount(0);
        settings.getStripType(0);
        settings.getBrightnessConfig(true);
        settings.saveToText();
    }
    return 0;
}
