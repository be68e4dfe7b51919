// The timeline in the real binary under Xvfb: a show with two groups is opened from the command
// line, its headers are renamed and dragged with xdotool, and the archive the application saves
// on Ctrl+S is read back with python's zipfile.
#include "AppRunSupport.h"
#include "ScreenWaits.h"
#include "core/Globals.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"
#include "model/DeviceConfig.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "project/LoadControl.h"
#include "project/ProjectArchive.h"
#include "project/ProjectDocument.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using apptest::AppRun;
using apptest::Geometry;
using apptest::PrivateDisplay;

// Writes the show that build makes, as the project writer saves it.
void writeShow(const fs::path& archive, const std::function<void(gm::TrackList&)>& build) {
    lwtest::TempDir temp;
    const fs::path previousTemp = gm::tempDir;
    gm::tempDir = temp.path();
    {
        gm::Rectf area{0, 0, 800, 400}, view{0, 0, 800, 400};
        auto list = std::make_shared<gm::TrackList>();
        list->setup(&area, &view);
        gm::ProjectDocument document{list, std::make_shared<gm::PreviewSettings>(),
                                     std::make_shared<gm::LoadControl>()};
        build(*list);
        const gm::ProjectData data = document.getProjectData();
        std::string error;
        ASSERT_TRUE(gm::ProjectArchive::write(archive, data, document.projectToJson(data), &error)) << error;
    }
    gm::tempDir = previousTemp;
}

// A show with one empty lane per group, named in order.
void writeShow(const fs::path& archive, const std::vector<std::string>& names) {
    writeShow(archive, [&](gm::TrackList& list) {
        for (const std::string& name : names)
            list.addGroup(gm::DeviceConfig(136), name);
    });
}

// The six effect kinds in turn, as the benchmarks' shows have them.
gm::AbstractElementRef effectOfKind(int index) {
    switch (index % 6) {
    case 0: return gm::ZoSolidElement::getDefault()->clone();
    case 1: return gm::ZoGradientElement::getDefault()->clone();
    case 2: return gm::ZoFlashElement::getDefault()->clone();
    case 3: return gm::ZoRainbowElement::getDefault()->clone();
    case 4: return gm::ZoDotsElement::getDefault()->clone();
    default: return gm::ZoPulseElement::getDefault()->clone();
    }
}

// The benchmarks' show in small: groups of the two-segment ZO device, each lane holding effect
// elements of the six kinds in turn, 10 s long with 2.5 s gaps (100 px and 25 px on screen).
constexpr int effectMs = 10000, effectGapMs = 2500;
void writeEffectsShow(const fs::path& archive, const std::vector<std::string>& names, int perLane) {
    writeShow(archive, [&](gm::TrackList& list) {
        int g = 0;
        for (const std::string& name : names) {
            int lane = 0;
            for (const gm::TrackRef& track : list.addGroup(gm::DeviceConfig(2), name)->getTracks()) {
                for (int i = 0; i < perLane; ++i) {
                    gm::AbstractElementRef element = effectOfKind(i + lane + g);
                    const int start = i * (effectMs + effectGapMs);
                    element->setTimes(start, start + effectMs);
                    track->editElements().push_back(element);
                }
                track->setChanged();
                ++lane;
            }
            ++g;
        }
    });
}

// The group names in the saved archive's document, in order, one per line; read by a second
// tool so that our own reader cannot hide a fault of our writer.
std::string savedGroupNames(const fs::path& archive) {
    std::string out;
    const std::string script = "import zipfile,json\n"
                               "z = zipfile.ZipFile('" + archive.string() + "')\n"
                               "d = json.loads(z.read('project.gm3'), object_pairs_hook=lambda p: p)\n"
                               "groups = dict(d)['trackGroups']\n"
                               "for g in groups:\n"
                               "    g = g[1] if isinstance(g, tuple) else g\n"
                               "    print(dict(g)['name'])\n";
    const fs::path file = archive.parent_path() / "names.py";
    lwtest::writeFile(file, script);
    if (lwtest::runCommand("python3 " + file.string() + " 2>&1", &out) != 0) return "error: " + out;
    return out;
}

