/*
 * Checks the composed name constants and the global state of the timeline: zoom, blinking, the
 * cursor kind and the reset for a new project. The functions under test take few arguments and
 * work on shared globals, so a fixture sets the zoom, the visible time range and the cursor kind
 * before and after each test that uses them. Zoom is in pixels per millisecond and must stay
 * within its limits whatever is put in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/Constants.h"
#include "core/Cursor.h"
#include "core/Globals.h"

using namespace gm;

namespace {

// Puts back the globals a test changes, so tests do not depend on each other's order.
class GlobalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        timelineZoom = 1.0f;
        visibleStartTime = 0;
        visibleEndTime = 60000;
        Cursor::currentKind = -1;
    }
    void TearDown() override { SetUp(); }
};

} // namespace

TEST(Constants, ComposedNamesFollowTheExtensions) {
    EXPECT_EQ(std::string(projectJsonName), std::string("project.") + projectJsonExtension);
    EXPECT_EQ(std::string(autosaveName), std::string("autosave.") + projectExtension);
    EXPECT_EQ(std::string(productName), "Lumaweave ");
    EXPECT_EQ(std::string(appVersion), "4.0dav14");
    // Extensions are stored without a dot because the composed names supply it; a dot in the
    // constant would double it.
    for (const char* ext : {projectExtension, legacyProjectExtension, kpoiExtension, zovExtension,
                            projectJsonExtension, qsfExtension, firmwareExtension})
        EXPECT_EQ(std::string(ext).find('.'), std::string::npos) << ext;
}

TEST_F(GlobalsTest, SetZoomClampsToItsLimits) {
    // The results are compared exactly, so both limits must be reachable as they stand. NaN needs
    // care because every ordering comparison with it is false, and a plain two-sided clamp can let
    // it through.
    const struct {
        float in;
        float out;
    } cases[] = {
        {0.0f, 0.0008f},   {-5.0f, 0.0008f},  {0.0008f, 0.0008f}, {0.5f, 0.5f},
        {20.8f, 20.8f},    {100.0f, 20.8f},   {std::numeric_limits<float>::infinity(), 20.8f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0008f}, // a broken computation must not poison the zoom
    };
    for (const auto& c : cases) {
        setZoom(c.in);
        EXPECT_EQ(timelineZoom, c.out) << "zoom " << c.in;
    }
}

TEST_F(GlobalsTest, ResetZoomGivesTheExactDefault) {
    resetZoom();
    // Widening a float to double loses nothing, so this pins one exact float value, and the next
    // line shows that it is not the one nearest to 0.01.
    EXPECT_EQ(static_cast<double>(timelineZoom), 0.00999900046736002);
    EXPECT_NE(timelineZoom, 0.01f);
}

TEST_F(GlobalsTest, FitZoomSpreadsTheVisibleWidthOverTheDuration) {
    // 60000 ms visible at 0.01 px/ms is 600 px; spread over 30000 ms (+1).
    timelineZoom = 0.01f;
    fitZoomToDuration(29999);
    EXPECT_FLOAT_EQ(timelineZoom, 0.02f);

    // Tiny durations hit the upper clamp, and so do degenerate ones, without overflow.
    for (int duration : {0, -1, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        // The fit starts from the current zoom, so each duration needs the same starting value.
        // With the added 1, a duration of -1 gives a divisor of 0, and the largest int would
        // overflow if the sum were made in int.
        timelineZoom = 1.0f;
        fitZoomToDuration(duration);
        EXPECT_GE(timelineZoom, minTimelineZoom) << duration;
        EXPECT_LE(timelineZoom, maxTimelineZoom) << duration;
    }
    timelineZoom = 1.0f;
    fitZoomToDuration(0);
    EXPECT_EQ(timelineZoom, 20.8f);
}

TEST_F(GlobalsTest, BlinkFlipsEveryTwentiethStep) {
    resetProjectState();
    // The starting phase is read, not assumed; only the changes at steps 20, 40 and 60 are tested.
    // The reset before it sets the counter to 0, which the step numbers rely on.
    const bool start = blinkOn;
    for (int step = 1; step <= 60; ++step) {
        stepBlinkCounter();
        const bool flips = step / 20 % 2 == 1;
        EXPECT_EQ(blinkOn, flips ? !start : start) << "step " << step;
    }
}

TEST_F(GlobalsTest, ResizeCursorKinds) {
    // Only kinds 0 to 2 count as resize cursors; -1 is the value the fixture sets.
    const std::pair<int, bool> cases[] = {{-1, false}, {0, true}, {1, true}, {2, true}, {3, false}, {7, false}};
    for (const auto& [kind, active] : cases) {
        Cursor::currentKind = kind;
        EXPECT_EQ(isResizeCursorActive(), active) << "kind " << kind;
    }
}

TEST_F(GlobalsTest, ResetProjectStateClearsTheShowButKeepsViewAndPaths) {
    projectIsNew = false;
    projectSaved = true;
    lastSaveStamp = 12.5;
    blinkCounter = 33;
    playing = repeatShow = true;
    timelineOffsetX = 250.0f;
    timeCursor = startMark = endMark = musicLength = timeUnderMouse = 1000;
    markersVisible = false;
    markers.push_back({500, 500, true, true});
    timelineZoom = 0.5f;
    visibleStartTime = 100;
    currentProjectPath = "/tmp/show.gmp";

    resetProjectState();

    EXPECT_TRUE(projectIsNew.load());
    EXPECT_FALSE(projectSaved.load());
    EXPECT_EQ(lastSaveStamp, 0.0);
    EXPECT_EQ(blinkCounter, 0);
    EXPECT_FALSE(playing);
    EXPECT_FALSE(repeatShow);
    EXPECT_EQ(timelineOffsetX, 0.0f);
    // All five were set to 1000, so a single one left uncleared makes the sum differ from 0.
    EXPECT_EQ(timeCursor + startMark + endMark + musicLength + timeUnderMouse, 0);
    EXPECT_TRUE(markersVisible);
    EXPECT_TRUE(markers.empty());
    EXPECT_EQ(timelineZoom, 0.5f);
    EXPECT_EQ(visibleStartTime, 100);
    EXPECT_EQ(currentProjectPath, "/tmp/show.gmp");
    // Neither the reset nor the fixture clears the path, so the test does it itself to keep it
    // from later tests.
    currentProjectPath.clear();
}
