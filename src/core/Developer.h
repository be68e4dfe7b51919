#pragma once
// Developer switches from the optional "developer.cfg" in the application data folder.
// Read once at start-up on the main thread and never written, so readers need no lock.
#include <filesystem>

namespace gm {

class Developer {
public:
    // The main menu's export submenu also offers the Kpoi and project-JSON exports.
    static inline bool debugExport = false;
    // Writes the Kpoi script, picture and element images of every generation into "debugKpoi".
    static inline bool debugKpoiOutput = false;

    // Reads the switches from appDataDir / "developer.cfg"; a missing file or key leaves a switch
    // off, and a broken file is logged and leaves the switches not yet read off.
    static void loadDeveloperConfig();
    static void loadDeveloperConfig(const std::filesystem::path& file);
};

} // namespace gm
