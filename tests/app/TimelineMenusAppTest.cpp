// The timeline's right-click menus and its tool bar in the real binary under Xvfb: props are
// added, duplicated and changed through the menus, elements deleted from theirs, and the start
// time, duration, zoom and sequence repeat set in the tool bar; python's zipfile reads back the
// archive the application saves on Ctrl+S.
#include "AppRunSupport.h"
#include "ScreenWaits.h"
#include "core/Globals.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>


#include <cmath>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using apptest::AppRun;
using apptest::Geometry;

// The saved document in short, read by python's zipfile so that our own reader cannot hide a
// fault of our writer: the sequence repeat, then per group its name and device type and per
// element "lane type start-end".
std::string savedShow(const fs::path& archive) {
    const fs::path file = archive.parent_path() / "show.py";
    lwtest::writeFile(file, "import json, sys, zipfile\n"
                            "z = zipfile.ZipFile(sys.argv[1])\n"
                            "assert z.testzip() is None\n"
                            "d = json.loads(z.read('project.gm3'))\n"
                            "print('repeat %s' % d['solution']['repeat'])\n"
                            "for group in d['trackGroups']:\n"
                            "    print('%s: %d' % (group['name'], group['deviceConfig']['type']))\n"
                            "    for l, lane in enumerate(group['tracks']):\n"
                            "        es = lane['elements']\n"
                            "        for e in (es.values() if isinstance(es, dict) else es):\n"
                            "            print('  %d %d %d-%d' % (l, e['type'], e['startTime'], e['endTime']))\n");
    std::string out;
    if (lwtest::runCommand("python3 '" + file.string() + "' '" + archive.string() + "' 2>&1", &out) != 0)
        return "error: " + out;
    return out;
}

// What the screen shows: the Solid tile, the empty composition and a lane, the drag's ghost of
// the tile over a lane, and a solid element in its default colour.
const apptest::Rgb solidTile{0, 171, 255};
const apptest::Rgb emptyArea{15, 15, 15};
bool ghostOverLane(const apptest::Rgb& c) { return c.b > 90 && c.b > c.r + 60; }
bool solidElement(const apptest::Rgb& c) { return c.b > 180 && c.r < 60; }
bool selectionEdge(const apptest::Rgb& c) { return c.r > 200 && c.g > 200 && c.b > 200; }

// Where things lie in the 1280x800 window: the tool bar's row, the "Colors" tab and its Solid
// tile, and the composition, whose time 0 lies at the options panel's right edge. Lanes are 80 px
// high and sit at the bottom of the composition, one pixel apart.
constexpr float toolsY = 458.0f;
constexpr float startTimeX = 576.0f, durationX = 646.0f, seqRepeatX = 1021.0f, zoomInX = 1249.0f;
constexpr float tabsY = 455.0f, colorsX = 110.0f;
constexpr float solidX = 64.0f, solidY = 84.0f;
constexpr float timeZeroX = 250.0f;
constexpr float lowerHeaderY = 636.0f, lowerLaneY = 669.0f; // the bottom group
constexpr float upperHeaderY = 555.0f;                    // the one above it
constexpr float emptyY = 520.0f;                          // above two groups, below the ruler

// The time under x at the default zoom (0.01 px per ms), rounded as the timeline rounds it.
int timeAt(float x) { return int(std::lround(double(x - timeZeroX) / double(gm::defaultTimelineZoom))); }

class TimelineMenusApp : public apptest::DrivenAppTest {
protected:
    // The stand-in answers the save dialog of the new show.
    void SetUp() override { installZenity("printf '%s\\n' \"" + archive().string() + "\"\n"); }

