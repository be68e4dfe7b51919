#pragma once
// The project archive (".gmp"): the document entry "project.gm3", the music file and the
// pictures under "images/". Writing replaces the target only once the whole archive is on
// disk, so a failed save keeps the previous file. Extracting places every entry inside the
// given folder: entries of any other form are left out.
#include <filesystem>
#include <functional>
#include <string>

#include "formats/ZipArchiveReader.h"
#include "platform/JsonTree.h"
#include "project/ProjectData.h"

namespace gm {

class ProjectArchive {
public:
    // The archive with the document, the music (when data names one) and every picture under
    // its entry name (ProjectDocument::imageEntryNames). A picture whose file is gone is first
    // written back from its pixels, but only inside the temporary pictures folder. A music or
    // picture file that cannot be read fails the save: no archive with an empty entry ever
    // replaces the target. Returns false, with the reason in error, when the archive could not
    // be written or put in place; the previous file then stays as it was.
    static bool write(const std::filesystem::path& target, const ProjectData& data,
                      const platform::JsonTree& document, std::string* error = nullptr);
    // The same with the document's text.
    static bool write(const std::filesystem::path& target, const ProjectData& data, const std::string& documentText,
                      std::string* error = nullptr);
    // Hands a sink for the document's text to the writer, which gives it the text piece by
    // piece and returns false when the sink refused a piece.
    using DocumentWriter = std::function<bool(const std::function<bool(const std::string&)>& sink)>;
    static bool write(const std::filesystem::path& target, const ProjectData& data, const DocumentWriter& document,
                      std::string* error = nullptr);

    // Where an entry goes inside folder: a plain top-level file name to folder / name,
    // "images/<plain name>" to folder / "images" / name. Empty for everything else: deeper or
    // absolute names, "." and "..", backslashes, drive letters and control characters.
    static std::filesystem::path entryTarget(const std::filesystem::path& folder, const std::string& entryName);

    // Extracts every file entry accepted by take (all when empty) to its entryTarget, creating
    // the "images" folder; entries without a target are logged and left out. False when the
    // archive cannot be opened or an entry cannot be extracted (damaged, truncated, above the
    // reader's size cap, not writable), with the reason in error; a failed entry leaves no
    // file behind.
    static bool extract(const std::filesystem::path& archive, const std::filesystem::path& folder,
                        const std::function<bool(const std::string& entryName)>& take = {},
                        std::string* error = nullptr);
    // The same on an archive already open.
    static bool extract(ZipArchiveReader& zip, const std::filesystem::path& folder,
                        const std::function<bool(const std::string& entryName)>& take = {},
                        std::string* error = nullptr);
    // One entry to target; nothing is written unless the whole entry was read soundly.
    static bool extractEntry(ZipArchiveReader& zip, const std::string& entryName, const std::filesystem::path& target,
                             std::string* error = nullptr);

private:
    static bool writeArchive(const std::filesystem::path& target, const ProjectData& data,
                             const DocumentWriter& document, std::string& reason);
};

} // namespace gm
