/*
 * Checks the layout, visibility, timing and drawn pixels of the square and static monitors against
 * a real track list. The fixture supplies the list, the settings and a way to add timed blue
 * elements; a test fills the list, builds a monitor on it and drives that by hand through
 * update(). Time comes from two places: the global timeCursor and playing, or a clock the test
 * injects and steps itself. Since those globals are shared by the whole program, the fixture
 * resets them before and after a test.
 */
#include <climits>
#include <memory>

#include "PreviewGlTest.h"
#include "core/Globals.h"
#include "effects/ZoSolidElement.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "preview/SquareMonitor.h"
#include "preview/StaticMonitor.h"

using namespace gm;
using namespace previewtest;

namespace {

// Shared state for both monitors. The base class's SetUp runs first and its TearDown last, so the
// code here runs while the base's setup is in place.
class MonitorFixture : public PreviewGlTest {
protected:
    void SetUp() override {
        PreviewGlTest::SetUp();
        timeCursor = 0;
        playing = false;
        trackList->setup(&area, &view);
    }
    void TearDown() override {
        playing = false;
        timeCursor = 0;
        PreviewGlTest::TearDown();
    }
    // Adds a blue element covering start to end, in milliseconds, to the group's first track. The
    // selected flag decides whether it counts towards the static monitor's loop.
    AbstractElementRef add(const TrackGroupRef& group, int start, int end, bool selected) {
        auto e = std::make_shared<ZoSolidElement>(Color(0, 0, 1));
        e->setTimes(start, end);
        group->getFirstTrack()->addElement(e, false);
        e->setSelected(selected);
        return e;
    }

    // Declared before trackList, which is given their addresses in SetUp: members are destroyed in
    // reverse order, so the rectangles outlive the fixture's hold on the list.
    Rectf area{0, 0, 800, 400}, view{0, 0, 800, 400};
    std::shared_ptr<TrackList> trackList = std::make_shared<TrackList>();
    std::shared_ptr<PreviewSettings> settings = std::make_shared<PreviewSettings>();
};

// Empty subclasses, because TEST_F takes the suite name from the fixture class.
class SquareMonitorTest : public MonitorFixture {};
class StaticMonitorTest : public MonitorFixture {};

} // namespace

TEST_F(SquareMonitorTest, CellsForATableOfGroupCounts) {
    // The expected side is the smallest of cell width, cell height and 170, less 26. The square is
    // centred across its cell but sits 13 above the middle. For 4 groups in 400 x 300 a cell is
    // 200 x 150, so the side is 150 - 26 = 124, centred on (100, 62). A single group is centred on
    // x = 100 of 400, not on 200.
    const struct {
        int groups;
        Rectf parent;
        Rectf first; // the first cell
        Rectf last;
    } cases[] = {
        {1, {0, 0, 400, 100}, {63, 0, 137, 74}, {63, 0, 137, 74}},
        {4, {0, 0, 400, 300}, {38, 0, 162, 124}, {238, 150, 362, 274}},
        {3, {10, 20, 610, 220}, {38, 35, 182, 179}, {438, 35, 582, 179}}, // 3 x 1 grid of 200, squares of 170
        {2, {0, 0, 1000, 1000}, {178, 415, 322, 559}, {678, 415, 822, 559}}, // never above 170
    };
    for (const auto& c : cases) {
        trackList->clearGroups();
        for (int i = 0; i < c.groups; ++i)
            trackList->addGroup(DeviceConfig(136), "G");
        Rectf parent = c.parent;
        SquareMonitor monitor(parent, parent, glm::vec2(0), trackList, settings);
        const auto& cells = monitor.getCells();
        // Must stop the test on a mismatch, since front() and back() below are undefined on an
        // empty vector.
        ASSERT_EQ(cells.size(), size_t(c.groups)) << c.groups << " groups";
        auto same = [](const Rectf& a, const Rectf& b) {
            return std::abs(a.x1 - b.x1) < 0.01f && std::abs(a.y1 - b.y1) < 0.01f && std::abs(a.x2 - b.x2) < 0.01f &&
                   std::abs(a.y2 - b.y2) < 0.01f;
        };
        EXPECT_TRUE(same(cells.front(), c.first)) << c.groups << ": " << cells.front().x1 << "," << cells.front().y1
                                                  << "," << cells.front().x2 << "," << cells.front().y2;
        EXPECT_TRUE(same(cells.back(), c.last)) << c.groups << ": " << cells.back().x1 << "," << cells.back().y1
                                                << "," << cells.back().x2 << "," << cells.back().y2;
    }
    trackList->clearGroups();
    Rectf parent(0, 0, 400, 300);
    SquareMonitor empty(parent, parent, glm::vec2(0), trackList, settings);
    EXPECT_TRUE(empty.getCells().empty());
}

TEST_F(SquareMonitorTest, FollowsTheModeAndTheGroupCount) {
    trackList->addGroup(DeviceConfig(136), "A");
    Rectf parent(0, 0, 400, 300);
    SquareMonitor monitor(parent, parent, glm::vec2(0), trackList, settings);
    settings->previewMode = 1;
    monitor.update();
    EXPECT_FALSE(monitor.isHidden());
    // The monitor already exists when the second group arrives, so update() has to notice the new
    // count and lay the cells out again.
    trackList->addGroup(DeviceConfig(136), "B");
    monitor.update();
    EXPECT_EQ(monitor.getCells().size(), 2u);
    settings->previewMode = 2;
    monitor.update();
    EXPECT_TRUE(monitor.isHidden());
    settings->previewMode = 0;
    monitor.update();
    EXPECT_FALSE(monitor.isHidden());
}