    // Starts the application on a new show and waits for its final window and the empty
    // composition drawn in it.
    void start() {
        ASSERT_TRUE(display.started) << "cannot start Xvfb";
        run = std::make_unique<AppRun>(home.home() / "stderr.txt");
        ASSERT_TRUE(run->started);
        Geometry splash;
        window = apptest::waitUntilRunning(*run, &splash, &geometry, apptest::finalGeometry());
        ASSERT_FALSE(window.empty()) << lwtest::readFile(home.home() / "stderr.txt");
        ASSERT_TRUE(waitForPixel(700, 600, [](const apptest::Rgb& c) { return apptest::near(c, emptyArea, 4); }))
            << "no composition drawn: " << apptest::pixelAt(sx(700), sy(600));
    }
    // Ends the run as a window manager would, so that nothing of it lingers for the next test.
    void stop() {
        kill(run->pid, SIGTERM);
        EXPECT_NE(run->wait(std::chrono::seconds(lwtest::hangSeconds)), -1);
    }

    // The window's point in screen coordinates.
    int sx(float x) const { return geometry.x + int(x); }
    int sy(float y) const { return geometry.y + int(y); }
    bool waitForPixel(float x, float y, const std::function<bool(const apptest::Rgb&)>& check) {
        return apptest::waitForPixel(sx(x), sy(y), check);
    }
    // Waits until a group's lane or header lies at y.
    void expectLaneAt(float y) {
        ASSERT_TRUE(waitForPixel(1000, y, [](const apptest::Rgb& c) { return !apptest::near(c, emptyArea, 4); }))
            << "no lane at " << y << ": " << apptest::pixelAt(sx(1000), sy(y));
    }

    // Opens a submenu by its row and clicks a row of it. The row is hovered until it shows its
    // highlight (a menu opened by a key or a click opens with the next frame), then the pointer
    // goes along it, so that it never crosses the rows below, and down to the chosen row, which
    // is clicked once it shows its highlight.
    void pick(float rowX, float rowY, float itemX, float itemY) {
        ASSERT_TRUE(apptest::hoverRow(sx(rowX), sy(rowY))) << "the menu row at " << rowX << "," << rowY;
        ASSERT_TRUE(xdo("mousemove " + at((rowX + itemX) / 2, rowY) + " mousemove " + at(itemX, rowY)));
        ASSERT_TRUE(apptest::hoverRow(sx(itemX), sy(itemY))) << "the menu row at " << itemX << "," << itemY;
        ASSERT_TRUE(xdo("click 1"));
    }
    void rightClick(float x, float y) { ASSERT_TRUE(xdo("mousemove --sync " + at(x, y) + " click 3")); }

    // Drags the Solid tile of the "Colors" tab onto the bottom lane at dropX in steps (the drag
    // events the timeline sees, taken one by one as they come), then moves on to endX and clicks
    // to finish the placement. Each step waits for what it needs on the screen: the tab's tiles,
    // the tile's ghost at the drop, the element stretched to endX, then placed and selected.
    void placeSolid(float dropX, float endX) {
        ASSERT_NO_FATAL_FAILURE(expectLaneAt(lowerLaneY));
        ASSERT_TRUE(apptest::clickApart(sx(colorsX), sy(tabsY)));
        ASSERT_TRUE(waitForPixel(solidX, solidY, [](const apptest::Rgb& c) { return apptest::near(c, solidTile); }))
            << "the Colors tab did not open";
        apptest::pastDoubleClickTime();
        ASSERT_TRUE(xdo("mousemove --sync " + at(solidX, solidY) + " mousedown 1"));
        for (int i = 1; i <= 8; ++i) {
            const float x = solidX + (dropX - solidX) * float(i) / 8.0f;
            const float y = solidY + (lowerLaneY - solidY) * float(i) / 8.0f;
            ASSERT_TRUE(xdo("mousemove " + at(x, y)));
        }
        ASSERT_TRUE(waitForPixel(dropX + 10, lowerLaneY + 20, ghostOverLane)) << "no tile carried to the lane";
        ASSERT_TRUE(xdo("mouseup 1"));
        for (int i = 1; i <= 4; ++i)
            ASSERT_TRUE(xdo("mousemove " + at(dropX + (endX - dropX) * float(i) / 4.0f, lowerLaneY)));
        ASSERT_TRUE(waitForPixel(endX - 5, lowerLaneY, solidElement)) << "no element stretched to " << endX;
        // A click of its own, not the second of the press on the tile.
        apptest::pastDoubleClickTime();
        ASSERT_TRUE(xdo("click 1"));
        ASSERT_TRUE(waitForPixel((dropX + endX) / 2, lowerLaneY - 39, selectionEdge)) << "the element not placed";
    }
    // Clicks the lane at x and waits until the element there shows itself selected, or with
    // selected false until none at x does.
    void clickLane(float x, bool selected) {
        ASSERT_TRUE(apptest::clickApart(sx(x), sy(lowerLaneY)));
        // The top edge of a selected element is white.
        ASSERT_TRUE(waitForPixel(x, lowerLaneY - 39, [&](const apptest::Rgb& c) { return selectionEdge(c) == selected; }))
            << "the element at " << x << (selected ? " not selected" : " still selected");
    }

