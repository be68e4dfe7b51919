// The library in the real binary under Xvfb: a new user makes a prop, drags effect tiles from
// the "Colors" library onto its lane, moves and resizes what was placed, undoes the last step,
// saves with Ctrl+S and exports the ZO script; python's zipfile reads the saved archive back.
#include "AppRunSupport.h"
#include "ScreenWaits.h"
#include "core/Globals.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>


#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using apptest::AppRun;
using apptest::laneY;
using apptest::Geometry;

// Every element of the saved document as "group/lane type start-end", one per line, read by
// python's zipfile so that our own reader cannot hide a fault of our writer.
std::string savedElements(const fs::path& archive) {
    const fs::path file = archive.parent_path() / "elements.py";
    lwtest::writeFile(file, "import json, sys, zipfile\n"
                            "z = zipfile.ZipFile(sys.argv[1])\n"
                            "assert z.testzip() is None\n"
                            "d = json.loads(z.read('project.gm3'))\n"
                            "for g, group in enumerate(d['trackGroups']):\n"
                            "    for l, lane in enumerate(group['tracks']):\n"
                            "        es = lane['elements']\n"
                            "        for e in (es.values() if isinstance(es, dict) else es):\n"
                            "            print('%d/%d %d %d-%d' % (g, l, e['type'], e['startTime'], e['endTime']))\n");
    std::string out;
    if (lwtest::runCommand("python3 '" + file.string() + "' '" + archive.string() + "' 2>&1", &out) != 0)
        return "error: " + out;
    return out;
}

// Where things lie in the 1280x800 window: the library's effect tiles in three columns of 128 px
// (the 400 px library less its 16 px bar), the tabs under the library, and the new one-lane prop
// at the bottom of the composition, whose time 0 lies at the options panel's right edge.
constexpr float tabsY = 455.0f, colorsX = 110.0f;
constexpr float tileRowY[] = {84.0f, 214.0f};
constexpr float tileColumnX[] = {64.0f, 192.0f, 320.0f};
constexpr float timeZeroX = 250.0f;

// The time under x at the default zoom (0.01 px per ms), rounded as the timeline rounds it.
int timeAt(float x) { return int(std::lround(double(x - timeZeroX) / double(gm::defaultTimelineZoom))); }

// Rows of the lane to look at: the top one, where a selected element has its white outline,
// and one clear of the pointer's cursor.
constexpr int laneTopY = 629, laneLookY = 700;

using Pixel = apptest::Rgb;

const Pixel laneBackground{28, 28, 28}, white{255, 255, 255}, tileBlue{0, 171, 255}, headerMagenta{153, 5, 125};

class LibraryDropApp : public apptest::DrivenAppTest {
protected:
    void SetUp() override {
        // The save dialog gets the archive, the export's folder dialog the export folder; what
        // was asked is noted.
        installZenity("echo \"$@\" >> \"" + (bin.path() / "asked").string() + "\"\n"
                      "case \"$*\" in *--save*) printf '%s\\n' \"" + archive().string() + "\" ;;\n"
                      "*) printf '%s\\n' \"" + exportDir().string() + "\" ;; esac\n");
        std::filesystem::create_directories(exportDir());
    }
    fs::path exportDir() const { return bin.path() / "export"; }

    Pixel pixel(float x, float y) const { return apptest::pixelAt(geometry.x + int(x), geometry.y + int(y)); }
    // Waits until the app has drawn what the last input did, then keeps the next press apart.
    bool waitForScreen(const std::function<bool()>& shown, const std::string& what) {
        if (!AppRun::waitFor(shown, std::chrono::seconds(lwtest::hangSeconds))) {
            ADD_FAILURE() << "the screen never showed " << what;
            return false;
        }
        apptest::pastDoubleClickTime();
        return true;
    }
    // The lane shows an element from x1 to x2 and none just beyond either end; selected, it
    // also has the white outline.
    bool laneShows(float x1, float x2, bool selected) const {
        return pixel(x1 + 4, laneLookY) != laneBackground && pixel(x2 - 4, laneLookY) != laneBackground &&
               pixel(x1 - 4, laneLookY) == laneBackground && pixel(x2 + 4, laneLookY) == laneBackground &&
               (!selected || pixel((x1 + x2) / 2, laneTopY) == white);
    }
};

} // namespace

