/*
 * Exercises the shared behaviour of a timeline element (times, column timing, listeners, preview
 * buffer and icons) through a small concrete subclass whose pattern width and frame-rate limit
 * each test can set. A helper builds device segments, so the column time and its limits come from
 * the test's own numbers. Hit tests, zoom and preview depend on global variables, which one
 * fixture puts back after each test. The icon tests swap global textures and install a recording
 * draw backend, and their tear-down must undo both before the fixture goes away.
 */
#include "model/AbstractElement.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/Draw.h"
#include "core/DrawBackend.h"
#include "core/GlobalTextures.h"
#include "core/Globals.h"
#include "model/DeviceSegment.h"

using namespace gm;

namespace {

// A minimal kind: a pattern of `width` columns whose column time the test chooses through
// scale, with setRepeats changing the scale the way the period-based kinds do.
class PlainElement : public AbstractElement {
public:
    // The ends are stored as given, even reversed, and the committed times start equal to them, so
    // a new element has nothing to commit.
    PlainElement(int start, int end, double width) : width(width) {
        type = solidElement;
        templateFlag = false;
        startTime = start;
        endTime = end;
        committedStartTime = start;
        committedEndTime = end;
    }
    // The copy constructor takes the flags over from the source, so they are set afterwards: the
    // copy is marked for a new frame buffer and is not a template even when its source was one.
    AbstractElementRef clone() const override {
        auto copy = std::make_shared<PlainElement>(*this);
        copy->recreateFbo = true;
        copy->templateFlag = false;
        return copy;
    }
    TextureRef getTexture() override { return {}; }
    platform::Surface8u renderPattern(const DeviceSegment& s) const override {
        return platform::Surface8u(int(width), s.resolution, false);
    }
    std::string zoScript(const std::string&) const override { return ""; }
    double getPatternWidth(const DeviceSegment&) const override { return width; }
    // Divides without a check, so the repeats, the width plus spacing and scaleOne must not be
    // zero. With 600 ms, 100 repeats, width 10, no spacing and scaleOne 1000, a column takes
    // 600,000 / 1,000 = 600 µs and the scale becomes 0.6.
    void setRepeats(const DeviceSegment& s, double repeats) override {
        // Column time that makes `repeats` patterns fill the duration.
        const double columnMicroS = getDuration() * 1000.0 / (repeats * (width + spacing));
        scale = columnMicroS / s.hardware.scaleOne;
    }
    // The comparison comes before the committed times are overwritten, or it would find no change.
    // Listeners run last, so a commit made from inside a listener sees the times as already
    // committed and does not notify again.
    bool commitChanges() override {
        bool changed = startTime != committedStartTime || endTime != committedEndTime;
        committedStartTime = startTime;
        committedEndTime = endTime;
        if (changed) notifyListeners();
        return changed;
    }
    // Any nonzero value turns the limit on, so -1 gives a limit that is on but not positive, a
    // case the column time test needs.
    bool isFpsLimitEnabled() const override { return fpsLimit != 0.0; }
    double getFpsLimitMicros() const override { return fpsLimit; }

    double width;
    double fpsLimit = 0.0;
};

// scaleOne is the column time in microseconds at scale 1. An override of -1 leaves the type's own
// limit in force. The name override is allowed for a parameter because the word is special to C++
// only in certain declarations.
DeviceSegment makeSegment(double scaleOne, double defaultLimit, double override = -1.0, int resolution = 4) {
    DeviceHardware hw;
    hw.scaleOne = scaleOne;
    hw.defaultLimitMicroS = defaultLimit;
    hw.limitMicroS = override;
    hw.hwType = DeviceHardware::HW_KPOI;
    return DeviceSegment(LedMap(), resolution, hw);
}

// Puts the globals back after each test, also when a fatal assertion ended it early, so one test's
// cursor or zoom cannot leak into the next. The alias below gives the suite its name, since TEST_F
// uses the fixture's name.
class GlobalsGuard : public ::testing::Test {
protected:
    void TearDown() override {
        timeCursor = 0;
        timeUnderMouse = 0;
        visibleStartTime = 0;
        visibleEndTime = 0;
        realtimePreview = 2;
        timelineZoom = defaultTimelineZoom;
    }
};

using AbstractElementTimes = GlobalsGuard;

} // namespace

