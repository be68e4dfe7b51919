/*
 * Holds the lifetime of an import: clear empties the selection for reuse, while makeTmpDir and
 * removeTmpDir manage its folder. The destructor, clear and makeTmpDir remove the folder through
 * the same method.
 */
#include "project/ImportSelection.h"

#include <system_error>

#include "platform/Files.h"
#include "platform/Log.h"

namespace fs = std::filesystem;

namespace gm {

ImportSelection::~ImportSelection() { removeTmpDir(); }

void ImportSelection::clear() {
    items.clear();
    musicFileName.clear();
    formatVersion = 0;
    hasMarkers = false;
    hasViews = false;
    importAudio = false;
    importMarkers = false;
    importViews = false;
    groupCountBefore = 0;
    document = platform::JsonTree();
    if (reader.isOpen())
        reader.close();
    removeTmpDir();
}

void ImportSelection::makeTmpDir() {
    removeTmpDir();
    tmpDir = platform::makeTempDir("VUZ-import-");
    fs::create_directory(tmpDir / "images");
}

void ImportSelection::removeTmpDir() {
    if (tmpDir.empty())
        return;
    // The destructor comes through here as well, and an exception leaving a destructor would end
    // the program.
    try {
        if (fs::exists(tmpDir)) {
            LW_LOG_I("Remove import tmp " << tmpDir.string());
            fs::remove_all(tmpDir);
        }
    } catch (const std::exception& e) {
        LW_LOG_EXC("Error Remove import tmp", e);
    }
}

} // namespace gm
