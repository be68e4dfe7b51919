#pragma once
// Folders of the application on Linux and safe file replacement.
// The application data folder follows XDG; temporary folders are created exclusively;
// files are replaced through a sibling temporary file so a crash keeps the old copy.
#include <filesystem>
#include <string>

namespace platform {

std::filesystem::path homeDir();
// $XDG_DATA_HOME/Lumaweave3, by default ~/.local/share/Lumaweave3. Not created here.
std::filesystem::path appDataDir();
// The user's documents folder: XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents when it
// exists, else the home folder.
std::filesystem::path documentsDir();
// The folder of the running executable.
std::filesystem::path executableDir();
// Where shaders, pictures, the font and the help text are: $LUMAWEAVE_ASSETS if set,
// else "assets" beside the executable, else the build's asset folder.
std::filesystem::path assetDir();

// Creates a new folder with a random name starting with prefix under the system's
// temporary folder, mode 0700, never reusing an existing one. Throws on failure.
std::filesystem::path makeTempDir(const std::string& prefix);

// Why files cannot be written into folder (the system's text, "Read-only file system", "No
// space left on device"), or empty when they can: the folder is created with its parents, then
// a file with a block of data is written in it and removed again, which also catches what the
// permission bits do not (read-only mounts, root) and a full disk (an empty file needs no room).
std::string folderWriteProblem(const std::filesystem::path& folder);

// A file being replaced: write to tempPath() by any means, then commit().
// Without a successful commit the target stays as it was and the temporary file is removed.
class AtomicFile {
public:
    explicit AtomicFile(const std::filesystem::path& target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Removes what replacements of target killed before their commit left behind: regular
    // files named ".<name>.tmp-" and six letters or digits (the name cut short where the whole
    // would pass 255 bytes), nothing else. Only for a writer
    // that knows no other replacement of target is under way.
    static void removeStaleTempFiles(const std::filesystem::path& target);

    const std::filesystem::path& tempPath() const { return mTemp; }
    const std::filesystem::path& target() const { return mTarget; }
    // Flushes the written file to disk and renames it over the target.
    bool commit(std::string* error = nullptr);

private:
    std::filesystem::path mTarget, mTemp;
    bool mDone = false;
};

// Replaces target with bytes; on failure the previous file is untouched.
bool replaceFile(const std::filesystem::path& target, const std::string& bytes, std::string* error = nullptr);

} // namespace platform
