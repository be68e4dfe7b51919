/*
 * Fills the shared static switches from a JSON file, looking each one up by its own key. Problems
 * are handled at two levels: a value of the wrong type costs only its own switch, while a file
 * that can't be parsed ends the whole load with a log entry.
 */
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
        LW_LOG_EXC("Failed to read atribute in " + tree.serialize(), e);
        return false;
    }
}

} // namespace

void Developer::loadDeveloperConfig() {
    loadDeveloperConfig(appDataDir / "developer.cfg");
}

void Developer::loadDeveloperConfig(const std::filesystem::path& file) {
    // With the error code overload, a failed lookup counts as a missing file instead of throwing
    // at start-up.
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return;
    LW_LOG_I("DEVELOPER.CFG EXISTS");
    try {
        // Parsing finishes before the first assignment, so a broken file leaves the switches
        // untouched.
        const platform::JsonTree tree = platform::JsonTree::parseFile(file);
        debugExport = readSwitch(tree, "debugExport");
        advancedZoConfig = readSwitch(tree, "advancedZoConfig");
        configShowParams = readSwitch(tree, "configShowParams");
        firmwareFromFile = readSwitch(tree, "firmwareFromFile");
        debugDisplayFps = readSwitch(tree, "debugDisplayFps");
        debugKpoiOutput = readSwitch(tree, "debugKpoiOutput");
        serialSniffer = readSwitch(tree, "serialSniffer");
        enableZoLightUpdate = readSwitch(tree, "enableZoLightUpdate");
    } catch (const std::exception& e) {
        LW_LOG_EXC("Failed to load developer settings.", e);
    }
}

// A newly added switch needs a line here too, or it would survive the reset.
void Developer::reset() {
    debugExport = false;
    advancedZoConfig = false;
    configShowParams = false;
    firmwareFromFile = false;
    debugDisplayFps = false;
    debugKpoiOutput = false;
    serialSniffer = false;
    enableZoLightUpdate = false;
}

} // namespace gm