    bool unsaved() { return apptest::contains(run->title(window), "(unsaved)"); }
    // Saves with Ctrl+S and waits until the archive reads as expected and the title no longer
    // calls the show unsaved: the save is over before the next change. A change is seen taken
    // first, once the title calls the show unsaved. The archive of the last save goes first, so
    // that an unchanged show is seen saved anew, not left over.
    void expectSaved(const std::string& expected, bool changed = true) {
        if (changed) { ASSERT_TRUE(AppRun::waitFor([&] { return unsaved(); })) << run->title(window); }
        fs::remove(archive());
        ASSERT_TRUE(xdo("key --clearmodifiers ctrl+s"));
        EXPECT_TRUE(AppRun::waitFor([&] { return savedShow(archive()) == expected; }, std::chrono::seconds(lwtest::hangSeconds)))
            << savedShow(archive()) << "expected\n" << expected;
        EXPECT_TRUE(AppRun::waitFor([&] { return !unsaved(); })) << run->title(window);
    }

    // Clicks the "Seq. repeat:" box and waits until it shows the other state.
    void toggleSeqRepeat() {
        const int x = sx(seqRepeatX) - 8, y = sy(toolsY) - 8;
        ASSERT_TRUE(xdo("mousemove --sync " + at(700, 600)));
        const std::vector<unsigned char> before = apptest::areaNow(x, y, 17, 17);
        ASSERT_TRUE(apptest::clickApart(sx(seqRepeatX), sy(toolsY)));
        ASSERT_TRUE(xdo("mousemove " + at(700, 600)));
        ASSERT_TRUE(apptest::waitForAreaChange(x, y, 17, 17, before)) << "the box did not change";
    }

    // Types a time into a tool bar field: a click puts the cursor in it, the old text is erased.
    // The keys follow the click in the order the field takes them.
    void typeTime(float fieldX, const std::string& text) {
        ASSERT_TRUE(apptest::clickApart(sx(fieldX), sy(toolsY)));
        ASSERT_TRUE(xdo("key End key --repeat 9 --delay 30 BackSpace type --delay 60 " + text));
        ASSERT_TRUE(xdo("key Return"));
    }

    std::unique_ptr<AppRun> run;
    std::string window;
};

} // namespace

