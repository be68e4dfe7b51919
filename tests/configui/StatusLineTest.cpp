/*
 * Checks the status line, which shows the newest messages of a shared queue, and the text that
 * names the source of a configuration. The queue is the one link between a test and the indicator:
 * the test pushes messages, update() trims the queue, newRender() reports whether a redraw is due
 * and draw() paints the lines. Visibility comes from the clip rectangle and from hide(), and the
 * trimming depends on it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "support/DialogHost.h"
#include "support/PixelChecks.h"
#include "config/ConfigDialog.h"
#include "config/ConfigStatusIndicator.h"
#include "core/ConfigMessageQueue.h"
#include "core/Draw.h"

using namespace gm;

namespace {

ConfigStatusIndicator::Format lines(int count, const std::string& label = "") {
    ConfigStatusIndicator::Format format;
    format.lineCount = count;
    format.label = label;
    return format;
}

// The brightest value of each channel in the band of one text line (baseline y).
lwtest::Rgba brightest(const platform::Surface8u& frame, int x1, int x2, int baseline) {
    // Takes the maximum of each channel separately over the band, so one fully covered pixel of a
    // letter is enough and soft edges do not matter. The band is 15 rows high and the lines are 18
    // apart, so a neighbouring line stays out of it.
    lwtest::Rgba best{0, 0, 0, 255};
    for (int y = baseline - 12; y <= baseline + 2; ++y)
        for (int x = x1; x < x2; ++x) {
            const lwtest::Rgba p = lwtest::pixelAt(frame, x, y);
            best.r = std::max(best.r, p.r);
            best.g = std::max(best.g, p.g);
            best.b = std::max(best.b, p.b);
        }
    return best;
}

class StatusLineTest : public ::testing::Test {
protected:
    Rectf page{0.0f, 0.0f, 300.0f, 200.0f};
    Rectf clip{0.0f, 0.0f, 300.0f, 200.0f};
    // Lies wholly outside the page, so an indicator clipped to it counts as not visible.
    Rectf away{1000.0f, 1000.0f, 1100.0f, 1100.0f};
    std::shared_ptr<ConfigMessageQueue> queue = std::make_shared<ConfigMessageQueue>();
};

} // namespace

TEST_F(StatusLineTest, TrimsItsLogOnlyWhileVisible) {
    for (int i = 0; i < 7; ++i) queue->push("line " + std::to_string(i), false, 0);
    ConfigStatusIndicator hidden(page, away, {0.0f, 0.0f}, queue, lines(5));
    hidden.update();
    EXPECT_EQ(queue->size(), 7u);
    ConfigStatusIndicator shown(page, clip, {0.0f, 0.0f}, queue, lines(5));
    // One row more than the five message lines: the label's row is reserved even when the label is
    // empty.
    EXPECT_FLOAT_EQ(shown.getHeight(), 6 * 18.0f);
    shown.update();
    ASSERT_EQ(queue->size(), 5u);
    EXPECT_EQ(queue->copyMessages().front().text, "line 2");
    EXPECT_EQ(queue->copyMessages().back().text, "line 6");
    // A hidden indicator leaves the queue alone although its clip rectangle still covers it, so
    // the sixth message stays beyond the limit of five.
    shown.hide();
    queue->push("line 7", false, 0);
    shown.update();
    EXPECT_EQ(queue->size(), 6u);
}

TEST_F(StatusLineTest, RedrawsOnlyAfterTheLogChanged) {
    ConfigStatusIndicator status(page, clip, {0.0f, 0.0f}, queue, lines(3));
    EXPECT_TRUE(status.newRender()); // its own first drawing
    // Clears the change mark, so that what newRender() reports from here on comes from the pushes
    // below.
    queue->takeChanged();
    EXPECT_FALSE(status.newRender());
    queue->push("Writing 1%", false, 0);
    EXPECT_TRUE(status.newRender());
    // Asking uses the change up: the second call reports nothing new until another push.
    EXPECT_FALSE(status.newRender());
    queue->push("Writing 2%", true, 0);
    EXPECT_TRUE(status.newRender());
}

TEST_F(StatusLineTest, NewestLineAtTheBottomColouredByKindAndFading) {
    // Oldest first: white, green, red, and an unknown kind drawn white.
    queue->push("HHHHHHHH", false, 9);
    queue->push("HHHHHHHH", false, ConfigMessageQueue::info);
    queue->push("HHHHHHHH", false, ConfigMessageQueue::success);
    queue->push("HHHHHHHH", false, ConfigMessageQueue::error);
    ConfigStatusIndicator status(page, clip, {10.0f, 10.0f}, queue, lines(5, "Status:"));
    const auto frame = lwtest::DialogHost::drawOnce([&] { status.draw(); });
    // The newest line's baseline lies 5 points above the indicator's lower edge, and older lines
    // follow upwards in steps of 18.
    const int bottom = int(status.getRect().y2) - 5;
    struct Row {
        int j;
        lwtest::Rgba colour; // at full coverage, faded by 1 - 0.8 j / 5
    };
    // The fade gives 255 * 0.84 = 214 for the second line, 255 * 0.68 = 173 for the third and 255
    // * 0.52 = 133 for the fourth.
    const Row rows[] = {
        {0, {255, 0, 0, 255}},
        {1, {0, 214, 0, 255}},
        {2, {173, 173, 173, 255}},
        {3, {133, 133, 133, 255}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.j);
        const lwtest::Rgba got = brightest(frame, 12, 120, bottom - row.j * 18);
        EXPECT_NEAR(got.r, row.colour.r, 12);
        EXPECT_NEAR(got.g, row.colour.g, 12);
        EXPECT_NEAR(got.b, row.colour.b, 12);
    }
    // No fifth line; the label stands five lines above the newest, in white.
    const lwtest::Rgba empty = brightest(frame, 12, 120, bottom - 4 * 18);
    EXPECT_LT(empty.r + empty.g + empty.b, 10);
    const lwtest::Rgba label = brightest(frame, 12, 120, bottom - 5 * 18);
    EXPECT_GT(label.r, 230);
    EXPECT_GT(label.b, 230);
}

// Kept apart from the test so that it can run as a step inside DialogHost::run().
static void checkSourceLines() {
    EXPECT_EQ(ConfigDialog::sourceLine(""), "Config file:    Device");
    EXPECT_EQ(ConfigDialog::sourceLine("/tmp/shows/set.fcfg"), "Config file:    set.fcfg");
    // Non-ASCII characters of the name become "_".
    EXPECT_EQ(ConfigDialog::sourceLine("/tmp/shows/s\xc3\xa9t.fcfg"), "Config file:    s_t.fcfg");
    const std::string cut = ConfigDialog::sourceLine("/tmp/" + std::string(60, 'w') + ".fcfg");
    EXPECT_LE(Draw::measureText(cut, 13.0f).x, 208.0f);
    // With at least 20 characters, the 17 of the expected beginning and the 3 dots at the end
    // cannot overlap.
    ASSERT_GT(cut.size(), 19u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
    EXPECT_EQ(cut.substr(0, 17), "Config file:    w");
}

class SourceLineTest : public ::testing::Test {};

TEST_F(SourceLineTest, NamesTheDeviceOrTheFileCutToThePageWidth) {
    // The line is measured in the UI font, which needs the drawing set up.
    lwtest::DialogHost::run([] {}, {lwtest::DialogHost::act([] { checkSourceLines(); })}, [] {});
}
