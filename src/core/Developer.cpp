#include "core/Developer.h"

#include <stdexcept>

#include "core/Globals.h"
#include "platform/JsonTree.h"
#include "platform/Log.h"

namespace gm {

namespace {

// Keys match ignoring letter case; a value that is not a boolean leaves the switch off.
bool readSwitch(const platform::JsonTree& tree, const char* key) {
    if (!tree.hasChild(key, false))
        return false;
    try {
        return tree.getValueForKey<bool>(key, false);
    } catch (const platform::JsonTree::Exc& e) {
        LW_LOG_EXC(std::string("Failed to read developer switch ") + key + ".", e);
        return false;
    }
}

} // namespace

void Developer::loadDeveloperConfig() {
    loadDeveloperConfig(appDataDir / "developer.cfg");
}

void Developer::loadDeveloperConfig(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return;
    LW_LOG_I("DEVELOPER.CFG EXISTS");
    try {
        const platform::JsonTree tree = platform::JsonTree::parseFile(file);
        debugExport = readSwitch(tree, "debugExport");
        debugKpoiOutput = readSwitch(tree, "debugKpoiOutput");
    } catch (const std::exception& e) {
        LW_LOG_EXC("Failed to load developer settings.", e);
    }
}

} // namespace gm
