#pragma once
// Sorts paths given on the command line or dropped on the window by kind: a folder becomes the
// image library, projects are opened, pictures imported, a music file loaded and firmware
// packages added to the firmware library; the imported pictures and the skipped files are
// counted in status messages. A project's and a firmware package's extensions count only as
// written (SHOW.GMP is no project); pictures and music in any letter case. Without an image
// library (no folder or picture target) folders and pictures are reported as not taken. Main
// thread only.
#include <filesystem>
#include <functional>
#include <vector>

namespace gm {

class FileDropRouter {
public:
    using PathAction = std::function<void(const std::filesystem::path&)>;
    // True when the picture came in.
    using ImportAction = std::function<bool(const std::filesystem::path&)>;

    // Where each kind goes. A project, music or firmware kind whose action is not set (its owner
    // is not part of this run) counts as skipped; folders and pictures are reported as not
    // opened or not imported.
    struct Targets {
        PathAction openDirectory;
        PathAction openProject;
        ImportAction importImage; // a picture it refuses counts as skipped
        std::function<bool()> isLoadingMusic;
        PathAction loadMusic;
        PathAction importFirmware;
    };

    struct Result {
        bool directory = false; // a folder was found and nothing else was handled
        int imported = 0;
        int notImported = 0; // pictures without a library to take them
        int skipped = 0;
    };

    static constexpr char folderNotOpenedText[] = "Folders are not opened: there is no image library yet";
    // After the count.
    static constexpr char imagesNotImportedText[] = " images not imported: there is no image library yet";

    explicit FileDropRouter(Targets targets);

    Result route(const std::vector<std::filesystem::path>& paths) const;

private:
    Targets targets;
};

} // namespace gm
