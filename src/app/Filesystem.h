#pragma once
// The folders of the program: the application data folder, the temporary folder of this run
// (where projects are unpacked) and the start folders of the file dialogs. They live in the
// process-wide path values of core/Globals.h.
//
// The temporary folder is created exclusively under the system's temporary folder with a fresh
// random name, so a second running instance gets a folder of its own; a Filesystem only ever
// empties or removes the folder it created itself.
#include <filesystem>

namespace gm {

class Filesystem {
public:
    // Sets appDataDir; creates nothing on disk.
    Filesystem();
    // Removes the temporary folder this object created, with everything in it.
    ~Filesystem();
    Filesystem(const Filesystem&) = delete;
    Filesystem& operator=(const Filesystem&) = delete;

    // Creates the temporary folder and the application data folder, and sets the library
    // folders and the file dialogs' start folders to their defaults.
    void setDefaults();
    // Empties the temporary folder (making one when there is none), creates its "images"
    // folder and points currentProjectPath at "newProject.gmp" beside the executable.
    void setDirectories();
    // A clean temporary folder for a new project.
    void reset();

    // The temporary folder this object created; empty before setDefaults.
    const std::filesystem::path& getTempDir() const { return ownTempDir; }

    // The prefix of the temporary folder's name; random characters follow it.
    static constexpr const char* tempPrefix = "VUZ";

private:
    void makeTempDir();
    void emptyTempDir();

    std::filesystem::path ownTempDir;
};

} // namespace gm