TEST_F(LibraryDropApp, EffectTilesDroppedOntoAPropAreSavedAndExported) {
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    AppRun run(home.home() / "stderr.txt", {});
    ASSERT_TRUE(run.started);
    Geometry splash;
    const std::string window = apptest::waitUntilRunning(run, &splash, &geometry, apptest::finalGeometry());
    ASSERT_FALSE(window.empty()) << lwtest::readFile(home.home() / "stderr.txt");

    // A new prop: Ctrl+T on an empty show opens the tool bar's new-track menu below "New track";
    // "ZO Device", then "Standard track" in its submenu. Its lane header shows before the tab's click.
    ASSERT_TRUE(apptest::addStandardZoProp(geometry));
    ASSERT_TRUE(waitForScreen([&] { return pixel(345, 632) == headerMagenta; }, "the new prop's header"));
    // The library shows the effect tiles only at its next update: the Solid tile, all blue where
    // the image library's checker tile lay.
    ASSERT_TRUE(xdo("mousemove --sync " + at(colorsX, tabsY) + " click 1"));
    ASSERT_TRUE(waitForScreen([&] { return pixel(30, 50) == tileBlue && pixel(64, 84) == tileBlue && pixel(98, 118) == tileBlue; },
                              "the Colors tiles"));
    // Carries a tile to the lane in steps (the drag events the timeline sees, taken one by one as
    // they come) until the tile's ghost, whose top left corner follows the pointer's time and
    // height, reaches the drop point; releases it there, then moves on to the end time until the
    // placed length follows, and clicks to finish the placement once the element shows selected.
    auto drop = [&](float tileX, float tileY, float dropX, float endX) {
        const float ghostX = dropX + 50.0f, ghostY = laneY + 20.0f;
        const Pixel empty = pixel(ghostX, ghostY);
        ASSERT_TRUE(xdo("mousemove --sync " + at(tileX, tileY) + " mousedown 1"));
        for (int i = 1; i <= 8; ++i) {
            const float x = tileX + (dropX - tileX) * float(i) / 8.0f, y = tileY + (laneY - tileY) * float(i) / 8.0f;
            ASSERT_TRUE(xdo("mousemove " + at(x, y)));
        }
        ASSERT_TRUE(waitForScreen([&] { return pixel(ghostX, ghostY) != empty; }, "the carried tile at the drop point"));
        ASSERT_TRUE(xdo("mouseup 1"));
        for (int i = 1; i <= 4; ++i)
            ASSERT_TRUE(xdo("mousemove " + at(dropX + (endX - dropX) * float(i) / 4.0f, laneY)));
        ASSERT_TRUE(waitForScreen([&] { return laneShows(dropX, endX, false); }, "the placed length follow the pointer"));
        ASSERT_TRUE(xdo("click 1"));
        ASSERT_TRUE(waitForScreen([&] { return laneShows(dropX, endX, true); }, "the placed element selected"));
    };
    drop(tileColumnX[0], tileRowY[0], 350.0f, 450.0f); // solid
    drop(tileColumnX[2], tileRowY[0], 550.0f, 650.0f); // rainbow
    drop(tileColumnX[0], tileRowY[1], 750.0f, 850.0f); // flash
    ASSERT_FALSE(HasFatalFailure());

    // The rainbow moved 50 px to the right by its middle, released once drawn there.
    ASSERT_TRUE(xdo("mousemove --sync " + at(600, laneY) + " mousedown 1"));
    for (int i = 1; i <= 5; ++i) ASSERT_TRUE(xdo("mousemove " + at(600.0f + 10.0f * float(i), laneY)));
    ASSERT_TRUE(waitForScreen([&] { return laneShows(600, 700, false); }, "the rainbow moved"));
    const std::string afterMove = std::to_string(timeAt(600)) + "-" + std::to_string(timeAt(700));

    // Released, and at once the flash's end edge dragged 50 px to the right, released once drawn
    // there: all of it can reach the application in one frame, and the move must still be an
    // undo step of its own. The edge is found under the pointer as it moves there, ahead of the
    // press.
    std::string releaseAndResize = "mouseup 1 mousemove --sync " + at(849, laneY) + " mousedown 1";
    for (int i = 1; i <= 5; ++i) releaseAndResize += " mousemove " + at(849.0f + 10.0f * float(i), laneY);
    ASSERT_TRUE(xdo(releaseAndResize));
    ASSERT_TRUE(waitForScreen([&] { return laneShows(750, 899, false); }, "the flash resized"));
    ASSERT_TRUE(xdo("mouseup 1"));

    const std::string solid = "0/0 2 " + std::to_string(timeAt(350)) + "-" + std::to_string(timeAt(450)) + "\n";
    const std::string rainbow = "0/0 5 " + afterMove + "\n";
    const std::string flash = "0/0 4 " + std::to_string(timeAt(750)) + "-";
    // Saved before the undo, asked where (the new project has no file yet): the resized end
    // follows the pointer.
    ASSERT_TRUE(xdo("key --clearmodifiers ctrl+s"));
    const std::string resized = solid + rainbow + flash + std::to_string(timeAt(899)) + "\n";
    EXPECT_TRUE(AppRun::waitFor([&] { return savedElements(archive()) == resized; }, std::chrono::seconds(lwtest::hangSeconds)))
        << savedElements(archive()) << "expected\n" << resized;

    // One Ctrl+Z takes back the resize alone; saved again once the flash shows its old end.
    ASSERT_TRUE(xdo("key --clearmodifiers ctrl+z"));
    ASSERT_TRUE(waitForScreen([&] { return laneShows(750, 850, false) && laneShows(600, 700, false); }, "the resize undone"));
    ASSERT_TRUE(xdo("key --clearmodifiers ctrl+s"));
    const std::string expected = solid + rainbow + flash + std::to_string(timeAt(850)) + "\n";
    EXPECT_TRUE(AppRun::waitFor([&] { return savedElements(archive()) == expected; }, std::chrono::seconds(lwtest::hangSeconds)))
        << savedElements(archive()) << "expected\n" << expected;

    // The export of the new prop, selected by a click on its header: File, Export,
    // "Export .qsf", the folder answered by the stand-in dialog.
    // The File title and each row are clicked apart from the click before; each row is hovered
    // until it shows its highlight, the pointer going along "Export" to its submenu.
    ASSERT_TRUE(apptest::clickApart(geometry.x + 300, geometry.y + 636));
    ASSERT_TRUE(apptest::clickApart(geometry.x + 40, geometry.y + 15));
    ASSERT_TRUE(apptest::hoverRow(geometry.x + 60, geometry.y + 220)) << "Export";
    ASSERT_TRUE(xdo("mousemove " + at(170, 220) + " mousemove " + at(278, 220)));
    ASSERT_TRUE(apptest::hoverRow(geometry.x + 278, geometry.y + 220)) << "Export .qsf";
    ASSERT_TRUE(xdo("click 1"));
    const fs::path script = exportDir() / "Device 1.qsf";
    ASSERT_TRUE(AppRun::waitFor([&] { return fs::exists(script) && !lwtest::readFile(script).empty(); },
                                std::chrono::seconds(lwtest::hangSeconds)))
        << lwtest::readFile(bin.path() / "asked");
    const std::string text = lwtest::readFile(script);
    // The prop's name, then the elements in time order with black between them.
    const std::string lines[] = {
        "Device 1\n",
        "0ms: setrgb AB 0ms > 0, 0, 0\n",
        "\n" + std::to_string(timeAt(350)) + "ms: setrgb AB 0ms > ",
        std::to_string(timeAt(450)) + "ms: setrgb AB 0ms > 0, 0, 0\n",
        "\n# rainbow\n" + std::to_string(timeAt(600)) + "ms: setrgb AB 0ms > ",
        std::to_string(timeAt(700)) + "ms: setrgb AB 0ms > 0, 0, 0\n",
        "\n# flash\n" + std::to_string(timeAt(750)) + "ms: loop ",
        "ms: end\n",
    };
    size_t from = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find(line, from);
        EXPECT_NE(found, std::string::npos) << "missing in order: " << line << "\nin:\n" << text;
        if (found != std::string::npos) from = found + line.size();
    }
    EXPECT_EQ(text.find("# gradient"), std::string::npos);
    // Ended as a window manager would, so that nothing of this run lingers for the next.
    kill(run.pid, SIGTERM);
    EXPECT_NE(run.wait(std::chrono::seconds(lwtest::hangSeconds)), -1);
}
