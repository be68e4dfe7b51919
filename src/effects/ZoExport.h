#pragma once
// The ZO script text of a track group (one line per command, times in ms) and its export as
// ".qsf" text files. The script is what the ZO devices and the QSF compiler parse, so every
// line form here is fixed; change none without the compiler and the devices in mind.
// Main thread only: the script reads the model and the global marks.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/AbstractElement.h"
#include "model/Track.h"
#include "model/TrackGroup.h"

namespace gm {

class TrackList;

class ZoExport {
public:
    // The name line written for an empty (or only CR/LF) group name.
    static constexpr const char* kUnnamedScript = "Unnamed";
    // The file name stem used when nothing of a group's name is left for a file name.
    static constexpr const char* kUnnamedFile = "Unnamed";

    // The whole script of a group; empty for a group the devices cannot run (no lanes, or
    // more than two lanes with a non-empty first lane).
    static std::string createScript(const TrackGroupRef& group);

    // The group's name as the first script line: CR and LF removed, "_" in front when the
    // compiler would read it as something else (a digit, '#', or '@' starting its first
    // word), a placeholder when empty.
    static std::string scriptName(const std::string& name);
    static std::string createHeader(const TrackGroup& group);
    static std::string blackLine(int timeMs, const std::string& part);
    // Clones of the lane's elements that reach into the marks, moved so that startMark is 0.
    static std::vector<AbstractElementRef> getElementsInMarks(const Track& lane);
    static std::string createSection(const Track& lane, const std::string& part);
    static std::string createFork(const std::vector<std::string>& parts);
    static std::string wrapRepeat(const std::string& text);

    // The export of the selected groups into a folder the user picks (event code 17).
    static void save(const std::shared_ptr<TrackList>& trackList);
    // The same for a given list of groups: asks for the folder, then writes one file each.
    static void save(const std::vector<TrackGroupRef>& groups);
    // Writes one script into folder for each group, under file names made by
    // safeFileNames; reports each file as a status message.
    static void saveGroups(const std::filesystem::path& folder, const std::vector<TrackGroupRef>& groups);
    // Writes one script file; false when nothing was written. Reports the outcome as a
    // status message.
    static bool saveScript(const std::filesystem::path& path, const std::string& text);

    // One file-name component of a group name: no separators, control characters or
    // leading dots, never "." or "..", never empty, short enough for the extension and a
    // copy number.
    static std::string safeFileStem(const std::string& name);
    // The file names ("<stem>.qsf") of a list of group names: duplicates (ASCII letter
    // case ignored, for case-blind file systems) numbered like copies: "x", "x - 01", ...
    static std::vector<std::string> safeFileNames(const std::vector<std::string>& names);
};

} // namespace gm
