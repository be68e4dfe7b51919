// The track headers' names in the real binary under Xvfb, read back from the screen with
// ffmpeg's X11 capture: a show of three groups opened from the command line, then an edit and
// its undo and redo, each of which builds the groups anew.
#include "AppRunSupport.h"
#include "ScreenWaits.h"
#include "core/Globals.h"
#include "effects/ZoSolidElement.h"
#include "model/DeviceConfig.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "project/LoadControl.h"
#include "project/ProjectArchive.h"
#include "project/ProjectDocument.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using apptest::AppRun;
using apptest::Geometry;

// A show of groups of one lane each, named in order, each lane with a red solid at 1-3 s.
void writeShowWithSolids(const fs::path& archive, const std::vector<std::string>& names) {
    lwtest::TempDir temp;
    const fs::path previousTemp = gm::tempDir;
    gm::tempDir = temp.path();
    {
        gm::Rectf area{0, 0, 800, 400}, view{0, 0, 800, 400};
        auto list = std::make_shared<gm::TrackList>();
        list->setup(&area, &view);
        gm::ProjectDocument document{list, std::make_shared<gm::PreviewSettings>(),
                                     std::make_shared<gm::LoadControl>()};
        for (const std::string& name : names) {
            gm::TrackGroupRef group = list->addGroup(gm::DeviceConfig(136), name);
            auto solid = std::make_shared<gm::ZoSolidElement>(gm::Color(1, 0, 0));
            solid->setTimes(1000, 3000);
            group->getTracks()[0]->addElement(solid, false);
        }
        list->deselectAllElements();
        list->deselectAllGroups();
        const gm::ProjectData data = document.getProjectData();
        std::string error;
        ASSERT_TRUE(gm::ProjectArchive::write(archive, data, document.projectToJson(data), &error)) << error;
    }
    gm::tempDir = previousTemp;
}

// The window's pixels as the X server shows them, rows top down, 3 bytes a pixel.
struct Capture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;

    bool white(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return p[0] > 160 && p[1] > 160 && p[2] > 160;
    }
    int whiteIn(int x1, int y1, int x2, int y2) const {
        int count = 0;
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x) count += white(x, y) ? 1 : 0;
        return count;
    }
};

Capture capture(const Geometry& g, const fs::path& file) {
    const char* display = std::getenv("DISPLAY");
    const std::string command = "ffmpeg -loglevel error -y -f x11grab -video_size " + std::to_string(g.width) + "x" +
                                std::to_string(g.height) + " -i '" + std::string(display ? display : ":0") + "+" +
                                std::to_string(g.x) + "," + std::to_string(g.y) +
                                "' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + file.string() + "' 2>&1";
    Capture c;
    if (lwtest::runCommand(command) != 0) return c;
    std::ifstream in(file, std::ios::binary);
    c.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (c.rgb.size() != size_t(g.width) * size_t(g.height) * 3) return Capture{};
    c.width = g.width;
    c.height = g.height;
    return c;
}

// The composition's columns and rows in the 1280x800 window: right of the options panel, from
// below the ruler to above the music row.
constexpr int areaLeftColumn = 250;
constexpr int areaTopRow = 472 + 36;
constexpr int areaBottomRow = 800 - 24 - 16 - 51;

bool black(const Capture& c, int x, int y) {
    const uint8_t* p = &c.rgb[(size_t(y) * size_t(c.width) + size_t(x)) * 3];
    return p[0] < 8 && p[1] < 8 && p[2] < 8;
}

// The tops of the headers shown whole in the composition, found by the black label box at each
// header's left end, 15 rows high; the lanes around it are grey.
std::vector<int> headerTops(const Capture& c) {
    std::vector<int> tops;
    for (int y = areaTopRow + 1; y < areaBottomRow - 15; ++y)
        if (black(c, areaLeftColumn + 1, y) && !black(c, areaLeftColumn + 1, y - 1) && black(c, areaLeftColumn + 1, y + 14))
            tops.push_back(y);
    return tops;
}

