/*
 * Checks how status messages and progress, posted through mutex-guarded globals, come out of an
 * overlay frame by frame, first as state and then as drawn pixels. Tests post text or set a
 * percentage, then call update(), which drains the globals into the overlay and counts one frame.
 * The state tests condense successive frames into runs of equal text, while the drawing tests
 * render a frame and read back chosen pixels. Since the globals outlive a test, both fixtures
 * reset them before and after. A drawn frame shows what the latest update() left, so posting alone
 * changes nothing on screen.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "UiGlTest.h"
#include "app/StatusMessageOverlay.h"
#include "core/Draw.h"
#include "core/Palette.h"
#include "core/StatusMessages.h"

using namespace gm;
using lwtest::Rgba;

namespace {

void clearPosted() {
    std::lock_guard<std::mutex> lock(statusMessagesMutex);
    statusMessages.clear();
    statusProgressText.clear();
    // -1 stands for no percentage pending, the same value update() leaves behind once it has taken
    // one over.
    statusProgressPercent = -1;
}

// What the overlay shows in one frame: the message text, "" when nothing.
std::string shown(const StatusMessageOverlay& overlay) {
    // The counter decides, not the text: a message that is itself empty has a running counter and
    // still reads as "" here.
    return overlay.getCounter() > 0 ? overlay.getCurrent() : "";
}

struct Shown {
    std::string text; // "" for frames without a message
    int frames;
    // Comparing whole vectors of runs with EXPECT_EQ needs this operator.
    bool operator==(const Shown& o) const { return text == o.text && frames == o.frames; }
};

// Declared in the namespace of Shown so that argument-dependent lookup lets gtest print the runs
// when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Shown& r) { return os << "{\"" << r.text << "\", " << r.frames << "}"; }

// Runs frames until nothing is shown or waiting (at most limit), and returns what was seen as
// runs of equal frames. The frame counter is the overlay's only clock.
std::vector<Shown> watch(StatusMessageOverlay& overlay, int limit = 5000) {
    std::vector<Shown> runs;
    // The limit only guards against an overlay that never comes to rest. The longest case in this
    // document, six kept messages, takes 5 x (60 + 1) + 179 + 1 = 485 frames.
    for (int frame = 0; frame < limit; ++frame) {
        overlay.update();
        const std::string text = shown(overlay);
        // A new run starts at 0 because the increment below counts the current frame for new and
        // continued runs alike.
        if (runs.empty() || runs.back().text != text)
            runs.push_back({text, 0});
        ++runs.back().frames;
        // Tested after counting, so the closing blank frame is part of the result. The blank frame
        // between two messages does not end the loop, as the next message is still waiting then.
        if (overlay.getCounter() == 0 && overlay.getWaiting().empty())
            break;
    }
    return runs;
}

class StatusMessageOverlayTest : public ::testing::Test {
protected:
    void SetUp() override { clearPosted(); }
    void TearDown() override { clearPosted(); }
    Rectf statusBar {0.0f, 570.0f, 800.0f, 600.0f};
    StatusMessageOverlay overlay;
};

} // namespace

// A message is visible for 60 frames when others wait behind it and for 179 when it is the last,
// with one blank frame after each. An empty text cannot be told from a blank frame, so its 179
// frames and the closing one merge into a single run of 180.
TEST_F(StatusMessageOverlayTest, MessagesShowForTheirFramesInTurn) {
    const struct {
        const char* name;
        std::vector<std::string> posted; // in one frame, none flagged
        std::vector<Shown> seen;
    } cases[] = {
        {"nothing", {}, {{"", 1}}},
        {"one message", {"Saved"}, {{"Saved", 179}, {"", 1}}},
        {"two", {"a", "b"}, {{"a", 60}, {"", 1}, {"b", 179}, {"", 1}}},
        {"an empty text", {""}, {{"", 180}}},
        {"six fill the queue",
         {"1", "2", "3", "4", "5", "6"},
         {{"1", 60}, {"", 1}, {"2", 60}, {"", 1}, {"3", 60}, {"", 1}, {"4", 60}, {"", 1}, {"5", 60}, {"", 1},
          {"6", 179}, {"", 1}}},
        // The queue keeps the newest six: the first of seven is dropped.
        {"seven",
         {"1", "2", "3", "4", "5", "6", "7"},
         {{"2", 60}, {"", 1}, {"3", 60}, {"", 1}, {"4", 60}, {"", 1}, {"5", 60}, {"", 1}, {"6", 60}, {"", 1},
          {"7", 179}, {"", 1}}},
        {"ten",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
         {{"5", 60}, {"", 1}, {"6", 60}, {"", 1}, {"7", 60}, {"", 1}, {"8", 60}, {"", 1}, {"9", 60}, {"", 1},
          {"10", 179}, {"", 1}}},
    };
    for (const auto& c : cases) {
        // A new overlay per case starts with no counter and no waiting messages; the shared queue
        // was emptied by the previous case's updates.
        StatusMessageOverlay fresh;
        for (const std::string& text : c.posted)
            postStatusMessage(text, false);
        EXPECT_EQ(watch(fresh), c.seen) << c.name;
    }
}

TEST_F(StatusMessageOverlayTest, AFlaggedMessageReplacesTheShownOneAndTheQueueInTheSameFrame) {
    postStatusMessage("first", false);
    postStatusMessage("second", false);
    postStatusMessage("third", false);
    for (int i = 0; i < 10; ++i)
        overlay.update();
    ASSERT_EQ(shown(overlay), "first");
    postStatusMessage("urgent", true);
    overlay.update();
    EXPECT_EQ(shown(overlay), "urgent");
    EXPECT_TRUE(overlay.getWaiting().empty());
    // The update above already used the first of the 179 frames, which leaves 178 to watch.
    EXPECT_EQ(watch(overlay), (std::vector<Shown>{{"urgent", 178}, {"", 1}}));
}

TEST_F(StatusMessageOverlayTest, AFlagDropsWhatWasPostedBeforeItInTheSameFrame) {
    postStatusMessage("old", false);
    postStatusMessage("Composing... 10", true);
    postStatusMessage("after", false);
    // The flag clears only what came before it. "after" stays queued, so the flagged message gets
    // the short 60 frames.
    EXPECT_EQ(watch(overlay), (std::vector<Shown>{{"Composing... 10", 60}, {"", 1}, {"after", 179}, {"", 1}}));
}

TEST_F(StatusMessageOverlayTest, AMessagePostedWhileOneShowsWaitsForIt) {
    postStatusMessage("one", false);
    // These 100 frames leave 79 of the 179. A message arriving this late does not cut the shown
    // one down to 60.
    for (int i = 0; i < 100; ++i)
        overlay.update();
    postStatusMessage("two", false);
    // "one" runs out its 179 frames; "two" is then the only one waiting.
    EXPECT_EQ(watch(overlay), (std::vector<Shown>{{"one", 79}, {"", 1}, {"two", 179}, {"", 1}}));
}

TEST_F(StatusMessageOverlayTest, MessagesFromWorkerThreadsAreDrainedInOneFrame) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i)
                postStatusMessage("thread " + std::to_string(t) + " step " + std::to_string(i), false);
        });
    // Joining first guarantees that all 400 messages are posted before the single update that has
    // to drain them.
    for (std::thread& th : threads)
        th.join();
    overlay.update();
    {
        std::lock_guard<std::mutex> lock(statusMessagesMutex);
        EXPECT_TRUE(statusMessages.empty());
    }
    // The newest six: one shown at once, five waiting, each the last steps of some thread.
    EXPECT_GT(overlay.getCounter(), 0);
    EXPECT_EQ(overlay.getWaiting().size(), 5u);
    // A message among the newest six has at most five later ones from its own thread, so its step
    // is 94 or higher whatever the interleaving, and " step 9" matches it.
    for (const std::string& text : overlay.getWaiting())
        EXPECT_NE(text.find(" step 9"), std::string::npos) << text;
}

TEST_F(StatusMessageOverlayTest, ProgressIsHandedOverAndFinishesAsAFlaggedMessage) {
    overlay.setAnchor(statusBar);
    setStatusProgressText("Composing...");
    {
        // The lock lives in its own block because std::mutex is not recursive: it has to be
        // released before calling code that may lock it again.
        std::lock_guard<std::mutex> lock(statusMessagesMutex);
        statusProgressPercent = 50;
    }
    overlay.update();
    EXPECT_EQ(overlay.getProgressLabel(), "Composing...");
    EXPECT_EQ(overlay.getProgressPercent(), 50);
    EXPECT_EQ(takeStatusProgressText(), "") << "the label is taken over";
    {
        std::lock_guard<std::mutex> lock(statusMessagesMutex);
        EXPECT_EQ(statusProgressPercent, -1) << "the percentage is taken over";
        statusProgressPercent = 101;
    }
    // The 101 set above is still only in the shared variable, so the bar shows 50: 50 x 2.7 = 135
    // points from 120 gives the right edge 255.
    EXPECT_EQ(overlay.getProgressBar(), Rectf(120.0f, 578.0f, 255.0f, 588.0f));
    const Color c = overlay.getProgressColour();
    EXPECT_NEAR(c.r, 0.5f, 1e-6f);
    EXPECT_NEAR(c.g, 0.4765f * 0.5f, 1e-6f);
    EXPECT_NEAR(c.b, 0.7968f + 0.0016f, 1e-6f);

    overlay.update();
    EXPECT_EQ(overlay.getProgressPercent(), -1);
    // The shared label was already taken, so the text before DONE comes from the label the overlay
    // kept. The trailing space belongs to the message.
    EXPECT_EQ(shown(overlay), "Composing... DONE ");
}

// Drawn frames read back: what the user sees of the overlay.
class StatusMessageOverlayDrawTest : public lwtest::UiGlTest {
protected:
    void SetUp() override {
        lwtest::UiGlTest::SetUp();
        clearPosted();
        overlay.setAnchor(statusBar);
    }
    void TearDown() override {
        clearPosted();
        lwtest::UiGlTest::TearDown();
    }

    platform::Surface8u frame() {
        return screen.frame([this] {
            overlay.draw();
            Draw::flush();
        });
    }
    // Renders one message through an overlay of its own, leaving the fixture's overlay untouched,
    // as a reference for comparing whole frames. Its update() drains the shared queue too, so
    // nothing may be pending there when this is called.
    platform::Surface8u frameOf(const std::string& text) {
        StatusMessageOverlay single;
        single.setAnchor(statusBar);
        single.addMessage(text, 0);
        single.update();
        return screen.frame([&] {
            single.draw();
            Draw::flush();
        });
    }

    // Lit pixels inside [x1, x2) x [y1, y2).
    static int lit(const platform::Surface8u& s, int x1, int y1, int x2, int y2) {
        int n = 0;
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x)
                if (lwtest::pixelAt(s, x, y).r > 100) ++n;
        return n;
    }

    lwtest::Screen screen {800, 600};
    Rectf statusBar {0.0f, 570.0f, 800.0f, 600.0f};
    StatusMessageOverlay overlay;
};

TEST_F(StatusMessageOverlayDrawTest, AMessageIsDrawnInWhiteOverTheStatusBarForItsFramesOnly) {
    EXPECT_EQ(lit(frame(), 0, 0, 800, 600), 0) << "no messages: nothing drawn";
    postStatusMessage("Project saved", false);
    overlay.update();
    platform::Surface8u shot = frame();
    // The baseline lies 16 below the bar's top, the text starts 13 from its left.
    EXPECT_GT(lit(shot, 13, 571, 120, 587), 20);
    EXPECT_EQ(lit(shot, 0, 0, 800, 570), 0);
    EXPECT_EQ(lit(shot, 0, 571, 12, 600), 0);
    // The maximum is taken because antialiased glyph edges are darker than the strokes. Blue
    // complements the red channel that lit() tests.
    int brightest = 0;
    for (int y = 571; y < 590; ++y)
        for (int x = 13; x < 120; ++x) brightest = std::max(brightest, lwtest::pixelAt(shot, x, y).b);
    EXPECT_GE(brightest, 250) << "full opacity, no fading";

    // One update came before the loop and 177 run in it, which makes 178.
    for (int i = 1; i < 178; ++i)
        overlay.update();
    EXPECT_GT(lit(frame(), 13, 571, 120, 587), 20) << "frame 178";
    overlay.update();
    EXPECT_GT(lit(frame(), 13, 571, 120, 587), 20) << "frame 179";
    overlay.update();
    EXPECT_EQ(lit(frame(), 0, 0, 800, 600), 0) << "frame 180 shows nothing";
}

TEST_F(StatusMessageOverlayDrawTest, TheTextFollowsTheStatusBar) {
    postStatusMessage("Moved", false);
    overlay.update();
    // setAnchor is not called again: layout() has to find the new place through the anchor given
    // in SetUp. The text area moves along, from x 13 to 300 + 13 and from y 571 to 100 + 1.
    statusBar = Rectf(300.0f, 100.0f, 800.0f, 130.0f);
    overlay.layout();
    platform::Surface8u shot = frame();
    EXPECT_GT(lit(shot, 313, 101, 400, 117), 10);
    EXPECT_EQ(lit(shot, 0, 130, 800, 600), 0);
}

TEST_F(StatusMessageOverlayDrawTest, LettersBeyondAsciiShowAsQuestionMarks) {
    // One question mark stands for each character, not each byte: the first sequence is two bytes
    // long, the second three.
    EXPECT_EQ(frameOf("Caf\xc3\xa9 \xe2\x82\xac"), frameOf("Caf? ?"));
    // Guards the comparison above by showing that a single differing letter makes two frames
    // unequal.
    EXPECT_NE(frameOf("Cafe"), frameOf("Caf?"));
}

// A reason longer than the bar has room for is wrapped, never cut: its lines rise above the bar
// over a background of their own, the last one where a short message stands.
TEST_F(StatusMessageOverlayDrawTest, ALongMessageIsWrappedWholeAboveTheBar) {
    const std::string reason = "Failed to load project: broken.gmp: the document is nested deeper than 512 levels at "
                               "offset 1024 of project.gm3";
    const std::vector<std::string> lines = StatusMessageOverlay::wrapLines(reason, 300.0f);
    ASSERT_GE(lines.size(), 2u);
    std::string joined;
    for (const std::string& line : lines) {
        EXPECT_LE(Draw::measureText(line, 13.0f).x, 300.0f) << line;
        // Lines break at spaces and drop them, so joining with one space restores the text. That
        // holds while no single word is wider than 300, since a word broken inside would gain a
        // space.
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, reason) << "every word is kept";
    // A word wider than a line is broken inside.
    const std::vector<std::string> path = StatusMessageOverlay::wrapLines(std::string(120, 'W'), 225.0f);
    ASSERT_GE(path.size(), 2u);
    std::string pieces;
    for (const std::string& piece : path) {
        EXPECT_LE(Draw::measureText(piece, 13.0f).x, 225.0f);
        pieces += piece;
    }
    EXPECT_EQ(pieces, std::string(120, 'W'));

    const platform::Surface8u shot = frameOf(reason);
    const auto wrapped = StatusMessageOverlay::wrapLines(reason, 600.0f);
    // Lines stand 16 apart, so two lines give a rise of 16 and put the first at y 555 to 571,
    // directly above the band of the last.
    const int rise = int(wrapped.size() - 1) * 16;
    // The last line on the bar, the first ones above it; nothing is cut at 225 points.
    EXPECT_GT(lit(shot, 13, 571, 800, 587), 20);
    // With a rise of 0 the next check would look at the last line again and prove nothing.
    ASSERT_GT(rise, 0);
    EXPECT_GT(lit(shot, 13, 571 - rise, 800, 587 - rise), 20);
    EXPECT_GT(lit(shot, 13 + 225 + 40, 0, 800, 600), 20) << "the text runs past the old cut";
    // x 5 lies left of the text start at 13, so the pixel shows background and never a glyph.
    EXPECT_TRUE(lwtest::pixelNear(shot, 5, 575, lwtest::toRgba(ColorA(colGrey16, 1.0f)), 2)) << "its background";
    // A message that fits stays a single line without a background.
    EXPECT_TRUE(lwtest::pixelNear(frameOf("Saved show.gmp"), 5, 575, {0, 0, 0, 255}, 2));
}

TEST_F(StatusMessageOverlayDrawTest, ProgressDrawsItsBarInsteadOfTheMessage) {
    setStatusProgressText("Composing...");
    {
        std::lock_guard<std::mutex> lock(statusMessagesMutex);
        statusProgressPercent = 40;
    }
    postStatusMessage("hidden while progress shows", false);
    overlay.update();
    const platform::Surface8u shot = frame();
    // The bar fills 40 x 2.7 = 108 of the 270 points of its box at (120, 578).
    const Color c = overlay.getProgressColour();
    EXPECT_TRUE(lwtest::pixelNear(shot, 150, 583, lwtest::toRgba(ColorA(c, 1.0f)), 2));
    // 226 and 230 bracket the bar's end at 120 + 108 = 228, and y 583 is the middle of its height.
    EXPECT_TRUE(lwtest::pixelNear(shot, 226, 583, lwtest::toRgba(ColorA(c, 1.0f)), 2));
    EXPECT_TRUE(lwtest::pixelNear(shot, 230, 583, {0, 0, 0, 255}, 2)) << "the bar ends at 228";
    EXPECT_TRUE(lwtest::pixelNear(shot, 300, 578, lwtest::toRgba(ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f)), 2))
        << "the box outline";
    // The label and percentage start where a message would.
    EXPECT_GT(lit(shot, 13, 571, 118, 587), 20);

    {
        std::lock_guard<std::mutex> lock(statusMessagesMutex);
        statusProgressPercent = 101;
    }
    overlay.update();
    const platform::Surface8u done = frame();
    EXPECT_TRUE(lwtest::pixelNear(done, 150, 583, {0, 0, 0, 255}, 2)) << "no bar after the end";
    // Equal frames also show that the message hidden earlier is gone: the flagged DONE message
    // dropped it.
    EXPECT_EQ(done, frameOf("Composing... DONE "));
}
