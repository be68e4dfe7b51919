// Reads the input as a project document into a fresh show, as the open path does after
// extraction, then writes the show back out.
#include "core/Globals.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "platform/Files.h"
#include "platform/JsonTree.h"
#include "platform/Log.h"
#include "project/ProjectDocument.h"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        platform::Log::removeAllSinks();
        gm::tempDir = platform::makeTempDir("lw-fuzz-doc");
        return true;
    }();
    (void)ready;
    platform::JsonTree root;
    try {
        root = platform::JsonTree::parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const platform::JsonTree::ExcParseError&) {
        return 0;
    }
    gm::resetProjectState();
    gm::Rectf area{0, 0, 800, 400};
    auto list = std::make_shared<gm::TrackList>();
    list->setup(&area, &area);
    gm::ProjectDocument document(list, std::make_shared<gm::PreviewSettings>(), nullptr);
    try {
        // Pictures are looked for in an empty folder: the fuzzer reaches every member but the
        // picture decoder, which has its own target.
        document.readOpen(root, gm::tempDir / "none");
        document.projectToJson(document.getProjectData()).serialize();
    } catch (const std::exception&) {
        // A malformed document is refused with an exception; what was read stays.
    }
    gm::resetProjectState();
    return 0;
}