float groupTop(int index, int count);

// A running application with the show opened, its window found and in its final place and the
// show's lanes drawn, which are laid out a few frames after the title names the show.
struct OpenShow {
    // With effectsPerLane, the groups are two-lane ones holding that many effects per lane.
    explicit OpenShow(const std::vector<std::string>& names, int effectsPerLane = 0)
        : archive(home.home() / "show.gmp"), run((write(archive, names, effectsPerLane), home.home() / "stderr.txt"),
                                                 {archive.string()}) {
        if (!display.started || !run.started) return;
        Geometry splash;
        window = apptest::waitUntilRunning(run, &splash, &geometry, apptest::finalGeometry());
        if (window.empty()) return;
        const int count = int(names.size());
        opened = AppRun::waitFor([&] {
            if (run.title(window).find("show.gmp") == std::string::npos) return false;
            for (int i = 0; i < count; ++i)
                if (!laneDrawn(apptest::pixelAt(geometry.x + 1000, geometry.y + int(groupTop(i, count)) + 40)))
                    return false;
            return true;
        });
    }
    static void write(const fs::path& archive, const std::vector<std::string>& names, int effectsPerLane) {
        if (effectsPerLane > 0)
            writeEffectsShow(archive, names, effectsPerLane);
        else
            writeShow(archive, names);
    }
    // A lane where neither the empty composition nor a window not yet drawn shows.
    static bool laneDrawn(const apptest::Rgb& c) {
        return c.r >= 0 && !apptest::near(c, apptest::Rgb{15, 15, 15}, 4) && !apptest::near(c, apptest::Rgb{0, 0, 0}, 4);
    }

    // Runs xdotool with coordinates inside the main window.
    bool xdo(const std::string& command) { return lwtest::runCommand("xdotool " + command + " 2>&1") == 0; }
    std::string at(float x, float y) const {
        return std::to_string(geometry.x + int(x)) + " " + std::to_string(geometry.y + int(y));
    }
    // Until the title calls the show unsaved: the edit taken.
    bool edited() { return AppRun::waitFor([&] { return run.title(window).find("(unsaved)") != std::string::npos; }); }

    PrivateDisplay display;
    lwtest::ScopedHome home;
    fs::path archive;
    AppRun run;
    std::string window;
    Geometry geometry;
    bool opened = false;
};

// Where the timeline lays out groups of one lane each in a 1280x800 window: the composition area
// starts below the ruler, right of the options panel, and a show shorter than the area sits at
// its bottom, one pixel between groups.
constexpr float areaLeft = 250.0f;       // the options panel's default width
constexpr float areaTop = 472.0f + 36.0f; // the timeline's top below the library, then the ruler
constexpr float areaBottom = 800.0f - 24.0f - 16.0f - 51.0f;
constexpr float laneHeight = 80.0f;

float groupTop(int index, int count) {
    const float showHeight = count * laneHeight + (count - 1);
    return areaBottom - showHeight + index * (laneHeight + 1.0f);
}

} // namespace

TEST(TimelineApp, RenamingAHeaderIsSavedInTheArchive) {
    OpenShow show({"Poi", "Clubs"});
    ASSERT_TRUE(show.display.started) << "cannot start Xvfb";
    ASSERT_TRUE(show.opened) << show.run.title(show.window) << " "
                             << apptest::pixelAt(show.geometry.x + 1000, show.geometry.y + int(groupTop(0, 2)) + 40);
    ASSERT_EQ(savedGroupNames(show.archive), "Poi\nClubs\n");

    // The name field starts 31 pixels into the header at the group's top-left corner.
    const float top = groupTop(0, 2);
    // A double click opens the field with its name selected; the keys follow in order.
    ASSERT_TRUE(show.xdo("mousemove --sync " + show.at(areaLeft + 31 + 8, top + 7) + " click --repeat 2 --delay 80 1"));
    ASSERT_TRUE(show.xdo("type --delay 60 Juggle"));
    ASSERT_TRUE(show.xdo("key Return"));
    ASSERT_TRUE(show.edited()) << show.run.title(show.window);
    ASSERT_TRUE(show.xdo("key ctrl+s"));

    EXPECT_TRUE(AppRun::waitFor([&] { return savedGroupNames(show.archive) == "Juggle\nClubs\n"; }))
        << savedGroupNames(show.archive);
}

