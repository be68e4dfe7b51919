#pragma once
// An import in progress: the imported document, what it offers and what the user chose.
#include <filesystem>
#include <string>
#include <vector>

#include "formats/ZipArchiveReader.h"
#include "platform/JsonTree.h"

namespace gm {

struct ImportItem {
    std::string name;
    int index = 0; // position of the group in "trackGroups", or of its first lane in "tracks"
    bool selected = false;
};

struct ImportSelection {
    ImportSelection() = default;
    ImportSelection(const ImportSelection&) = delete;
    ImportSelection& operator=(const ImportSelection&) = delete;
    // Removes the import folder.
    ~ImportSelection();

    int formatVersion = 0;
    std::filesystem::path tmpDir;
    ZipArchiveReader reader;
    platform::JsonTree document;
    int groupCountBefore = 0;
    std::vector<ImportItem> items;
    std::string musicFileName;
    bool hasMarkers = false;
    bool hasViews = false;
    bool importAudio = false;
    bool importMarkers = false;
    bool importViews = false;

    // Back to empty: items, names, flags and document dropped, the reader closed, the import
    // folder removed.
    void clear();
    // A new import folder, created exclusively under a random name with its "images"
    // subfolder; throws when it cannot be made.
    void makeTmpDir();
    // Removes the import folder with its content; failures are logged.
    void removeTmpDir();

    void addItem(const std::string& name, int index) { items.push_back({name, index, false}); }
    bool isSelected(int index) const {
        for (const ImportItem& item : items)
            if (item.index == index && item.selected)
                return true;
        return false;
    }
};

} // namespace gm