TEST_F(AbstractElementTimes, SetStartOrEndOntoTheOtherEndChangesNothing) {
    const DeviceSegment s = makeSegment(1000, 500);
    PlainElement e(100, 400, 10);
    // The new start equals the end, which would leave a duration of zero, so the call is ignored
    // and both ends stay.
    e.setStartTime(400, s);
    EXPECT_EQ(e.getStartTime(), 100);
    e.setEndTime(100, s);
    EXPECT_EQ(e.getEndTime(), 400);
    e.setStartTime(200, s);
    e.setEndTime(900, s);
    EXPECT_EQ(e.getStartTime(), 200);
    EXPECT_EQ(e.getEndTime(), 900);
}

TEST_F(AbstractElementTimes, LockSizingKeepsTheRepeatCountWhenResized) {
    const DeviceSegment s = makeSegment(1000, 500);
    PlainElement locked(0, 1000, 10);
    locked.setLockSizing(true);
    const double before = locked.getRepeats(s);
    ASSERT_DOUBLE_EQ(before, 100.0); // 1000 ms / (10 columns * 1 ms)
    // The duration drops to 600 ms, so keeping 100 repeats of 10 columns needs 0.6 ms columns. The
    // later end at 3000 gives 2,600 ms and 2.6 ms columns. The scale is recomputed by division,
    // hence the tolerance in the checks.
    locked.setStartTime(400, s);
    EXPECT_NEAR(locked.getRepeats(s), before, 1e-9);
    locked.setEndTime(3000, s);
    EXPECT_NEAR(locked.getRepeats(s), before, 1e-9);

    // Without the lock the column time stays at 1 ms, so half the duration holds half the repeats:
    // 500 / 10 = 50.
    PlainElement free(0, 1000, 10);
    free.setStartTime(500, s);
    EXPECT_DOUBLE_EQ(free.getRepeats(s), 50.0);
}

TEST_F(AbstractElementTimes, LockSizingIsSkippedOnASegmentWithoutLeds) {
    // Resolution 0 is what makes this segment one without LEDs. Were the lock applied, keeping 100
    // repeats in 500 ms would change the scale to 0.5 instead of leaving it at 1.0.
    const DeviceSegment s = makeSegment(1000, 500, -1.0, 0);
    PlainElement e(0, 1000, 10);
    e.setLockSizing(true);
    e.setStartTime(500, s);
    EXPECT_DOUBLE_EQ(e.getScale(), 1.0);
}

TEST_F(AbstractElementTimes, MoveKeepsDurationAndNormalizeOrdersTheEnds) {
    // The ends are given in reverse, yet the duration is the positive 200. The move then puts the
    // start at the new time and the end 200 later, so it also leaves the ends in order.
    PlainElement e(300, 100, 1);
    EXPECT_EQ(e.getDuration(), 200);
    e.moveTo(1000);
    EXPECT_EQ(e.getStartTime(), 1000);
    EXPECT_EQ(e.getEndTime(), 1200);
    e.setTimes(50, 10);
    e.normalizeTimes();
    EXPECT_EQ(e.getStartTime(), 10);
    EXPECT_EQ(e.getEndTime(), 50);
}