TEST(TimelineApp, DraggingAHeaderBelowTheLastGroupIsSavedInTheArchive) {
    OpenShow show({"Poi", "Clubs"});
    ASSERT_TRUE(show.display.started) << "cannot start Xvfb";
    ASSERT_TRUE(show.opened) << show.run.title(show.window) << " "
                             << apptest::pixelAt(show.geometry.x + 1000, show.geometry.y + int(groupTop(0, 2)) + 40);

    // A press on an unselected header arms the move at 20 px; the drop lands after the last group
    // when released within 15 px of its bottom edge.
    const float x = areaLeft + 10, from = groupTop(0, 2) + 7, to = areaBottom - 4;
    // The header takes each motion as it comes.
    ASSERT_TRUE(show.xdo("mousemove --sync " + show.at(x, from) + " mousedown 1"));
    for (float y = from + 10; y < to; y += 10)
        ASSERT_TRUE(show.xdo("mousemove " + show.at(x, y)));
    ASSERT_TRUE(show.xdo("mousemove " + show.at(x, to) + " mouseup 1"));
    ASSERT_TRUE(show.edited()) << show.run.title(show.window);
    ASSERT_TRUE(show.xdo("key ctrl+s"));

    EXPECT_TRUE(AppRun::waitFor([&] { return savedGroupNames(show.archive) == "Clubs\nPoi\n"; }))
        << savedGroupNames(show.archive);
}

// The arrow keys walk the selection; they edit nothing. Down from no selected lane selects the
// first lane, in the upper group, where the opened show had the lower group selected: the step
// the history takes for it must not make the show unsaved, also after the lanes were drawn,
// which computes the effects' column scales for their devices.
TEST(TimelineApp, WalkingDownTheLanesKeepsTheOpenedShowSaved) {
    OpenShow show({"Poi", "Clubs"}, 1);
    ASSERT_TRUE(show.display.started) << "cannot start Xvfb";
    ASSERT_TRUE(show.opened) << show.run.title(show.window);
    const std::string opened = show.run.title(show.window);
    ASSERT_FALSE(apptest::contains(opened, "(unsaved)")) << opened;

    // The first element of each lane ends at 100 px; a selected one shows a white edge there.
    const int edgeX = show.geometry.x + int(areaLeft) + 98;
    const float top = groupTop(0, 2);
    const int firstLaneY = show.geometry.y + int(top + 28), secondLaneY = show.geometry.y + int(top + 60);
    const auto selectedEdge = [](const apptest::Rgb& c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    const auto shows = [&](int selectedY, int otherY) {
        return AppRun::waitFor([&] {
            return selectedEdge(apptest::pixelAt(edgeX, selectedY)) && !selectedEdge(apptest::pixelAt(edgeX, otherY));
        });
    };
    ASSERT_TRUE(show.xdo("key Down"));
    ASSERT_TRUE(shows(firstLaneY, secondLaneY)) << apptest::pixelAt(edgeX, firstLaneY);
    // Sent once the first key's frame is on screen: when the second key's selection shows, the
    // frames since have set the title the first key's step composed.
    ASSERT_TRUE(show.xdo("key Down"));
    ASSERT_TRUE(shows(secondLaneY, firstLaneY)) << apptest::pixelAt(edgeX, secondLaneY);
    EXPECT_EQ(show.run.title(show.window), opened);
}