class TimelineHeadersApp : public apptest::DrivenAppTest {
protected:
    // Each header shown whole has white text in its name box and none in the rows above it.
    void expectNamesInTheirBoxes(const std::string& when) {
        SCOPED_TRACE(when);
        // The show is rebuilt and drawn a few frames after the last key, later on a loaded machine:
        // the screen is read until it holds the headers with their names, or the wait ends.
        Capture shot;
        std::vector<int> tops;
        const auto namesInBoxes = [&] {
            for (int top : tops) {
                if (top - 20 < areaTopRow) continue;
                if (shot.whiteIn(areaLeftColumn + 33, top, areaLeftColumn + 100, top + 15) <= 15 ||
                    shot.whiteIn(areaLeftColumn + 33, top - 20, areaLeftColumn + 100, top) != 0)
                    return false;
            }
            return true;
        };
        AppRun::waitFor([&] {
            shot = capture(geometry, bin.path() / "shot.rgb");
            tops = shot.width > 0 ? headerTops(shot) : std::vector<int>{};
            return tops.size() >= 2u && namesInBoxes();
        });
        ASSERT_GT(shot.width, 0) << "no capture";
        ASSERT_GE(tops.size(), 2u) << "headers in view";
        for (int top : tops) {
            if (top - 20 < areaTopRow) continue;
            EXPECT_GT(shot.whiteIn(areaLeftColumn + 33, top, areaLeftColumn + 100, top + 15), 15) << "the name in the header at " << top;
            EXPECT_EQ(shot.whiteIn(areaLeftColumn + 33, top - 20, areaLeftColumn + 100, top), 0) << "above the header at " << top;
        }
    }

    std::unique_ptr<AppRun> run;
};

} // namespace

TEST_F(TimelineHeadersApp, NamesStayInTheirHeadersWhenOpenedAndAfterUndoAndRedo) {
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    writeShowWithSolids(archive(), {"Poi", "Clubs", "Hoop"});
    run = std::make_unique<AppRun>(home.home() / "stderr.txt", std::vector<std::string>{archive().string()});
    ASSERT_TRUE(run->started);
    Geometry splash;
    const std::string window = apptest::waitUntilRunning(*run, &splash, &geometry, apptest::finalGeometry());
    ASSERT_FALSE(window.empty()) << lwtest::readFile(home.home() / "stderr.txt");
    ASSERT_TRUE(AppRun::waitFor([&] { return run->title(window).find("show.gmp") != std::string::npos; }))
        << run->title(window);
    expectNamesInTheirBoxes("opened");

    // Ctrl+A selects every element, a step; Ctrl+Z and Ctrl+Y rebuild the show. The pointer
    // stays off the composition: passing over a header would mend what is looked for. Each
    // step is seen done once the composition shows the selection drawn or taken away.
    const int x = geometry.x + areaLeft, y = geometry.y + areaTop, w = geometry.width - areaLeft,
              h = areaBottom - areaTop;
    const std::vector<unsigned char> unselected = apptest::areaNow(x, y, w, h);
    ASSERT_TRUE(xdo("mousemove --sync " + at(700, 200) + " key --clearmodifiers ctrl+a"));
    ASSERT_TRUE(apptest::waitForAreaChange(x, y, w, h, unselected)) << "nothing selected";
    const std::vector<unsigned char> selected = apptest::areaNow(x, y, w, h);
    ASSERT_TRUE(xdo("key --clearmodifiers ctrl+z"));
    ASSERT_TRUE(apptest::waitForAreaChange(x, y, w, h, selected)) << "the selection was not undone";
    expectNamesInTheirBoxes("after undo");
    const std::vector<unsigned char> undone = apptest::areaNow(x, y, w, h);
    ASSERT_TRUE(xdo("key --clearmodifiers ctrl+y"));
    ASSERT_TRUE(apptest::waitForAreaChange(x, y, w, h, undone)) << "the selection was not redone";
    expectNamesInTheirBoxes("after redo");

    kill(run->pid, SIGTERM);
    EXPECT_NE(run->wait(std::chrono::seconds(lwtest::hangSeconds)), -1);
}