TEST_F(AbstractElementTimes, CursorAndMouseHitTestsAtTheEnds) {
    PlainElement e(100, 200, 1);
    visibleStartTime = 0;
    visibleEndTime = 1000;
    struct Case { int t; bool cursor; bool mouse; };
    // The cursor test leaves the end out and the mouse test includes it: at 200 the mouse hits but
    // the cursor does not. Of two elements that meet at 200, the cursor is therefore inside just
    // the later one.
    const Case cases[] = {{99, false, false}, {100, true, true}, {150, true, true}, {199, true, true},
                          {200, false, true}, {201, false, false}};
    for (const Case& c : cases) {
        timeCursor = c.t;
        timeUnderMouse = c.t;
        EXPECT_EQ(e.containsCursor(), c.cursor) << c.t;
        EXPECT_EQ(e.isUnderMouse(), c.mouse) << c.t;
    }
    // Out of view: never under the mouse.
    visibleStartTime = 300;
    // The time lies within the element's 100 to 200, but the view now runs from 300 to 1000, so
    // the miss comes from the visible range alone.
    timeUnderMouse = 150;
    EXPECT_FALSE(e.isUnderMouse());
}

TEST_F(AbstractElementTimes, RectsFollowTheZoomAndAreOrdered) {
    timelineZoom = 0.5f;
    PlainElement e(200, 100, 1);
    // Times are scaled by the zoom and then shifted by the last argument: 100 * 0.5 + 20 = 70 and
    // 200 * 0.5 + 20 = 120. The vertical range is taken from the given area, while its horizontal
    // range plays no part.
    const Rectf r = e.getRect(Rectf(0, 10, 999, 90), 20.0f);
    EXPECT_EQ(r, Rectf(70, 10, 120, 90));
    // The width is again 100 ms * 0.5 = 50, and the height of 40 runs down from the given y, 30 to
    // 70.
    const Rectf at = e.getRectAt(glm::vec2(5, 30), 100, 40.0f);
    EXPECT_EQ(at, Rectf(105, 30, 155, 70));
}

TEST(AbstractElementTiming, ColumnTimeIsBoundedByTheDeviceLimits) {
    // scale * scaleOne is the unlimited column time.
    struct Case { double scale; double limit; double override; double fps; double expected; };
    // The results are as if the 62,500 µs ceiling came first and the lower limit last: 100,000 is
    // cut to 62,500 and then raised to 70,000. In the last row the frame-rate limit of -1 counts
    // as on, so the user's 800 is passed over as well.
    const Case cases[] = {
        {1.0, 500, -1, 0, 1000},        // inside the bounds
        {0.1, 500, -1, 0, 500},         // shorter than the type's limit
        {0.1, 500, 800, 0, 800},        // the user's override wins over the type's limit
        {100.0, 500, -1, 0, 62500},     // longer than 62,500 µs
        {100.0, 70000, -1, 0, 70000},   // a limit above 62,500 µs wins
        {0.1, 500, 800, 2000, 2000},    // frame-rate limit
        {0.1, 500, 800, -1, 500},       // frame-rate limit on but not positive: the type's limit
    };
    for (const Case& c : cases) {
        const DeviceSegment s = makeSegment(1000, c.limit, c.override);
        PlainElement e(0, 1000, 8);
        e.setScale(c.scale);
        e.fpsLimit = c.fps;
        // The unlimited time must stay at scale times scaleOne in every row, whatever the limits
        // do to the other value.
        EXPECT_DOUBLE_EQ(e.getUnlimitedScaleMicroS(s), c.scale * 1000) << c.scale << " " << c.limit;
        EXPECT_DOUBLE_EQ(e.getScaleMicroS(s), c.expected) << c.scale << " " << c.limit;
    }
}

TEST(AbstractElementTiming, RepeatsUseTheUnlimitedColumnTimeAndSpacing) {
    const DeviceSegment s = makeSegment(1000, 2000);
    PlainElement e(0, 1200, 10);
    e.setSpacing(2);
    // 1,200 ms / (1 ms * 12 columns), although the device shows 2 ms columns.
    EXPECT_DOUBLE_EQ(e.getRepeats(s), 100.0);
    // The pattern takes 10 ms at its own 1 ms per column, which the device can fill with just 5
    // columns of 2 ms. The spacing of 2 shrinks to 1 in the same way, while the column count below
    // remains the pattern's own 10.
    EXPECT_DOUBLE_EQ(e.getEffectivePatternWidth(s), 5.0);
    EXPECT_DOUBLE_EQ(e.getEffectiveSpacing(s), 1.0);
    EXPECT_EQ(e.getColumnCount(s), 10);

    // A template reports no repeats unless the template override is set, which brings the normal
    // calculation back.
    e.setTemplate(true);
    EXPECT_DOUBLE_EQ(e.getRepeats(s), 0.0);
    e.setTemplateOverride(true);
    EXPECT_DOUBLE_EQ(e.getRepeats(s), 100.0);
}

