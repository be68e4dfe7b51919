// Opens the input as a project archive the way the open thread does: extract the document into
// a private folder and read it, then extract the entries it names and read the show. Nothing
// may land outside that folder, and no more than the extraction's byte bound inside it.
#include "core/Constants.h"
#include "core/Globals.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "platform/Files.h"
#include "platform/JsonTree.h"
#include "platform/Log.h"
#include "project/ProjectArchive.h"
#include "project/ProjectDocument.h"

#include <cstdlib>
#include <exception>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path work = [] {
        platform::Log::removeAllSinks();
        return platform::makeTempDir("lw-fuzz-archive");
    }();
    const fs::path archive = work / "input.gmp";
    const fs::path folder = work / "load";
    std::ofstream(archive, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
    fs::remove_all(folder);
    fs::create_directories(folder);
    gm::tempDir = folder;

    constexpr std::uint64_t bound = 4 << 20;
    gm::ProjectArchive::ExtractControl control;
    control.bytesLeft = bound;
    const auto isDocument = [](const std::string& entry) { return entry == gm::projectJsonName; };
    const bool extracted = gm::ProjectArchive::extract(archive, folder, isDocument, nullptr, &control);
    bool parsed = false;
    // Read as the open reads it: the element records stay in the file until each is read.
    platform::JsonDeferredDocument deferred;
    if (extracted) {
        try {
            deferred.parseFile(folder / gm::projectJsonName, platform::JsonParseLimits(),
                               gm::ProjectDocument::recordLists());
            parsed = true;
        } catch (const std::exception&) {
        }
    }
    const platform::JsonTree& root = deferred.getRoot();
    if (parsed) {
        const std::vector<std::string> named = gm::ProjectDocument::namedEntries(root, true);
        const std::set<std::string> wanted(named.begin(), named.end());
        gm::ProjectArchive::extract(
            archive, folder, [&](const std::string& entry) { return wanted.count(entry) > 0; }, nullptr, &control);
    }
    std::uint64_t unpacked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            unpacked += entry.file_size();
    if (unpacked > bound)
        std::abort();
    if (parsed) {
        gm::resetProjectState();
        gm::Rectf area{0, 0, 800, 400};
        auto list = std::make_shared<gm::TrackList>();
        list->setup(&area, &area);
        gm::ProjectDocument document(list, std::make_shared<gm::PreviewSettings>(), nullptr);
        try {
            document.readOpen(root, folder, &deferred);
        } catch (const std::exception&) {
            // Refused documents and undecodable pictures end the read; that is all.
        }
        gm::resetProjectState();
    }
    // Everything extracted must be inside the folder.
    for (const auto& entry : fs::recursive_directory_iterator(work)) {
        const fs::path relative = fs::relative(entry.path(), work);
        if (relative != "input.gmp" && *relative.begin() != "load")
            std::abort();
    }
    return 0;
}
