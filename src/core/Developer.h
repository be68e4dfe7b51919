#pragma once
// Developer switches from the optional "developer.cfg" in the application data folder.
// Read once at start-up on the main thread and never written, so readers need no lock.
#include <filesystem>

namespace gm {

class Developer {
public:
    // The export submenu also offers the Kpoi export and the project-JSON export.
    static inline bool debugExport = false;
    // The service dialog opens the configurator of any device without the access password.
    static inline bool advancedZoConfig = false;
    // The configurator lists the stored and the changed parameters.
    static inline bool configShowParams = false;
    // The firmware update page offers its additional choices.
    static inline bool firmwareFromFile = false;
    // The frame rate is drawn every frame.
    static inline bool debugDisplayFps = false;
    // Writes the Kpoi script, picture and element images of every generation into "debugKpoi".
    static inline bool debugKpoiOutput = false;
    // Every opened serial port writes a trace file into "serialSniffer".
    static inline bool serialSniffer = false;
    // The firmware update page offers the update of the ZO light devices.
    static inline bool enableZoLightUpdate = false;

    // Reads the switches from appDataDir / "developer.cfg"; a missing file or key leaves a switch
    // off, and a broken file is logged and leaves the switches not yet read off.
    static void loadDeveloperConfig();
    static void loadDeveloperConfig(const std::filesystem::path& file);
    // Every switch off again.
    static void reset();
};

} // namespace gm