TEST(AbstractElementTiming, ASegmentWithoutTimingHasNoRepeats) {
    const DeviceSegment none; // lane without a device: scaleOne 0
    PlainElement e(0, 1000, 10);
    // A column time of zero would turn the division into infinity, so the finite check guards
    // callers that go on calculating with the result.
    const double repeats = e.getRepeats(none);
    EXPECT_TRUE(std::isfinite(repeats));
    EXPECT_DOUBLE_EQ(repeats, 0.0);
}

TEST(AbstractElementChanges, CommitReportsMovesAndRunsListenersOnce) {
    PlainElement e(0, 100, 1);
    int calls = 0;
    // The two listeners add different amounts, so a total of 11 proves that each ran exactly once.
    e.addListener([&] { ++calls; });
    e.addListener([&] { calls += 10; });
    EXPECT_FALSE(e.commitChanges());
    e.moveTo(50);
    EXPECT_TRUE(e.commitChanges());
    EXPECT_EQ(calls, 11);
    EXPECT_FALSE(e.commitChanges());
    EXPECT_EQ(calls, 11);
    // Removing the listeners must not affect the result of a commit: the change is still reported,
    // but the counter stays at 11.
    e.clearListeners();
    e.setTimes(0, 10);
    EXPECT_TRUE(e.commitChanges());
    EXPECT_EQ(calls, 11);
}

TEST(AbstractElementChanges, RebuildFlagIsConsumedOnce) {
    PlainElement e(0, 100, 1);
    EXPECT_FALSE(e.consumeRebuildFlag());
    e.requestRebuild();
    EXPECT_TRUE(e.consumeRebuildFlag());
    EXPECT_FALSE(e.consumeRebuildFlag());
}

// Runs without a graphics context, so no buffer can be made. The size still comes out as at least
// 1 by 1, and both flags stay set so that the work is not taken as done.
TEST(AbstractElementPreview, FrameBufferSizeIsClampedAndHeadlessMakesNone) {
    PlainElement e(0, 100, 1);
    e.createFbo();
    EXPECT_EQ(e.getFboSize(), glm::ivec2(1, 1));
    EXPECT_FALSE(e.getFbo());
    // Made once a context exists.
    EXPECT_TRUE(e.isRecreateFbo());
    EXPECT_TRUE(e.isRenderPending());
}

namespace {

// Records the tint of every icon drawn.
class IconRecorder : public DrawBackend {
public:
    void rect(const Rectf&, const ColorA&) override {}
    void gradientRect(const Rectf&, const ColorA&, const ColorA&) override {}
    void fadedRect(const Color&, const Rectf&, bool, float, float) override {}
    void strokedRectInner(const Rectf&, const ColorA&, float) override {}
    // Each call appends one item to all three lists, so the same index in textures, rects and
    // alphas belongs to the same icon.
    void texture(const TextureRef& t, const Rectf& r, const std::optional<Area>&, const ColorA& tint, float,
                 int) override {
        textures.push_back(t);
        rects.push_back(r);
        alphas.push_back(tint.a);
    }
    void textLine(const TextLine&, const glm::vec2&) override {}
    glm::vec2 measureText(const std::string&, float) override { return {}; }
    void clear(const Color&) override {}
    void realtimeQuad(const TextureRef&, const Rectf&, const RealtimeQuad&) override { ++realtime; }
    void flush() override {}
    void applyFrame(const glm::vec2&, const glm::vec2&) override {}

