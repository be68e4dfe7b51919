// Reads the input as a project document into a fresh show, as the open path does after
// extraction (its element records read one at a time from the text), then writes the show back
// out; the show must be the one the whole tree makes.
#include "core/Globals.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "platform/Files.h"
#include "platform/JsonTree.h"
#include "platform/Log.h"
#include "project/ProjectDocument.h"

#include <cstdlib>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        platform::Log::removeAllSinks();
        gm::tempDir = platform::makeTempDir("lw-fuzz-doc");
        return true;
    }();
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);
    platform::JsonDeferredDocument deferred;
    platform::JsonTree root;
    try {
        deferred.parse(text, platform::JsonParseLimits(), gm::ProjectDocument::recordLists());
    } catch (const platform::JsonTree::ExcParseError&) {
        // The whole tree is refused alike.
        try {
            platform::JsonTree::parse(text);
        } catch (const platform::JsonTree::ExcParseError&) {
            return 0;
        }
        std::abort();
    }
    root = platform::JsonTree::parse(text);
    // The show written back, or the refusal, with the records read from the text or the tree.
    const auto show = [](const platform::JsonTree& document, const platform::JsonDeferredDocument* records) {
        gm::resetProjectState();
        gm::Rectf area{0, 0, 800, 400};
        auto list = std::make_shared<gm::TrackList>();
        list->setup(&area, &area);
        gm::ProjectDocument reader(list, std::make_shared<gm::PreviewSettings>(), nullptr);
        std::string written;
        try {
            // Pictures are looked for in an empty folder: the fuzzer reaches every member but
            // the picture decoder, which has its own target.
            reader.readOpen(document, gm::tempDir / "none", records);
        } catch (const std::exception& e) {
            // A malformed document is refused with an exception; what was read stays.
            written = e.what();
        }
        written += reader.projectText(reader.getProjectData());
        gm::resetProjectState();
        return written;
    };
    if (show(deferred.getRoot(), &deferred) != show(root, nullptr))
        std::abort();
    return 0;
}
