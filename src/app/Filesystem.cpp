/*
 * Creates, empties and removes the temporary folder of a run and fills in the shared default
 * paths. ownTempDir names the folder this object made and is the one it deletes from, while
 * tempDir is the shared copy. setDefaults prepares the folders, setDirectories and reset clean the
 * temporary one for a new project, and the destructor removes it.
 */
#include "app/Filesystem.h"

#include <system_error>
#include <vector>

#include "core/Globals.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace fs = std::filesystem;

namespace gm {

namespace {

void logRemoveFailure(const fs::filesystem_error& e) {
    LW_LOG_E(platform::failureText("Remove tmp, error code: " + std::to_string(e.code().value()), e));
}

} // namespace

Filesystem::Filesystem() {
    appDataDir = platform::appDataDir();
}

Filesystem::~Filesystem() {
    LW_LOG_I("Delete temporary files...");
    if (!ownTempDir.empty()) {
        std::error_code ec;
        // The error_code form reports a failed removal without throwing; an exception leaving a
        // destructor would end the program.
        fs::remove_all(ownTempDir, ec);
        if (ec)
            LW_LOG_E("Cannot remove the temporary folder " << ownTempDir.string() << ": " << ec.message());
        // tempDir is shared, so it is cleared only while it still names this object's folder.
        if (tempDir == ownTempDir)
            tempDir.clear();
    }
    LW_LOG_I("The application was terminated correctly");
}

void Filesystem::makeTempDir() {
    ownTempDir = platform::makeTempDir(tempPrefix);
    tempDir = ownTempDir;
}

void Filesystem::setDefaults() {
    // A repeated call keeps the existing temporary folder instead of leaving it behind for a new
    // one.
    if (ownTempDir.empty())
        makeTempDir();
    fs::create_directories(appDataDir);
    defaultLibraryPath = appDataDir / "defaultLib";
    libraryDir = defaultLibraryPath;
    const fs::path home = platform::homeDir();
    openProjectDir = home;
    musicDir = home;
    importImgDir = home;
    exportQsfDir = openProjectDir;
    importProjectDir = openProjectDir;
    saveProjectDir = openProjectDir;
}

void Filesystem::emptyTempDir() {
    // Only the contents go: the folder itself keeps its exclusive name for the whole run, so
    // no other process can slip a folder of the same name in between.
    std::vector<fs::path> entries;
    // The entries are collected before any is removed, because what a directory_iterator shows of
    // a folder changed under it is unspecified.
    try {
        for (const fs::directory_entry& entry : fs::directory_iterator(ownTempDir))
            entries.push_back(entry.path());
    } catch (const fs::filesystem_error& e) {
        logRemoveFailure(e);
    }
    for (const fs::path& entry : entries) {
        // Each entry has its own try, so one that cannot be removed does not keep the rest from
        // going.
        try {
            fs::remove_all(entry);
        } catch (const fs::filesystem_error& e) {
            logRemoveFailure(e);
        }
    }
}

void Filesystem::setDirectories() {
    LW_LOG_I("set directories");
    LW_LOG_I("Remove tmp ");
    // symlink_status does not follow links: a link in the folder's place is no directory here, and
    // a new folder is made.
    std::error_code ec;
    // Gone (a cleaner of the temporary folder, or never made): a fresh exclusive one.
    if (ownTempDir.empty() || !fs::is_directory(fs::symlink_status(ownTempDir, ec)))
        makeTempDir();
    else
        emptyTempDir();
    tempDir = ownTempDir;
    // Emptying took "images" away too, so it is made again each time.
    fs::create_directories(ownTempDir / "images");
    currentProjectPath = platform::executableDir() / "newProject.gmp";
}

void Filesystem::reset() {
    LW_LOG_I("reset filesystem, , remove_all(globTmpDir), setDirectories()");
    setDirectories();
}

} // namespace gm
