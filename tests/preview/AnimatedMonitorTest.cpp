/*
 * Tests which elements the preview monitor shows, at which times and when it redraws. The fixture
 * builds a track list with one active group, sets 140 rotations a minute and replaces the
 * monitor's clock by a plain variable, so a test moves time by assignment and then calls update.
 * Three ways of showing are covered: following the time cursor, standing still on one element, and
 * looping over the selection. The cursor and the playing flag are globals shared with the rest of
 * the program, so they are reset around each test.
 */
#include <climits>
#include <memory>

#include "PreviewGlTest.h"
#include "core/Actions.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "effects/ZoSolidElement.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "preview/AnimatedMonitor.h"

using namespace gm;
using namespace previewtest;

namespace {

class AnimatedMonitorTest : public PreviewGlTest {
protected:
    // At 140 rotations a minute one rotation takes 60000 / 140 = 428.57 ms, cut to 428. This is
    // the 428 that returns in the expected times below.
    void SetUp() override {
        PreviewGlTest::SetUp();
        playing = false;
        timeCursor = 0;
        trackList->setup(&area, &view);
        group = trackList->addGroup(DeviceConfig(136), "Poi");
        trackList->activateGroup(group, true);
        settings->previewPoiRpm = 140;
        monitor = std::make_unique<AnimatedMonitor>(parent, parent, glm::vec2(0), trackList, settings);
        // The clock is read anew through this at each call and counts in seconds, whereas element
        // and loop times are in milliseconds.
        monitor->setClock([this] { return clock; });
    }
    // The monitor is destroyed before the base class tears down. Left to the destructor of the
    // fixture, it would outlive whatever that step releases.
    void TearDown() override {
        monitor.reset();
        playing = false;
        timeCursor = 0;
        PreviewGlTest::TearDown();
    }

    AbstractElementRef add(int start, int end, bool selected = false) {
        auto e = std::make_shared<ZoSolidElement>(Color(1, 0, 0));
        e->setTimes(start, end);
        group->getFirstTrack()->addElement(e, false);
        e->setSelected(selected);
        return e;
    }

    struct Span {
        int start, end;
    };
    // Copies only the times out of the monitor's spans. They are collected afresh at each call, so
    // a changed cursor shows even before the next update.
    std::vector<Span> spans() {
        std::vector<Span> out;
        for (const ElementSpan& s : monitor->collectSpans())
            out.push_back({s.start, s.end});
        return out;
    }

    Rectf area{0, 0, 800, 400}, view{0, 0, 800, 400};
    Rectf parent{0, 0, 64, 48};
    double clock = 0;
    std::shared_ptr<TrackList> trackList = std::make_shared<TrackList>();
    std::shared_ptr<PreviewSettings> settings = std::make_shared<PreviewSettings>();
    TrackGroupRef group;
    std::unique_ptr<AnimatedMonitor> monitor;
};

} // namespace

TEST_F(AnimatedMonitorTest, IsSquareAndShownOnlyInModeZero) {
    // The parent is 64 by 48, so the square takes the shorter side, and (64 - 48) / 2 = 8 is left
    // free at either side.
    EXPECT_EQ(monitor->getRect().getWidth(), 48.0f);
    EXPECT_EQ(monitor->getRect().getHeight(), 48.0f);
    EXPECT_EQ(monitor->getRect().x1, 8.0f); // centred
    settings->previewMode = 1;
    monitor->update();
    EXPECT_TRUE(monitor->isHidden());
    settings->previewMode = 0;
    monitor->update();
    EXPECT_FALSE(monitor->isHidden());
}

// The trail of the poi reaches back one rotation, so an element ending at 10000 remains until
// 10000 + 428: it is still there at 10427 and gone at 10428. Its start has no such margin, and
// 4999 shows nothing.
TEST_F(AnimatedMonitorTest, CursorModeKeepsAnElementForOneRotationAfterItsEnd) {
    add(5000, 10000);
    const struct {
        int cursor;
        size_t count;
    } cases[] = {{4999, 0}, {5000, 1}, {9999, 1}, {10427, 1}, {10428, 0}, {20000, 0}};
    for (const auto& c : cases) {
        timeCursor = c.cursor;
        auto s = spans();
        ASSERT_EQ(s.size(), c.count) << "cursor " << c.cursor;
        if (c.count) {
            EXPECT_EQ(s[0].start, 5000);
            EXPECT_EQ(s[0].end, 10000);
        }
        EXPECT_TRUE(monitor->getBeginAndEnd());
        monitor->update();
        EXPECT_FLOAT_EQ(monitor->getRotation(), monitor->timeToRotations(c.cursor));
    }
}

// With play off, times count from the start of the element under the cursor, moved back by one
// rotation so that the trail is full. The element from 7000 to 9000 becomes -428 to 1572 wherever
// in it the cursor stands. In the gap between the elements, at 6500, nothing is shown.
TEST_F(AnimatedMonitorTest, StillCursorShowsTheElementFromItsOwnStart) {
    add(5000, 6000);
    add(7000, 9000);
    settings->previewPlay = false;
    monitor->update();
    for (int cursor : {7000, 7500, 8999}) {
        timeCursor = cursor;
        monitor->update();
        auto s = spans();
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].start, -428);
        EXPECT_EQ(s[0].end, 2000 - 428);
        EXPECT_FALSE(monitor->getBeginAndEnd());
        EXPECT_EQ(monitor->getRotation(), 0.0f);
    }
    timeCursor = 6500;
    EXPECT_TRUE(spans().empty());
}