TEST_F(StaticMonitorTest, WidthFollowsThePropKind) {
    // The parent is 200 high, so a width of 200 means a square and the others are narrower
    // columns. No update() runs before the checks: construction with the group already active must
    // be enough.
    const struct {
        int visualization;
        float width;
    } cases[] = {{1, 20}, {2, 200}, {3, 200}, {4, 62.5f}, {5, 200}, {6, 20}, {7, 20}};
    for (const auto& c : cases) {
        trackList->clearGroups();
        DeviceConfig config(136);
        config.setVisualization(VisualizationType(c.visualization));
        TrackGroupRef g = trackList->addGroup(config, "G");
        trackList->activateGroup(g, true);
        Rectf parent(0, 0, 300, 200);
        StaticMonitor monitor(parent, parent, glm::vec2(0), trackList, settings);
        EXPECT_FLOAT_EQ(monitor.getRect().getWidth(), c.width) << "kind " << c.visualization;
        EXPECT_FLOAT_EQ(monitor.getRect().getHeight(), 200.0f);
        EXPECT_FLOAT_EQ((monitor.getRect().x1 + monitor.getRect().x2) / 2, 150.0f);
    }
}

TEST_F(StaticMonitorTest, LoopsOverTheSelectionWithItsOwnClock) {
    TrackGroupRef g = trackList->addGroup(DeviceConfig(136), "G");
    trackList->activateGroup(g, true);
    // The loop spans from the earliest selected start to the latest selected end, so the
    // unselected element between the two is inside it without shaping its limits.
    add(g, 5000, 6000, true);
    add(g, 7000, 7500, false);
    add(g, 8000, 9000, true);
    Rectf parent(0, 0, 300, 200);
    StaticMonitor monitor(parent, parent, glm::vec2(0), trackList, settings);
    double clock = 100.0;
    monitor.setClock([&] { return clock; });
    settings->previewMode = 1;
    monitor.update();

    monitor.updateKeyTimes();
    EXPECT_FALSE(monitor.isFollowingCursor());
    EXPECT_EQ(monitor.getLoopStart(), 5000);
    EXPECT_EQ(monitor.getLoopEnd(), 9000);
    EXPECT_EQ(monitor.getOwnTime(), 5000);
    monitor.update(); // the first step after a pause goes back to the start
    EXPECT_EQ(monitor.getOwnTime(), 5000);

    // Own time advances by the clock's difference since the previous update. From 5500, 2.25 s
    // more gives 7750; another 1.25 s gives 9000, which already counts as the end and wraps to
    // 5000; 1.25 s later it is 6250.
    const struct {
        double seconds;
        int time;
    } steps[] = {{100.5, 5500}, {102.75, 7750}, {104.0, 5000}, {105.25, 6250}};
    for (const auto& s : steps) {
        clock = s.seconds;
        monitor.update();
        EXPECT_EQ(monitor.getOwnTime(), s.time) << "at " << s.seconds;
    }

    // A cursor request freezes it; playback follows the cursor too.
    monitor.requestRender();
    // Without the freeze, these 0.75 s would have moved the time on to 7000.
    clock = 106.0;
    monitor.update();
    EXPECT_EQ(monitor.getOwnTime(), 6250);
    // Puts the monitor back on its own clock, so that the switch to the cursor below can only come
    // from playing.
    monitor.updateKeyTimes();
    playing = true;
    monitor.update();
    EXPECT_TRUE(monitor.isFollowingCursor());
}

TEST_F(StaticMonitorTest, NothingSelectedStaysAtAnEmptyLoop) {
    TrackGroupRef g = trackList->addGroup(DeviceConfig(136), "G");
    trackList->activateGroup(g, true);
    add(g, 0, 1000, false);
    Rectf parent(0, 0, 300, 200);
    StaticMonitor monitor(parent, parent, glm::vec2(0), trackList, settings);
    double clock = 5.0;
    monitor.setClock([&] { return clock; });
    settings->previewMode = 1;
    monitor.updateKeyTimes();
    // With no selected element the limits keep the values a minimum and maximum search starts
    // from, leaving the start after the end.
    EXPECT_EQ(monitor.getLoopStart(), INT_MAX);
    EXPECT_EQ(monitor.getLoopEnd(), 0);
    // The time must not advance here: adding elapsed milliseconds to INT_MAX would overflow an
    // int.
    for (double t : {5.0, 6.0, 1000.0}) {
        clock = t;
        monitor.update();
        EXPECT_EQ(monitor.getOwnTime(), INT_MAX);
    }
    // The cursor is at 0, inside the unselected element, so black at the centre also shows that
    // drawing uses the monitor's own time.
    Canvas canvas(300, 200);
    auto s = canvas.render([&] { monitor.draw(); });
    EXPECT_TRUE(pixelNear(s, 150, 100, kBlack));
}

TEST_F(StaticMonitorTest, DrawsTheElementAtTheCursor) {
    TrackGroupRef g = trackList->addGroup(DeviceConfig(136), "G");
    trackList->activateGroup(g, true);
    add(g, 1000, 2000, false);
    Rectf parent(0, 0, 300, 200);
    StaticMonitor monitor(parent, parent, glm::vec2(0), trackList, settings);
    settings->previewMode = 1;
    monitor.update();
    Canvas canvas(300, 200);
    // Set after the last update(), so draw() itself has to read the cursor. 1500 lies within the
    // element's 1000 to 2000; 2500 below lies past its end.
    timeCursor = 1500;
    auto s = canvas.render([&] { monitor.draw(); });
    EXPECT_TRUE(pixelNear(s, 150, 100, kBlue));
    EXPECT_TRUE(pixelNear(s, 100, 100, kBlack)); // beside the column
    timeCursor = 2500;
    s = canvas.render([&] { monitor.draw(); });
    EXPECT_TRUE(pixelNear(s, 150, 100, kBlack));
}
