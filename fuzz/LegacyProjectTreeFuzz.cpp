// Opens the input as an older poi project file beside an "images" folder holding a.png, and
// walks the group it makes. The show is emptied after each input.
#include "core/Globals.h"
#include "effects/ImgElement.h"
#include "model/MusicLoader.h"
#include "model/TrackList.h"
#include "platform/Files.h"
#include "platform/ImageIo.h"
#include "platform/Log.h"
#include "project/LegacyProjectTree.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Writes each input to show.kpp, opens it, visits the resulting groups, tracks and elements, and
// asks for the surface of each image element. One Fixture serves the whole run and holds the
// folders, the track list and the reader, so groups, images and marks are cleared at the end of
// each input. Music loading is replaced by a stub that does nothing.
class NoMusic : public gm::MusicLoader {
public:
    void loadMusic(const fs::path&, bool) override {}
};

struct Fixture {
    Fixture() {
        platform::Log::removeAllSinks();
        project = platform::makeTempDir("lw-fuzz-kpp-");
        fs::create_directories(project / "images");
        platform::Surface8u picture(2, 2, false);
        picture.setPixel(1, 1, 200, 10, 30, 255);
        platform::saveImage(picture, project / "images" / "a.png");
        gm::tempDir = platform::makeTempDir("lw-fuzz-temp-");
        fs::create_directories(gm::tempDir / "images");
        list->setup(&tracksArea, &timelineView);
    }
    ~Fixture() {
        // The error_code overloads report failure without throwing; an exception leaving a
        // destructor would end the process.
        std::error_code ec;
        fs::remove_all(project, ec);
        fs::remove_all(gm::tempDir, ec);
    }

    fs::path project;
    gm::Rectf tracksArea{100.0f, 0.0f, 1100.0f, 0.0f};
    gm::Rectf timelineView{100.0f, 0.0f, 1100.0f, 400.0f};
    std::shared_ptr<gm::TrackList> list = std::make_shared<gm::TrackList>();
    // Must stay below list: members are initialised in declaration order, and this initialiser
    // reads list.
    gm::LegacyProjectTree reader{list, std::make_shared<NoMusic>()};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    const fs::path file = fixture.project / "show.kpp";
    {
        // The inner scope closes the stream, so the bytes are flushed to disk before openProject()
        // reads the file.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    fixture.reader.openProject(file, true);

    gm::ImageBuffer& images = fixture.list->getImages();
    for (const gm::TrackGroupRef& group : fixture.list->getGroups(true)) {
        group->getName();
        for (const gm::TrackRef& track : group->getTracks())
            for (const gm::AbstractElementRef& element : track->getElements()) {
                element->getDuration();
                // The cast gives null for other element types, which are then skipped.
                if (auto image = std::dynamic_pointer_cast<gm::ImgElement>(element))
                    images.getSurface(image->getImageId());
            }
    }
    fixture.list->clearGroups();
    images.clear();
    gm::startMark = gm::endMark = 0;
    return 0;
}
