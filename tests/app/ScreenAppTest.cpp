// What the real binary shows under Xvfb, driven with xdotool: the preview's group cells while
// the cursor jumps, a group's name beyond ASCII, and the box of a package given at start.
#include "AppRunSupport.h"
#include "ScreenWaits.h"
#include "core/Globals.h"
#include "firmware/FirmwareTestSupport.h"
#include "effects/ZoSolidElement.h"
#include "model/DeviceConfig.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "project/LoadControl.h"
#include "project/ProjectArchive.h"
#include "project/ProjectDocument.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <csignal>
#include <utility>
#include <vector>
#include <string>

namespace {

namespace fs = std::filesystem;
using apptest::AppRun;
using apptest::Geometry;

// Poi groups of these names, the first with a blue element from 2 s to 8 s.
void writeShow(const fs::path& archive, const std::vector<std::string>& names = {"Poi"}) {
    lwtest::TempDir temp;
    const fs::path previousTemp = gm::tempDir;
    gm::tempDir = temp.path();
    {
        gm::Rectf area{0, 0, 800, 400}, view{0, 0, 800, 400};
        auto list = std::make_shared<gm::TrackList>();
        list->setup(&area, &view);
        gm::ProjectDocument document{list, std::make_shared<gm::PreviewSettings>(),
                                     std::make_shared<gm::LoadControl>()};
        gm::TrackGroupRef group;
        for (const std::string& name : names) {
            gm::TrackGroupRef added = list->addGroup(gm::DeviceConfig(136), name);
            if (!group) group = added;
        }
        auto blue = std::make_shared<gm::ZoSolidElement>(gm::Color(0.0f, 0.0f, 1.0f));
        blue->setTimes(2000, 8000);
        group->getFirstTrack()->addElement(blue, false);
        const gm::ProjectData data = document.getProjectData();
        std::string error;
        ASSERT_TRUE(gm::ProjectArchive::write(archive, data, document.projectToJson(data), &error)) << error;
    }
    gm::tempDir = previousTemp;
}

class ScreenApp : public apptest::DrivenAppTest {
protected:
    // The final window of the run once its title names the show; empty when it never came.
    std::string openedWith(AppRun& run, const std::string& showName) {
        if (!run.started) return {};
        Geometry splash;
        const std::string window = apptest::waitUntilRunning(run, &splash, &geometry, apptest::finalGeometry());
        if (window.empty() ||
            !AppRun::waitFor([&] { return run.title(window).find(showName) != std::string::npos; }))
            return {};
        return window;
    }
};

// The ruler spans 10 px per second from time 0 at x = 250; the one group's cell stands in the
// preview's right half.
constexpr float rulerY = 492.0f, timeZeroX = 250.0f, pixelsPerSecond = 10.0f;
constexpr float cellX = 990.0f, cellY = 225.0f;

TEST_F(ScreenApp, TheGroupCellShowsTheElementWhereTheCursorWasMoved) {
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    const fs::path show = home.home() / "show.gmp";
    writeShow(show);
    AppRun run(home.home() / "stderr.txt", {show.string()});
    const std::string window = openedWith(run, "show.gmp");
    ASSERT_FALSE(window.empty());
    const int x = geometry.x + int(cellX), y = geometry.y + int(cellY);
    const apptest::Rgb black{0, 0, 0}, blue{0, 0, 255};
    // The cell's white outline shows that the preview was drawn; nothing is under the cursor at 0 s.
    ASSERT_TRUE(AppRun::waitFor([&] {
        return apptest::rowShows(x - 90, x - 60, y, {255, 255, 255}, 20);
    })) << "no group cell";
    ASSERT_TRUE(apptest::near(apptest::pixelAt(x, y), black));

    // A click on the ruler at 5 s moves the cursor into the element, at 9 s out of it again.
    for (const auto& [seconds, colour] : {std::pair<float, apptest::Rgb>{5.0f, blue}, {9.0f, black}}) {
        apptest::pastDoubleClickTime();
        ASSERT_TRUE(xdo("mousemove --sync " + at(timeZeroX + seconds * pixelsPerSecond, rulerY) + " click 1"));
        const bool shown = apptest::waitForPixel(x, y, [&](const apptest::Rgb& c) { return apptest::near(c, colour); },
                                                 std::chrono::seconds(lwtest::hangSeconds));
        EXPECT_TRUE(shown) << "cursor at " << seconds << " s: the cell shows " << apptest::pixelAt(x, y);
    }
    ASSERT_TRUE(apptest::closeWindow(std::stoul(window)));
    EXPECT_EQ(run.wait(), 0);
}

// The cell keeps what stands under the cursor between changes, and follows every change: the
// element under the cursor deleted with the Delete key, the deletion undone and redone.
TEST_F(ScreenApp, TheGroupCellFollowsAnEditAndItsUndo) {
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    const fs::path show = home.home() / "show.gmp";
    writeShow(show);
    AppRun run(home.home() / "stderr.txt", {show.string()});
    const std::string window = openedWith(run, "show.gmp");
    ASSERT_FALSE(window.empty());
    const int x = geometry.x + int(cellX), y = geometry.y + int(cellY);
    const apptest::Rgb black{0, 0, 0}, blue{0, 0, 255};
    auto cellShows = [&](const apptest::Rgb& colour) {
        return apptest::waitForPixel(x, y, [&](const apptest::Rgb& c) { return apptest::near(c, colour); },
                                     std::chrono::seconds(lwtest::hangSeconds));
    };
    ASSERT_TRUE(AppRun::waitFor([&] {
        return apptest::rowShows(x - 90, x - 60, y, {255, 255, 255}, 20);
    })) << "no group cell";
    // The cursor into the element at 5 s, then the element selected with a click on its lane.
    ASSERT_TRUE(xdo("mousemove --sync " + at(timeZeroX + 5.0f * pixelsPerSecond, rulerY) + " click 1"));
    ASSERT_TRUE(cellShows(blue)) << "cursor at 5 s: the cell shows " << apptest::pixelAt(x, y);
    apptest::pastDoubleClickTime();
    ASSERT_TRUE(xdo("mousemove --sync " + at(timeZeroX + 5.0f * pixelsPerSecond, apptest::laneY) + " click 1"));
    ASSERT_TRUE(xdo("windowfocus --sync " + window));
    const struct {
        const char* keys;
        apptest::Rgb shown;
    } steps[] = {{"Delete", black}, {"ctrl+z", blue}, {"ctrl+y", black}};
    for (const auto& step : steps) {
        ASSERT_TRUE(xdo(std::string("key --clearmodifiers ") + step.keys));
        EXPECT_TRUE(cellShows(step.shown)) << "after " << step.keys << " the cell shows " << apptest::pixelAt(x, y);
    }
    ASSERT_TRUE(apptest::closeWindow(std::stoul(window)));
    EXPECT_EQ(run.wait(), 0);
}

// A group named with a letter beyond ASCII shows it in its header, where it used to leave a gap:
// the header "Sh\xC3\xB6w" has more lit pixels than the header "Sh w" of the group below.
TEST_F(ScreenApp, AGroupsNameShowsEveryLetter) {
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    const fs::path show = home.home() / "show.gmp";
    writeShow(show, {"Sh\xC3\xB6w", "Sh w"});
    AppRun run(home.home() / "stderr.txt", {show.string()});
    const std::string window = openedWith(run, "show.gmp");
    ASSERT_FALSE(window.empty());
    // The header labels of the two groups, one lane (80 px) apart.
    constexpr int labelX = 280, labelWidth = 60, firstLabelY = 547, labelHeight = 17, laneHeight = 81;
    auto whitePixels = [&](int y) {
        const std::vector<unsigned char> rgb =
            apptest::areaNow(geometry.x + labelX, geometry.y + y, labelWidth, labelHeight);
        int n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            n += std::min({rgb[i], rgb[i + 1], rgb[i + 2]}) > 150;
        return n;
    };
    ASSERT_TRUE(AppRun::waitFor([&] { return whitePixels(firstLabelY + laneHeight) > 20; })) << "no header label";
    EXPECT_GT(whitePixels(firstLabelY), whitePixels(firstLabelY + laneHeight) + 10);
    ASSERT_TRUE(apptest::closeWindow(std::stoul(window)));
    EXPECT_EQ(run.wait(), 0);
}

// A package given on the command line is imported while the splash shows; the box that says so
// stands in the middle of the final window, not of the splash.
TEST_F(ScreenApp, TheBoxOfAnImportedPackageStandsInTheWindowsMiddle) {
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    const fs::path package = home.home() / "good.gfw";
    fwtest::writeZip(package, {{"firmware.cfg", fwtest::py(R"({"timestamp": 1234})")}});
    const fs::path errFile = home.home() / "stderr.txt";
    AppRun run(errFile, {package.string()});
    ASSERT_TRUE(run.started);
    Geometry splash;
    const std::string window = apptest::waitUntilRunning(run, &splash, &geometry, apptest::finalGeometry());
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(AppRun::waitFor([&] {
        return lwtest::readFile(errFile).find("Shown: Firmware package has been updated.") != std::string::npos;
    }));
    // The box, 300 x 150, in its grey over the black preview at the window's middle, with its Ok
    // button 100 px right of and 44 px below the middle.
    const apptest::Rgb box{41, 41, 41}, button{93, 93, 93};
    const int cx = geometry.x + geometry.width / 2, cy = geometry.y + geometry.height / 2;
    auto boxShown = [&] {
        return apptest::near(apptest::pixelAt(cx, cy), box, 4) &&
               apptest::near(apptest::pixelAt(cx + 100, cy + 44), button, 4);
    };
    EXPECT_TRUE(AppRun::waitFor(boxShown, std::chrono::seconds(lwtest::hangSeconds)))
        << "the box is not in the middle: " << apptest::pixelAt(cx, cy) << apptest::pixelAt(cx + 100, cy + 44);
    ASSERT_TRUE(xdo("key --clearmodifiers Return"));
    ASSERT_TRUE(AppRun::waitFor([&] { return !apptest::near(apptest::pixelAt(cx, cy), box, 4); }))
        << "Return closes the box";
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait(), 0);
}

} // namespace
