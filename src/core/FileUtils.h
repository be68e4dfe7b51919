#pragma once
// What kind of file a path names, numbered copies of file names (" - 01" to " - 99"
// before the extension), name-ordered file lists and a folder listing for the log.
// Only logDirList and makeUniqueName touch the disk, and only to test for existence
// and to read a folder.
#include <filesystem>
#include <string>
#include <vector>

namespace gm {
namespace utils {

namespace fs = std::filesystem;

// By extension (any letter case) against the picture formats we can read.
bool isImageFile(const fs::path& path);
// By extension (any letter case) against the media formats the media library can open.
bool isAudioFile(const fs::path& path);
// Exact, letter case included; the extension is given without the dot.
bool hasExtension(const fs::path& path, const std::string& extension);
// The same, ASCII letters compared without regard to case ("show.GMP" is a project archive).
bool hasExtensionAnyCase(const fs::path& path, const std::string& extension);

// The two digits after a trailing " - " of a stem, or -1.
int getCopyNumber(const std::string& name);
bool hasCopyNumber(const std::string& name);
// A name in the same folder that does not exist yet; for a path that exists.
fs::path makeUniqueName(const fs::path& path);
// The same name with the next copy number; does not look at the disk.
fs::path nextCopyPath(const fs::path& path);
// By file name only, ASCII letters compared as upper case.
void sortPaths(std::vector<fs::path>& paths);
// Logs the folder's path and, unless it is missing or empty, its entries.
void logDirList(const fs::path& folder);

} // namespace utils
} // namespace gm
