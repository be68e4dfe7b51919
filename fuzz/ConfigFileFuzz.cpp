// Filters the input as a configuration file for a device's full and older parameter sets,
// applies what passes, and rebuilds the configurator's model over it. What passes must hold
// no control character and no name longer than a device takes.
#include "comm/ZoFactorySettings.h"
#include "comm/ZoMainVariables.h"
#include "config/ConfigParamControl.h"
#include "core/ConfigMessageQueue.h"
#include "platform/Log.h"

#include <cstdlib>
#include <string>

namespace {

// Runs each input twice over the same starting table, once with hasRequiredParams() true and once
// false, each time on a fresh Settings. The text that filterConfigText lets through is checked
// byte by byte, loaded into those same settings, and only then given to the model. The load and
// write overrides do nothing, so no device is needed.
class Settings : public gm::ZoFactorySettings {
public:
    explicit Settings(bool fullSet) : ZoFactorySettings(std::make_shared<gm::ZoMainVariables>()), mFullSet(fullSet)
    {
        messageQueue = std::make_shared<gm::ConfigMessageQueue>();
    }
    void loadParamList() override {}
    void loadParam(std::string) override {}
    void loadConfiguration(std::function<void()>) override {}
    void applyChanges(std::function<void()>) override {}
    bool hasRequiredParams() override { return mFullSet; }
    void writeProductDate(int, int, int) override {}

private:
    bool mFullSet;
};

// The ls0 numbers agree with each other: 0 to 59 is 60 values, 119 down to 60 is another 60, and
// together they make the 120 of ls0-sz and buf-sz.
const std::vector<std::pair<std::string, std::string>> loaded{
    {"ustr", "Poi"},      {"pfwv", "0x00000200"}, {"tmax", "60"},        {"voff", "3.1"},     {"vmin", "3.3"},
    {"vmax", "4.2"},      {"vlow", "3.5"},        {"buf-sz", "120"},     {"brcfg", "0x7FFF"}, {"ab-pos", "0x0000003C"},
    {"ls0-sz", "120"},    {"ls0-tp", "0x20001"},  {"ls0-cfg", "0x2FF"},  {"ls0-vmn.0", "60"}, {"ls0-vmf.0", "0"},
    {"ls0-vmt.0", "59"},  {"ls0-vmn.1", "60"},    {"ls0-vmf.1", "119"},  {"ls0-vmt.1", "60"}, {"ls1-sz", "0"},
    {"ls1-tp", "0x0"},    {"ls1-cfg", "0x0"},     {"ls1-vmn.0", "0"},    {"ls1-vmf.0", "0"},  {"ls1-vmt.0", "0"}};

void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (platform::Log::removeAllSinks(), true);
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (bool fullSet : {true, false}) {
        auto settings = std::make_shared<Settings>(fullSet);
        settings->setParams(loaded);
        std::vector<gm::ConfigParamControl::RefusedLine> refused;
        const std::string accepted = gm::ConfigParamControl::filterConfigText(*settings, text, &refused);
        // A plain char may be signed: byte 0xC3 would then compare as -61 and fail, while the cast
        // makes it 195 and passes. Tab and carriage return fail.
        for (char c : accepted)
            check(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f));
        settings->loadFromText(accepted);
        // size() counts bytes, so a UTF-8 name can reach 32 with fewer characters.
        check(settings->getUserString(true).size() <= 32);
        auto model = std::make_shared<gm::ConfigParamControl>(settings);
        model->reload();
        model->update();
        model->recountOutputs();
        model->update();
    }
    return 0;
}
