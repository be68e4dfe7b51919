// The option panels in the real binary under Xvfb: a flash element is selected on the timeline,
// its repeats and colour are changed in the options panel with xdotool, the colour edit is undone
// and redone, each shown on the timeline, and the archive saved on Ctrl+S is read back with
// python's zipfile.
#include "AppRunSupport.h"
#include "ScreenWaits.h"
#include "core/Globals.h"
#include "effects/ZoFlashElement.h"
#include "model/DeviceConfig.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "project/LoadControl.h"
#include "project/ProjectArchive.h"
#include "project/ProjectDocument.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace apptest {
bool closeWindow(unsigned long window);
}

namespace {

namespace fs = std::filesystem;
using apptest::AppRun;
using apptest::Geometry;

// One poi group with one flash element over its first ten seconds, then short ones enough for the
// timeline to draw the lane as a row of pixels, which it keeps while nothing in it changes.
void writeFlashShow(const fs::path& archive) {
    lwtest::TempDir temp;
    const fs::path previousTemp = gm::tempDir;
    gm::tempDir = temp.path();
    {
        gm::Rectf area{0, 0, 800, 400}, view{0, 0, 800, 400};
        auto list = std::make_shared<gm::TrackList>();
        list->setup(&area, &view);
        gm::ProjectDocument document{list, std::make_shared<gm::PreviewSettings>(),
                                     std::make_shared<gm::LoadControl>()};
        gm::TrackGroupRef group = list->addGroup(gm::DeviceConfig(136), "Poi");
        auto flash = std::make_shared<gm::ZoFlashElement>(gm::Color(0.0f, 0.0f, 1.0f), gm::Color(0.0f), 50, 100);
        flash->setTimes(0, 10000);
        group->getFirstTrack()->addElement(flash, false);
        for (int i = 0; i < 12; ++i) {
            auto more = std::make_shared<gm::ZoFlashElement>(gm::Color(0.0f, 1.0f, 0.0f), gm::Color(0.0f), 50, 100);
            more->setTimes(11000 + i * 1000, 11500 + i * 1000);
            group->getFirstTrack()->addElement(more, false);
        }
        const gm::ProjectData data = document.getProjectData();
        std::string error;
        ASSERT_TRUE(gm::ProjectArchive::write(archive, data, document.projectToJson(data), &error)) << error;
    }
    gm::tempDir = previousTemp;
}

// "red green blue period ratio" of the archive's flash element (colours 0-255), read by python.
std::string savedFlash(const fs::path& archive) {
    const std::string script =
        "import zipfile,json\n"
        "d = json.loads(zipfile.ZipFile('" + archive.string() + "').read('project.gm3'))\n"
        "def walk(n):\n"
        "    if isinstance(n, dict):\n"
        "        if 'ratio' in n: return n\n"
        "        n = list(n.values())\n"
        "    if isinstance(n, list):\n"
        "        for c in n:\n"
        "            r = walk(c)\n"
        "            if r: return r\n"
        "    return None\n"
        "f = walk(d)\n"
        "c = f['colorStart']\n"
        "c = [c[k] for k in ('r','g','b')] if isinstance(c, dict) else c\n"
        "print(' '.join(str(int(round(float(v) * 255))) for v in c[:3]), f['period'], f['ratio'])\n";
    const fs::path file = archive.parent_path() / "flash.py";
    lwtest::writeFile(file, script);
    std::string out;
    if (lwtest::runCommand("python3 " + file.string() + " 2>&1", &out) != 0) return "error: " + out;
    return out;
}

class OptionsApp : public apptest::DrivenAppTest {};

TEST_F(OptionsApp, AnElementEditedInThePanelIsSavedWithExactlyTheEditedValues) {
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    const fs::path show = home.home() / "show.gmp";
    writeFlashShow(show);
    ASSERT_EQ(savedFlash(show), "0 0 255 100 50\n");
    AppRun run(home.home() / "stderr.txt", {show.string()});
    ASSERT_TRUE(run.started);
    Geometry splash;
    const std::string window = apptest::waitUntilRunning(run, &splash, &geometry, apptest::finalGeometry());
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(AppRun::waitFor([&] { return run.title(window).find("show.gmp") != std::string::npos; }));

    // The lane of the one group ends above the music row; the element spans its first 100 px.
    // It is clicked once drawn, a few frames after the title names the show: neither the empty
    // composition nor the lane's background shows there.
    const apptest::Rgb emptyArea{15, 15, 15}, laneBackground{28, 28, 28}, black{0, 0, 0};
    ASSERT_TRUE(apptest::waitForPixel(geometry.x + 290, geometry.y + 669, [&](const apptest::Rgb& c) {
        return c.r >= 0 && !apptest::near(c, emptyArea, 4) && !apptest::near(c, laneBackground, 4) &&
               !apptest::near(c, black, 4);
    })) << "the element was not drawn: " << apptest::pixelAt(geometry.x + 290, geometry.y + 669);
    unsigned char before[3] = {0, 0, 0};
    ASSERT_TRUE(apptest::screenPixel(geometry.x + 110, geometry.y + 569, before));
    ASSERT_TRUE(xdo("mousemove --sync " + at(290, 669) + " click 1"));
    // The flash panel's repeat count once the panel is drawn (a slow frame can keep it back),
    // then colour A's red field after scrolling the panel down.
    ASSERT_TRUE(AppRun::waitFor([&] {
        unsigned char rgb[3] = {0, 0, 0};
        return apptest::screenPixel(geometry.x + 110, geometry.y + 569, rgb) &&
               (rgb[0] != before[0] || rgb[1] != before[1] || rgb[2] != before[2]);
    })) << "the flash panel did not open";
    // Each step waits for the screen to show what the one before did: a slow frame takes every
    // event queued since the frame before at once.
    const int left = geometry.x, top = geometry.y;
    // The repeat field is lighter while edited than at rest; selected text is blue.
    const apptest::Rgb atRest{20, 20, 20}, selection{0, 122, 203};
    // The left part of the period field, which the repeat count sets; its right part lies under
    // the repeat field's tooltip once that shows.
    const int periodX = left + 76, periodY = top + 600, periodW = 31, periodH = 17;
    const std::vector<unsigned char> period = apptest::areaNow(periodX, periodY, periodW, periodH);
    // A click of its own, apart from the one on the element; the field takes the keys in order.
    ASSERT_TRUE(apptest::clickApart(left + 110, top + 569));
    ASSERT_TRUE(xdo("key ctrl+a"));
    ASSERT_TRUE(AppRun::waitFor([&] { return apptest::rowShows(left + 110, left + 132, top + 569, selection, 4); }))
        << "the repeat count was not selected";
    ASSERT_TRUE(xdo("type --delay 80 4"));
    ASSERT_TRUE(AppRun::waitFor([&] { return !apptest::rowShows(left + 110, left + 132, top + 569, selection, 4); }));
    ASSERT_TRUE(xdo("key Return"));
    ASSERT_TRUE(AppRun::waitFor([&] { return apptest::near(apptest::pixelAt(left + 100, top + 569), atRest, 4); }))
        << "the repeat field is still edited";
    ASSERT_TRUE(apptest::waitForAreaChange(periodX, periodY, periodW, periodH, period)) << "the period did not follow";
    ASSERT_TRUE(xdo("mousemove --sync " + at(100, 600) + " click 5 click 5"));
    // Two turns of 100 points each bring colour A's red field into view; the panel eases there over
    // several frames. The field is clicked once its box, 16 rows high, covers the rows around the click.
    const apptest::Rgb box{62, 62, 66};
    auto boxAt = [&](int y) { return apptest::near(apptest::pixelAt(left + 142, top + y), box, 4); };
    ASSERT_TRUE(AppRun::waitFor([&] { return boxAt(747) && boxAt(751) && boxAt(755); }))
        << "the colour fields did not scroll into view: " << apptest::pixelAt(left + 142, top + 747)
        << apptest::pixelAt(left + 142, top + 755);
    ASSERT_TRUE(apptest::clickApart(left + 142, top + 751));
    ASSERT_TRUE(xdo("key ctrl+a"));
    ASSERT_TRUE(AppRun::waitFor([&] { return apptest::rowShows(left + 128, left + 156, top + 751, selection, 4); }))
        << "the red value was not selected";
    // The colour ring and triangle, which show colour A; the pointer is off them from here on.
    const int ringX = left + 25, ringY = top + 530, ringW = 170, ringH = 160;
    const std::vector<unsigned char> blue = apptest::areaNow(ringX, ringY, ringW, ringH);
    // The element on the timeline, left of where it was clicked.
    const int laneX = left + 240, laneY = top + 665, laneW = 40, laneH = 8;
    const std::vector<unsigned char> blueOnLane = apptest::areaNow(laneX, laneY, laneW, laneH);
    ASSERT_TRUE(xdo("type --delay 80 255"));
    ASSERT_TRUE(AppRun::waitFor([&] { return !apptest::rowShows(left + 128, left + 156, top + 751, selection, 4); }));
    ASSERT_TRUE(xdo("key Return"));
    ASSERT_TRUE(apptest::waitForAreaChange(ringX, ringY, ringW, ringH, blue)) << "colour A did not change";
    ASSERT_TRUE(apptest::waitForAreaChange(laneX, laneY, laneW, laneH, blueOnLane)) << "the timeline kept the old colour";
    const std::vector<unsigned char> magenta = apptest::areaNow(ringX, ringY, ringW, ringH);
    const std::vector<unsigned char> magentaOnLane = apptest::areaNow(laneX, laneY, laneW, laneH);
    // Away from any field, so that the shortcuts reach the history.
    ASSERT_TRUE(xdo("mousemove --sync " + at(700, 560) + " key ctrl+z"));
    ASSERT_TRUE(apptest::waitForAreaChange(ringX, ringY, ringW, ringH, magenta)) << "the colour was not undone";
    ASSERT_TRUE(AppRun::waitFor([&] { return apptest::areaNow(laneX, laneY, laneW, laneH) == blueOnLane; }))
        << "the timeline did not show the colour undone";
    const std::vector<unsigned char> undone = apptest::areaNow(ringX, ringY, ringW, ringH);
    ASSERT_TRUE(xdo("key ctrl+s"));
    ASSERT_TRUE(AppRun::waitFor([&] { return savedFlash(show) == "0 0 255 2500 50\n"; }))
        << "the colour undone, the repeats kept: " << savedFlash(show);
    ASSERT_TRUE(xdo("key ctrl+y"));
    ASSERT_TRUE(apptest::waitForAreaChange(ringX, ringY, ringW, ringH, undone)) << "the colour was not redone";
    ASSERT_TRUE(AppRun::waitFor([&] { return apptest::areaNow(laneX, laneY, laneW, laneH) == magentaOnLane; }))
        << "the timeline did not show the redone colour";
    ASSERT_TRUE(xdo("key ctrl+s"));
    EXPECT_TRUE(AppRun::waitFor([&] { return savedFlash(show) == "255 0 255 2500 50\n"; })) << savedFlash(show);

    ASSERT_TRUE(apptest::closeWindow(std::stoul(window)));
    EXPECT_EQ(run.wait(), 0);
}

} // namespace
