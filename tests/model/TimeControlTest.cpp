/*
 * Checks how TimeControl turns elapsed time and posted transport codes into cursor moves, music
 * and device calls, and events for the timeline. The fixture drives it by hand: a test advances
 * now, frame() posts codes and runs one update, and the recorders and the show-end callback append
 * to one shared log, so the order between them can be compared. The cursor, the marks and the
 * playing flags are globals that tests set before a frame and read after it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Actions.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "model/PlaybackDevices.h"
#include "model/PlaybackMusic.h"
#include "model/TimeControl.h"
#include "platform/FrameRequest.h"
#include "platform/LogCaptureSink.h"
#include "support/PlaybackGlobalsTest.h"

using namespace gm;

namespace {

using CallLog = std::vector<std::string>;

// Stands in for the music player, which is not built yet; records the cursor it would start at.
class RecordingMusic : public PlaybackMusic {
public:
    explicit RecordingMusic(CallLog& log) : log(log) {}
    // The cursor is read at the moment of the call, so an entry such as "music play 7000" also
    // proves that the cursor was moved before the music was started.
    void play() override { log.push_back("music play " + std::to_string(timeCursor)); }
    void pause() override { log.push_back("music pause"); }
    void stop() override { log.push_back("music stop"); }

private:
    CallLog& log;
};

class RecordingDevices : public PlaybackDevices {
public:
    explicit RecordingDevices(CallLog& log) : log(log) {}
    void playShowOnDevices() override { log.push_back("devices play"); }
    void stopShowOnDevices() override { log.push_back("devices stop"); }

private:
    CallLog& log;
};

class TimeControlTest : public PlaybackGlobalsTest {
protected:
    void SetUp() override {
        PlaybackGlobalsTest::SetUp();
        // A window this wide keeps cursors such as 20000 in view, so a test that does not narrow
        // it gets no auto-scroll event from playing.
        visibleStartTime = 0;
        visibleEndTime = 100000;
        clock.setup(std::make_shared<RecordingMusic>(log), std::make_shared<RecordingDevices>(log),
                    [this] { log.push_back("show end"); });
    }

    // One frame with the given codes posted before it.
    void frame(std::initializer_list<int> codes = {}) {
        for (int code : codes)
            postEvent(code);
        clock.update();
    }
    CallLog takeLog() {
        CallLog taken;
        taken.swap(log);
        return taken;
    }
    // Removes the code when it finds it, so a later true means that it was posted again.
    bool takeEvent(int code) { return consumeEvent(code); }

    // Seconds, changed by the tests. Both this and the log are declared before the clock, so they
    // exist before it is built and are destroyed after it; its time function and the recorders
    // refer to them.
    double now = 1000.0;
    CallLog log;
    TimeControl clock{[this] { return now; }};
};

TEST_F(TimeControlTest, PlayRunsTheCursorFromWherePlayingStarted) {
    timeCursor = 1000;
    frame({EventCode::play});
    EXPECT_TRUE(playing);
    EXPECT_EQ(clock.getStartCursor(), 1000);
    EXPECT_EQ(clock.getPlayStartTime(), now);
    EXPECT_EQ(clock.getFollowHoldTime(), now);
    EXPECT_EQ(takeLog(), (CallLog{"music play 1000"}));

    now += 1.25;
    frame();
    EXPECT_EQ(timeCursor, 2250);
    EXPECT_TRUE(takeLog().empty());
}

TEST_F(TimeControlTest, CursorIsTheElapsedTimeRoundedToTheNearestMillisecond) {
    struct Case {
        double elapsed; // s
        int cursor;     // ms, playing from 1000
    };
    // Both sides of the half millisecond are tried: 0.4 ms stays at 1000 and 0.6 ms gives 1001.
    // The last case adds 59999.6 ms, so 60999.6 rounds to 61000.
    const Case cases[] = {
        {0.0, 1000},    {0.0004, 1000}, {0.0006, 1001}, {2.0004, 3000},
        {2.0006, 3001}, {0.9994, 1999}, {59.9996, 61000},
    };
    endMark = 100000;
    for (const Case& c : cases) {
        now = 5000.0;
        timeCursor = 1000;
        frame({EventCode::play});
        now += c.elapsed;
        frame();
        EXPECT_EQ(timeCursor, c.cursor) << "after " << c.elapsed << " s";
    }
}

TEST_F(TimeControlTest, WhileStoppedThePositionTracksTheCursorAndTheClockDoesNotMoveIt) {
    timeCursor = 4321;
    now += 3.0;
    frame();
    EXPECT_EQ(timeCursor, 4321);
    EXPECT_EQ(clock.getPosition(), 4321.0);
    EXPECT_FALSE(playing);
}

TEST_F(TimeControlTest, PauseKeepsTheCursorAndTheMusicPosition) {
    timeCursor = 1000;
    frame({EventCode::play});
    now += 1.5;
    // The 1.5 s that passed before this frame still count, so pausing leaves 2500; the 2 s after
    // it do not.
    frame({EventCode::pause});
    EXPECT_FALSE(playing);
    EXPECT_EQ(timeCursor, 2500);
    now += 2.0;
    frame();
    EXPECT_EQ(timeCursor, 2500);
    EXPECT_EQ(takeLog(), (CallLog{"music play 1000", "music pause"}));
    EXPECT_FALSE(takeEvent(EventCode::followCursor));
}

TEST_F(TimeControlTest, StopCommandsPutTheCursorBackAndAskTheTimelineToScroll) {
    struct Case {
        int code;
        int cursor;
        int scrollEvent;
        std::string musicCall;
    };
    const Case cases[] = {
        // Stop returns to where playing started; stop-to-start goes to the start mark.
        {EventCode::stop, 1000, EventCode::followCursor, "music pause"},
        {EventCode::stopToStartMark, 400, EventCode::scrollToStartMark, "music stop"},
    };
    for (const Case& c : cases) {
        // Codes left by the previous case could otherwise be taken in this one's frames or satisfy
        // its scroll check.
        eventQueue = EventQueue();
        startMark = 400;
        timeCursor = 1000;
        frame({EventCode::play});
        now += 2.0;
        takeLog();
        frame({c.code});
        EXPECT_FALSE(playing) << c.code;
        EXPECT_EQ(timeCursor, c.cursor) << c.code;
        EXPECT_TRUE(takeEvent(c.scrollEvent)) << c.code;
        EXPECT_EQ(takeLog(), (CallLog{c.musicCall})) << c.code;
    }
}

TEST_F(TimeControlTest, PlayFromStartMarkStartsThereWithoutHoldingTheAutoScroll) {
    startMark = 7000;
    timeCursor = 20000;
    now += 5.0;
    frame({EventCode::playFromStartMark});
    EXPECT_TRUE(playing);
    EXPECT_EQ(timeCursor, 7000);
    EXPECT_EQ(clock.getStartCursor(), 7000);
    EXPECT_EQ(clock.getPosition(), 7000.0);
    // With the clock at 1005, a hold time of zero means that the one-second hold is long over, so
    // the timeline may scroll at once. Plain play sets it to the current time instead.
    EXPECT_EQ(clock.getFollowHoldTime(), 0.0);
    EXPECT_EQ(takeLog(), (CallLog{"music play 7000"}));
}

TEST_F(TimeControlTest, ReachingTheEndStopsOnTheStartMark) {
    startMark = 500;
    endMark = 2000;
    timeCursor = 1000;
    frame({EventCode::play});
    // 1000 + 999.4 rounds to 1999, one short of the end mark, so playing goes on. One more
    // millisecond makes 2000.4, which rounds to 2000 and ends the show.
    now += 0.9994;
    frame();
    EXPECT_EQ(timeCursor, 1999);
    EXPECT_TRUE(playing);
    now += 0.001;
    frame();
    EXPECT_FALSE(playing);
    EXPECT_EQ(timeCursor, 500);
    EXPECT_EQ(takeLog(), (CallLog{"music play 1000", "music stop", "show end"}));
    now += 1.0;
    frame();
    EXPECT_EQ(timeCursor, 500);
}

TEST_F(TimeControlTest, RepeatRestartsAtTheStartMarkNotWherePlayingStarted) {
    repeatShow = true;
    startMark = 500;
    endMark = 2000;
    timeCursor = 1000;
    frame({EventCode::play});
    now += 1.0;
    frame();
    EXPECT_TRUE(playing);
    EXPECT_EQ(timeCursor, 500);
    EXPECT_EQ(clock.getStartCursor(), 500);
    EXPECT_EQ(clock.getPlayStartTime(), now);
    // The show-end callback runs on a repeat too, between stopping the music and starting it
    // again; the new start reads 500 because the cursor is already back.
    EXPECT_EQ(takeLog(), (CallLog{"music play 1000", "music stop", "show end", "music play 500"}));
    now += 0.25;
    frame();
    EXPECT_EQ(timeCursor, 750);
}

TEST_F(TimeControlTest, WithoutAnEndMarkPlayStopsAtOnceWhereItStarted) {
    endMark = 0;
    startMark = 300;
    timeCursor = 1200;
    // The second round shows that the early stop leaves the clock able to play again. The cursor
    // is back at 1200 both times, not at the start mark 300.
    for (int round = 0; round < 2; ++round) {
        frame({EventCode::play});
        now += 0.5;
        frame();
        EXPECT_FALSE(playing);
        EXPECT_EQ(timeCursor, 1200);
    }
    EXPECT_EQ(takeLog(), (CallLog{"music play 1200", "music stop", "show end", "music play 1200",
                                  "music stop", "show end"}));
}

TEST_F(TimeControlTest, EachTransportCodeIsTakenAtMostOncePerFrame) {
    frame({EventCode::play, EventCode::play, EventCode::pause});
    // The first play and the pause are taken; the second play waits for the next frame.
    EXPECT_FALSE(playing);
    EXPECT_EQ(eventQueue.getCodes(), (std::vector<int>{EventCode::play}));
    frame();
    EXPECT_TRUE(playing);
    EXPECT_EQ(eventQueue.size(), 0u);
}

TEST_F(TimeControlTest, AutoScrollWaitsOneSecondAfterPlayOrWheel) {
    visibleStartTime = 0;
    visibleEndTime = 10000;
    timeCursor = 20000;
    endMark = 100000;
    frame({EventCode::play});
    now += 0.999;
    frame();
    EXPECT_FALSE(takeEvent(EventCode::followCursor));
    now += 0.001;
    // Discards what was asked to be redrawn so far, so the check after the next frame covers that
    // frame alone.
    platform::takeFrameRegion();
    frame();
    EXPECT_TRUE(takeEvent(EventCode::followCursor));
    // The scroll changes the timeline alone, which names its own parts: playing does not draw
    // the whole window again each time the cursor leaves the view.
    EXPECT_FALSE(platform::takeFrameRegion().whole);
    // Posted again every frame while the cursor is out of view.
    frame();
    EXPECT_TRUE(takeEvent(EventCode::followCursor));

    // The wheel starts a new hold of one second: nothing after 0.5 s, the event again after 1 s.
    clock.holdFollowForWheel();
    now += 0.5;
    frame();
    EXPECT_FALSE(takeEvent(EventCode::followCursor));
    now += 0.5;
    frame();
    EXPECT_TRUE(takeEvent(EventCode::followCursor));
}

TEST_F(TimeControlTest, AutoScrollOnlyWhenTheCursorLeavesTheVisibleWindow) {
    struct Case {
        int cursor;
        bool scrolls;
    };
    // Visible window 5000-15000; before it there is half a second of slack.
    const Case cases[] = {{4499, true}, {4500, false}, {10000, false}, {15000, false}, {15001, true}};
    // The lower limit is 5000 - 500 = 4500 and still counts as in view; the upper one is 15000
    // without slack, so 15001 scrolls.
    visibleStartTime = 5000;
    visibleEndTime = 15000;
    for (const Case& c : cases) {
        eventQueue = EventQueue();
        timeCursor = c.cursor;
        frame({EventCode::play});
        now += 1.0; // past the hold
        // Without the seek the second that passed would be added, and 4499 would be tested as
        // 5499. The seek does not renew the hold, or no case could scroll.
        seekAction(c.cursor); // playing goes on from there
        frame();
        EXPECT_EQ(timeCursor, c.cursor);
        EXPECT_EQ(takeEvent(EventCode::followCursor), c.scrolls) << c.cursor;
        frame({EventCode::pause});
    }
}

TEST_F(TimeControlTest, SeekSetsTheCursorAndPlayingGoesOnFromThere) {
    timeCursor = 1000;
    frame({EventCode::play});
    now += 2.0;
    frame();
    takeLog();
    // The seek takes effect at once, before the next frame, and moves the start of playing too:
    // 0.1 s later the cursor is 8000 + 100.
    seekAction(8000);
    EXPECT_EQ(timeCursor, 8000);
    EXPECT_EQ(clock.getStartCursor(), 8000);
    EXPECT_TRUE(playing);
    now += 0.1;
    frame();
    EXPECT_EQ(timeCursor, 8100);
    // Neither the music (it observes the seek itself) nor devices that do not follow are told.
    EXPECT_TRUE(takeLog().empty());
    // Stop returns to the sought time.
    frame({EventCode::stop});
    EXPECT_EQ(timeCursor, 8000);
}

TEST_F(TimeControlTest, SeekWhileStoppedLeavesThePlayingStateAlone) {
    seekAction(2500);
    frame();
    EXPECT_FALSE(playing);
    EXPECT_EQ(timeCursor, 2500);
    EXPECT_EQ(clock.getPosition(), 2500.0);
}

// The order of a plain play-to-end with the devices following, cursor before the start mark.
TEST_F(TimeControlTest, FollowingDevicesStartAtTheStartMarkAndStopAtTheEnd) {
    startMark = 1000;
    endMark = 3000;
    timeCursor = 200;
    frame({EventCode::realtimeDevices});
    EXPECT_TRUE(devicesFollow);
    EXPECT_TRUE(playing);
    EXPECT_FALSE(clock.areDevicesRunning());
    EXPECT_EQ(takeLog(), (CallLog{"music play 200"}));

    now += 0.8;
    frame(); // the cursor reaches the start mark
    EXPECT_EQ(timeCursor, 1000);
    EXPECT_TRUE(takeLog().empty());
    now += 0.1;
    frame(); // the devices catch up at the start of the next frame
    EXPECT_TRUE(clock.areDevicesRunning());
    EXPECT_EQ(takeLog(), (CallLog{"devices play"}));
    now += 0.5;
    frame();
    EXPECT_TRUE(takeLog().empty());

    // 2.9 s after the start the cursor would be 3100, past the end mark 3000. Ending the show also
    // ends the following, and the devices are stopped last, after the show-end callback.
    now += 1.5;
    frame();
    EXPECT_EQ(timeCursor, 1000);
    EXPECT_FALSE(playing);
    EXPECT_FALSE(devicesFollow);
    EXPECT_FALSE(clock.areDevicesRunning());
    EXPECT_EQ(takeLog(), (CallLog{"music stop", "show end", "devices stop"}));
}

TEST_F(TimeControlTest, FollowingAtOrAfterTheStartMarkStartsTheDevicesAtOnce) {
    startMark = 1000;
    timeCursor = 1000;
    frame({EventCode::realtimeDevices});
    EXPECT_TRUE(clock.areDevicesRunning());
    EXPECT_EQ(takeLog(), (CallLog{"devices play", "music play 1000"}));
    // The catching-up step of the next frame does not start them twice.
    frame();
    EXPECT_TRUE(takeLog().empty());
}

TEST_F(TimeControlTest, FollowingAgainBeforeTheStartMarkStopsRunningDevices) {
    startMark = 1000;
    timeCursor = 1500;
    frame({EventCode::realtimeDevices});
    takeLog();
    startMark = 5000; // the start mark moved past the cursor on the ruler
    now += 0.2;
    frame({EventCode::realtimeDevices});
    EXPECT_TRUE(devicesFollow);
    EXPECT_FALSE(clock.areDevicesRunning());
    // 1500 + 200 = 1700: the time passed is counted before the music restarts. The cursor is now
    // before the mark, so the devices are stopped first.
    EXPECT_EQ(takeLog(), (CallLog{"devices stop", "music play 1700"}));
    // They start once the cursor reaches the new start mark.
    now += 3.3;
    // The first frame brings the cursor to 1700 + 3300 = 5000; the second one finds it there and
    // starts the devices.
    frame();
    frame();
    EXPECT_TRUE(clock.areDevicesRunning());
    EXPECT_EQ(takeLog(), (CallLog{"devices play"}));
}

TEST_F(TimeControlTest, EveryOtherTransportCommandEndsTheFollowing) {
    struct Case {
        int code;
        std::string musicCall;
    };
    const Case cases[] = {
        {EventCode::play, "music play 2000"},
        {EventCode::playFromStartMark, "music play 1000"},
        {EventCode::pause, "music pause"},
        {EventCode::stop, "music pause"},
        {EventCode::stopToStartMark, "music stop"},
    };
    for (const Case& c : cases) {
        eventQueue = EventQueue();
        startMark = 1000;
        timeCursor = 1500;
        frame({EventCode::realtimeDevices});
        // Moves the cursor to 2000, so that play and play from the start mark can be told apart in
        // the log: 2000 against 1000.
        now += 0.5;
        frame();
        ASSERT_TRUE(clock.areDevicesRunning()) << c.code;
        takeLog();
        frame({c.code});
        EXPECT_FALSE(devicesFollow) << c.code;
        EXPECT_FALSE(clock.areDevicesRunning()) << c.code;
        // The devices stop after the music call, unlike with realtimeDevices, which deals with the
        // devices before the music.
        EXPECT_EQ(takeLog(), (CallLog{c.musicCall, "devices stop"})) << c.code;
        // Not picked up again by the catching-up step.
        frame();
        EXPECT_TRUE(takeLog().empty()) << c.code;
    }
}

TEST_F(TimeControlTest, RepeatKeepsTheDevicesFollowing) {
    repeatShow = true;
    startMark = 1000;
    endMark = 2000;
    timeCursor = 1000;
    frame({EventCode::realtimeDevices});
    now += 1.0;
    frame();
    EXPECT_TRUE(playing);
    EXPECT_TRUE(devicesFollow);
    EXPECT_TRUE(clock.areDevicesRunning());
    // There is a single devices play in the log: the devices run on through the repeat, while the
    // music is stopped and started again at the start mark.
    EXPECT_EQ(takeLog(),
              (CallLog{"devices play", "music play 1000", "music stop", "show end", "music play 1000"}));
}

TEST_F(TimeControlTest, SeekWhileFollowingStopsOrRestartsTheDevices) {
    startMark = 1000;
    timeCursor = 1500;
    frame({EventCode::realtimeDevices});
    takeLog();
    seekAction(1200); // started again although already running
    seekAction(1000);
    EXPECT_EQ(takeLog(), (CallLog{"devices play", "devices play"}));
    // One millisecond before the start mark is enough to stop the devices. The following itself
    // stays on, so the later seek to 4000 starts them again.
    seekAction(999);
    EXPECT_FALSE(clock.areDevicesRunning());
    seekAction(500); // not running: nothing to stop
    EXPECT_EQ(takeLog(), (CallLog{"devices stop"}));
    seekAction(4000);
    EXPECT_TRUE(clock.areDevicesRunning());
    EXPECT_EQ(takeLog(), (CallLog{"devices play"}));
    EXPECT_TRUE(devicesFollow);
}

TEST(TimeControl, SetupLogsAndAClockThatIsGoneIgnoresSeeks) {
    platform::LogCaptureSink::Scope capture;
    // There is no fixture here to reset the globals, so the cursor is saved and put back by hand.
    const int before = timeCursor;
    {
        TimeControl gone([] { return 0.0; });
        gone.setup(nullptr, nullptr, [] {});
    }
    EXPECT_TRUE(capture->contains("time controll setup "));
    // seekAction keeps the callback of the destroyed clock; invoking it must not touch it.
    TimeControl live([] { return 3.0; });
    seekAction(before + 10);
    // This clock was never set up, so the seek has to reach it through what its constructor
    // registered.
    EXPECT_EQ(live.getStartCursor(), before + 10);
    EXPECT_EQ(live.getPlayStartTime(), 3.0);
    timeCursor = before;
}

} // namespace
