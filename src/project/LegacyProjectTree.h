#pragma once
// Reads an older Kpoi project file (kpp, JSON: one poi, one lane of image elements, its
// pictures in the "images" folder and its music in the "music" folder beside the file) into
// one new track group of the current show. Never writes such files. Main thread only; the
// whole open completes before openProject returns.
//
// Names inside the document are reduced to their last path component, so a file can only
// make the reader look inside its own "images" and "music" folders.
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/JsonTree.h"

namespace gm {

class MusicLoader;
class Track;
class TrackList;

class LegacyProjectTree {
public:
    LegacyProjectTree(std::shared_ptr<TrackList> trackList, std::shared_ptr<MusicLoader> waveform);

    // Failures are logged ("Error importing project." in the failure form), never thrown: what
    // was added before the failure stays, and the group is then left inactive with the marks
    // untouched. asProject is true for every caller (the file is opened as the project).
    // True when the file's group was read.
    bool openProject(const std::filesystem::path& path, bool asProject);

    // The steps of openProject; each throws on a document it cannot read.
    void loadMusic(const std::filesystem::path& path, const platform::JsonTree& document);
    // The store ids of the pictures found, in "buff" order; missing files are left out.
    std::vector<int> loadImages(const std::filesystem::path& path, const platform::JsonTree& document);
    // Appends the elements to the lane in file order; an element whose picture position has no
    // loaded picture is skipped with a warning.
    void loadElements(const platform::JsonTree& document, const std::shared_ptr<Track>& track,
                      const std::vector<int>& imageIds);

private:
    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<MusicLoader> waveform;
};

} // namespace gm