    std::vector<TextureRef> textures;
    std::vector<Rectf> rects;
    std::vector<float> alphas;
    int realtime = 0;
};

// Uses the shared pointer constructor that takes an owner and a separate address. The owner is
// empty, so nothing is ever deleted, but the pointer is non-null and differs per token. It must
// not be dereferenced, and the token must outlive it.
TextureRef fakeTexture(int& token) {
    return TextureRef(std::shared_ptr<void>(), reinterpret_cast<platform::Texture2d*>(&token));
}

// Saves the global icons before replacing them and restores them afterwards. The backend points at
// a member of this fixture, so it has to be reset in tear-down, before that member is destroyed.
class AbstractElementIcons : public ::testing::Test {
protected:
    void SetUp() override {
        saved[0] = lockIcon;
        saved[1] = keepOriginalSizeIcon;
        saved[2] = fpsIcon;
        lockIcon = fakeTexture(tokens[0]);
        keepOriginalSizeIcon = fakeTexture(tokens[1]);
        fpsIcon = fakeTexture(tokens[2]);
        Draw::setBackend(&recorder);
    }
    void TearDown() override {
        Draw::setBackend(nullptr);
        lockIcon = saved[0];
        keepOriginalSizeIcon = saved[1];
        fpsIcon = saved[2];
    }
    int tokens[3] = {0, 0, 0};
    TextureRef saved[3];
    IconRecorder recorder;
};

} // namespace

TEST_F(AbstractElementIcons, LockIconFadesInWithTheWidth) {
    PlainElement e(0, 100, 1);
    struct Case { float width; int drawn; float alpha; };
    // From 24 pixels the opacity grows by a tenth per pixel and stops at 1: (29 - 24) / 10 = 0.5.
    // At 24 the icon is drawn but fully transparent, while at 19 no draw call is made.
    const Case cases[] = {{19, 0, 0}, {24, 1, 0.0f}, {29, 1, 0.5f}, {34, 1, 1.0f}, {200, 1, 1.0f}};
    for (const Case& c : cases) {
        recorder.alphas.clear();
        e.drawIcons(Rectf(0, 0, c.width, 80), true, false, false);
        // Must be a fatal check, because the first element is read right after it.
        ASSERT_EQ(int(recorder.alphas.size()), c.drawn) << c.width;
        if (c.drawn) {
            EXPECT_FLOAT_EQ(recorder.alphas[0], c.alpha) << c.width;
        }
    }
}

TEST_F(AbstractElementIcons, IconsSitRightToLeftInTheCorner) {
    PlainElement e(0, 100, 1);
    e.drawIcons(Rectf(100, 0, 300, 80), true, true, true);
    ASSERT_EQ(recorder.rects.size(), 3u);
    EXPECT_EQ(recorder.textures[0], lockIcon);
    // The icon is 12 wide and sits 4 in from the right and bottom edges: 300 - 4 = 296 and 80 - 4
    // = 76. The next ones follow to the left with gaps of 3, sharing the bottom edge at 76.
    EXPECT_EQ(recorder.rects[0], Rectf(284, 64, 296, 76));
    EXPECT_EQ(recorder.rects[1], Rectf(271, 66, 281, 76));  // 300 - 10 - 19
    EXPECT_EQ(recorder.rects[2], Rectf(255, 64, 268, 76));  // 300 - 13 - 32
}

TEST_F(AbstractElementIcons, WithoutRealtimePreviewNoLedColumnsAreDrawn) {
    const DeviceSegment s = makeSegment(1000, 500);
    PlainElement e(0, 100, 1);
    // This fixture does not restore the preview mode, so the test does it. The checks in between
    // are non-fatal, so the restoring line is always reached.
    const int saved = realtimePreview;
    realtimePreview = 0;
    // Mode 0 says no even at 5,000 pixels, and mode 1 says yes even at a single pixel, so in these
    // modes the width does not decide.
    EXPECT_FALSE(e.isRealtimeDrawing(Rectf(0, 0, 5000, 80), s));
    realtimePreview = 1;
    EXPECT_TRUE(e.isRealtimeDrawing(Rectf(0, 0, 1, 80), s));
    realtimePreview = saved;
}