TEST_F(TimelineMenusApp, PropsAndElementsMadeAndChangedThroughRightClickMenus) {
    ASSERT_NO_FATAL_FAILURE(start());

    // A right click on the empty composition of a new show opens the tool bar's new-track menu
    // below "New track"; "Kiro Poi", then its second row, "Kiro Poi V5 CLASSIC".
    rightClick(700, 600);
    pick(297, 553, 450, 578);
    ASSERT_NO_FATAL_FAILURE(expectLaneAt(lowerHeaderY));
    // The header's menu opens at the pointer: "Change device", a separator, "Delete", "Duplicate".
    rightClick(300, lowerHeaderY);
    pick(340, lowerHeaderY + 14, 350, lowerHeaderY + 72);
    ASSERT_NO_FATAL_FAILURE(expectLaneAt(upperHeaderY));
    // The copy comes below; the upper group, right-clicked while unselected, is the only one
    // changed: "Change device", "ZO Device", "Standard track".
    rightClick(300, upperHeaderY);
    pick(366, upperHeaderY + 14, 483, upperHeaderY + 15);
    pick(483, upperHeaderY + 15, 613, upperHeaderY + 17);

    placeSolid(350, 450);
    const std::string groups = "Kiro Poi 1: 1\nKiro Poi 1: 502\n";
    const std::string solid = "  0 2 " + std::to_string(timeAt(350)) + "-" + std::to_string(timeAt(450)) + "\n";
    expectSaved("repeat False\n" + groups + solid);

    // The element's menu: "Select same", "Delete".
    rightClick(400, lowerLaneY);
    ASSERT_TRUE(apptest::hoverRow(sx(442), sy(lowerLaneY + 38))) << "the element's menu";
    ASSERT_TRUE(xdo("click 1"));
    ASSERT_TRUE(waitForPixel(400, lowerLaneY, [](const apptest::Rgb& c) { return !solidElement(c); }))
        << "the element not deleted";
    expectSaved("repeat False\n" + groups);

    // Ctrl+Z brings the element back.
    ASSERT_TRUE(xdo("key --clearmodifiers ctrl+z"));
    ASSERT_TRUE(waitForPixel(400, lowerLaneY, solidElement)) << "the element not back";
    expectSaved("repeat False\n" + groups + solid);

    // With groups, a right click on an empty spot opens the device-type menu at the pointer:
    // "ZO Device", then "A/B track"; the new group comes last, named after its kind and place.
    rightClick(700, emptyY);
    pick(730, emptyY + 14, 860, emptyY + 39);
    expectSaved("repeat False\n" + groups + solid + "Device AB 3: 2\n");
    stop();
}

TEST_F(TimelineMenusApp, ToolBarSetsTheSelectionsTimesZoomAndSequenceRepeat) {
    ASSERT_NO_FATAL_FAILURE(start());

    // A prop of one lane ("New track", "ZO Device", "Standard track") and a Solid on it.
    ASSERT_TRUE(xdo("mousemove --sync " + at(700, 600) + " key --clearmodifiers ctrl+t"));
    pick(297, 481, 427, 482);
    placeSolid(350, 450);
    const std::string group = "repeat False\nDevice 1: 1\n";
    expectSaved(group + "  0 2 " + std::to_string(timeAt(350)) + "-" + std::to_string(timeAt(450)) + "\n");

    // Selected by a click, the element takes the typed start time, then the typed duration.
    clickLane(400, true);
    typeTime(startTimeX, "00:02.500");
    expectSaved(group + "  0 2 2500-" + std::to_string(2500 + timeAt(450) - timeAt(350)) + "\n");
    typeTime(durationX, "00:04.000");
    expectSaved(group + "  0 2 2500-6500\n");

    // A click beside the element, where it would lie after a zoom in, selects nothing: the
    // duration typed then changes nothing.
    const float zoomedInsideX = 350.0f;
    ASSERT_TRUE(apptest::clickApart(sx(zoomedInsideX), sy(lowerLaneY)));
    ASSERT_TRUE(waitForPixel(295, lowerLaneY - 39, [](const apptest::Rgb& c) { return !selectionEdge(c); }))
        << "the element still selected";
    typeTime(durationX, "00:09.000");
    expectSaved(group + "  0 2 2500-6500\n", false);
    // "Zoom in" keeps time 0 in place with the play cursor there and stretches the element from
    // x 275-315 to 295-367: the same click now selects it.
    ASSERT_TRUE(apptest::clickApart(sx(zoomInX), sy(toolsY)));
    ASSERT_TRUE(waitForPixel(zoomedInsideX, lowerLaneY, solidElement)) << "not zoomed in";
    clickLane(zoomedInsideX, true);
    typeTime(durationX, "00:01.000");
    expectSaved(group + "  0 2 2500-3500\n");

    // "Seq. repeat:" is saved as the document's "repeat": a tick makes the show unsaved. The box
    // is seen ticked and unticked, the pointer away from it.
    toggleSeqRepeat();
    expectSaved("repeat True\nDevice 1: 1\n  0 2 2500-3500\n");
    toggleSeqRepeat();
    expectSaved(group + "  0 2 2500-3500\n");
    stop();
}
