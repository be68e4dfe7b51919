#pragma once
// The project archive (".gmp"): the document entry "project.gm3", the music file and the
// pictures under "images/". Writing replaces the target only once the whole archive is on
// disk, so a failed save keeps the previous file. Extracting places every entry inside the
// given folder whatever its name says.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/JsonTree.h"
#include "project/ProjectData.h"

namespace gm {

class ProjectArchive {
public:
    // The archive with the document, the music (when data names one) and every picture under
    // its entry name (ProjectDocument::imageEntryNames). A picture whose file is gone is first
    // written back from its pixels, but only inside the temporary pictures folder. A music or
    // picture file that cannot be read gives an empty entry. Returns false, with the reason
    // in error, when the archive could not be written or put in place.
    static bool write(const std::filesystem::path& target, const ProjectData& data,
                      const platform::JsonTree& document, std::string* error = nullptr);

    // Where an entry goes inside folder: "name" to folder / name, "images/name" to
    // folder / "images" / name; empty for entries in other folders or without a usable name.
    static std::filesystem::path entryTarget(const std::filesystem::path& folder, const std::string& entryName);

    // Extracts every file entry accepted by take (all when empty) to its entryTarget, creating
    // the "images" folder; entries without a target are logged and left out. False when the
    // archive cannot be opened or an entry cannot be extracted.
    static bool extract(const std::filesystem::path& archive, const std::filesystem::path& folder,
                        const std::function<bool(const std::string& entryName)>& take = {});

private:
    static bool writeArchive(const std::filesystem::path& target, const ProjectData& data,
                             const platform::JsonTree& document, std::string& reason);
};

} // namespace gm
