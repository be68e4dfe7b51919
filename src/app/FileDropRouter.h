#pragma once
// Sorts paths given on the command line or dropped on the window by kind: a folder becomes the
// image library, projects are opened, pictures imported, a music file loaded and firmware
// packages added to the firmware library; the imported pictures and the skipped files are
// counted in status messages. Main thread only.
#include <filesystem>
#include <functional>
#include <vector>

namespace gm {

class FileDropRouter {
public:
    using PathAction = std::function<void(const std::filesystem::path&)>;

    // Where each kind goes. A kind whose action is not set (its owner is not part of this run)
    // counts as skipped.
    struct Targets {
        PathAction openDirectory;
        PathAction openProject;
        PathAction importImage;
        std::function<bool()> isLoadingMusic;
        PathAction loadMusic;
        PathAction importFirmware;
    };

    struct Result {
        bool directory = false; // a folder was found and nothing else was handled
        int imported = 0;
        int skipped = 0;
    };

    explicit FileDropRouter(Targets targets);

    Result route(const std::vector<std::filesystem::path>& paths) const;

private:
    Targets targets;
};

} // namespace gm