TEST_F(AnimatedMonitorTest, SelectionLoopRepeatsOverTheSelectedRange) {
    add(3000, 4000, true);
    add(5000, 6000, false); // outside the range
    monitor->update();
    monitor->fboLedClub->draw({}, DeviceConfig(), DeviceConfig().getMergedSegment(), true); // takes any refresh
    clock = 10.0;
    monitor->showSelection();
    EXPECT_FALSE(monitor->isFollowingCursor());
    EXPECT_TRUE(monitor->fboLedClub->isRefreshDue());
    EXPECT_EQ(monitor->getLoopStart(), 3000);
    EXPECT_EQ(monitor->getLoopEnd(), 4000);

    // The selection is 1000 ms long and each repetition follows the last on a time line that does
    // not wrap. At 2125 the third one, 2000 to 3000, is running; the trail reaches back to 2125 -
    // 428 = 1697, so the second one is needed as well. At loop time 0 nothing is shown yet.
    const struct {
        double seconds;
        int loopTime;
        std::vector<Span> spans;
    } cases[] = {
        {10.0, 0, {}},
        {10.25, 250, {{0, 1000}}},
        {12.125, 2125, {{1000, 2000}, {2000, 3000}}},
    };
    for (const auto& c : cases) {
        clock = c.seconds;
        monitor->update();
        EXPECT_EQ(monitor->getLoopTime(), c.loopTime);
        EXPECT_FLOAT_EQ(monitor->getRotation(), monitor->timeToRotations(c.loopTime));
        auto s = spans();
        ASSERT_EQ(s.size(), c.spans.size()) << "loop time " << c.loopTime;
        for (size_t i = 0; i < s.size(); ++i) {
            EXPECT_EQ(s[i].start, c.spans[i].start) << "loop time " << c.loopTime;
            EXPECT_EQ(s[i].end, c.spans[i].end) << "loop time " << c.loopTime;
        }
    }

    // While an option panel edits, the loop stands at its start: one rotation before 0.
    elementEditedAction.invoke(true);
    clock = 13.0;
    monitor->update();
    EXPECT_EQ(monitor->getLoopTime(), 0);
    auto s = spans();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].start, -428);
    EXPECT_EQ(s[0].end, 1000 - 428);
    elementEditedAction.invoke(false);
    clock = 13.5;
    monitor->update();
    // The loop starts again from clock 13.0, where it stood when editing ended, and not from 10.0:
    // 13.5 - 13.0 gives 500 ms.
    EXPECT_EQ(monitor->getLoopTime(), 500);

    // Playback returns to the cursor.
    playing = true;
    monitor->update();
    EXPECT_TRUE(monitor->isFollowingCursor());
}

TEST_F(AnimatedMonitorTest, NothingSelectedGivesAnEmptyLoop) {
    add(0, 1000);
    monitor->showSelection();
    // These are the values a minimum and a maximum have before any element is looked at. The start
    // lies after the end, so their difference is no usable loop length.
    EXPECT_EQ(monitor->getLoopStart(), INT_MAX);
    EXPECT_EQ(monitor->getLoopEnd(), 0);
    EXPECT_FALSE(monitor->hasSpans());
}

TEST_F(AnimatedMonitorTest, TogglingPlayRestartsTheLoopAndRebuildsTheClubTrail) {
    add(0, 1000, true);
    monitor->update();
    monitor->showSelection();
    clock = 0.7;
    monitor->update();
    EXPECT_EQ(monitor->getLoopTime(), 700);
    // Drawing takes the refresh that is due, so the checks below see only what the toggles cause.
    monitor->fboLedClub->draw({}, DeviceConfig(), DeviceConfig().getMergedSegment(), true);

    postEvent(EventCode::togglePreviewFlag);
    monitor->update();
    EXPECT_FALSE(settings->previewPlay);
    EXPECT_EQ(monitor->getLoopTime(), 0);
    // Stopping resets the loop time and asks for a new picture, but leaves the club trail alone.
    // Only starting again, below, makes its refresh due, with the loop counting from clock 1.0.
    EXPECT_FALSE(monitor->fboLedClub->isRefreshDue());
    EXPECT_TRUE(monitor->newRender());

    postEvent(EventCode::togglePreviewFlag);
    clock = 1.0;
    monitor->update();
    EXPECT_TRUE(settings->previewPlay);
    EXPECT_EQ(monitor->getLoopTime(), 0);
    EXPECT_TRUE(monitor->fboLedClub->isRefreshDue());
}

TEST_F(AnimatedMonitorTest, RedrawsOnCursorMovesAndGroupChanges) {
    add(0, 1000);
    monitor->update();
    // Asking also clears the answer, so this call uses up what the setup left pending. Each later
    // change is then reported once.
    monitor->newRender();
    EXPECT_FALSE(monitor->newRender());
    timeCursor = 500;
    EXPECT_TRUE(monitor->newRender());
    EXPECT_FALSE(monitor->newRender());
    trackList->deselectAllGroups();
    trackList->updateActiveGroups();
    EXPECT_TRUE(monitor->newRender());
}

TEST_F(AnimatedMonitorTest, DrawsThePoiUnderTheCursor) {
    add(0, 5000);
    timeCursor = 2000;
    monitor->update();
    Canvas canvas(64, 48);
    auto s = canvas.render([&] { monitor->draw(); });
    int lit = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            lit += pixelAt(s, x, y).r > 100 ? 1 : 0;
    // Red above 100 marks a lit pixel, as the element is pure red. The test asks for more than 50
    // of them and not for an exact picture.
    EXPECT_GT(lit, 50);
    // The square covers x from 8 to 56, so x = 2 lies outside it, while (32, 24) is its centre.
    EXPECT_TRUE(pixelNear(s, 2, 24, kBlack)); // beside the square
    EXPECT_TRUE(pixelNear(s, 32, 24, kBlack)); // the tether
}
