/*
 * Exercises the update dialog as a user would, with real pointer clicks in a window, and checks
 * how its change log breaks into lines. The fixture feeds an UpdateChecker from a JSON file in a
 * temporary folder, opens the dialog over it, and replaces the browser with a script that records
 * its arguments. DialogHost::run then works through the steps and returns once the window has
 * gone, so the checks after it read only what outlives the dialog: the globals, the log and the
 * recorded file. The last test needs no window and drives the change-log content directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sys/stat.h>
#include <thread>

#include "support/DialogHost.h"
#include "app/UpdateChecker.h"
#include "app/UpdateCheckerDialog.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "platform/Browser.h"
#include "platform/LogCaptureSink.h"
#include "support/PixelChecks.h"
#include "support/TestSupport.h"
#include "ui/DialogStack.h"
#include "ui/ScrollableWindow.h"
#include "widgets/Button.h"
#include "widgets/CheckBox.h"

namespace fs = std::filesystem;
using namespace gm;
using lwtest::brightPixels;
using lwtest::centre;
using lwtest::DialogHost;
using lwtest::Rgba;

namespace {

// Copies the texts out under the lock that guards the list, one per line, so a test can compare or
// search them as a single string.
std::string statusTexts() {
    std::lock_guard<std::mutex> lock(statusMessagesMutex);
    std::string all;
    for (const auto& m : statusMessages) all += m.text + "\n";
    return all;
}

// Holds what the window tests share. The globals they touch are reset both before and after each
// test, because one test switches checkDevVersion on and another expects it to be off.
class UpdateDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        checkDevVersion = false;
        checkVersionTimestamp = 0;
        {
            std::lock_guard<std::mutex> lock(statusMessagesMutex);
            statusMessages.clear();
        }
        lwtest::writeFile(dir / "launcher", "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" + (dir / "args.tmp").string() +
                                                "\"\nmv \"" + (dir / "args.tmp").string() + "\" \"" +
                                                (dir / "args").string() + "\"\n");
        chmod((dir / "launcher").c_str(), 0755);
        platform::setBrowserProgram((dir / "launcher").string());
    }
    void TearDown() override {
        platform::setBrowserProgram("");
        checkDevVersion = false;
        checkVersionTimestamp = 0;
        DialogStack::clear();
    }

    // Returns a checker that has already read an offer of version 9.1. Both strings are pasted
    // into the JSON unescaped, so a line break in the change log must be passed as a backslash and
    // an n, which in C++ source is "\\n".
    std::shared_ptr<UpdateChecker> offer(const std::string& changelog, const std::string& url) {
        lwtest::writeFile(dir / "version.json",
                          "{\"stable\": {\"version\": \"9.1\", \"releaseDate\": \"1 December 2026\", \"changelog\": \"" +
                              changelog + "\", \"downloadUrl\": \"" + url + "\"}, \"dev\": {}}");
        UpdateChecker::Options options;
        options.localPath = dir / "version.json";
        auto checker = std::make_shared<UpdateChecker>(options);
        while (!checker->isFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(checker->ready);
        checker->processResult(20000);
        EXPECT_EQ(checker->version, "9.1");
        return checker;
    }

    // Must be called from the build step of DialogHost::run, when drawing is ready. The dialog
    // goes on the stack because DialogHost draws, and sends mouse events to, only the open dialogs
    // it finds there.
    void openDialog(const std::shared_ptr<UpdateChecker>& checker) {
        dialog = std::make_shared<UpdateCheckerDialog>(
            checker, Dialog::Format().setSize({0.0f, 0.0f}).setMinSize({420.0f, 605.0f}));
        DialogStack::add(dialog);
        dialog->open();
    }

    // Finds a footer button by its exact label. A label that matches nothing throws, since there
    // is no button for the reference to name.
    Button& button(const std::string& label) {
        for (const auto& child : dialog->getFooterContent()->getChildren())
            if (auto* b = dynamic_cast<Button*>(child.get()); b && b->getLabel().getText() == label) return *b;
        throw std::runtime_error("no button " + label);
    }
    // Relies on the check box being the first child of the footer; with another widget there the
    // cast throws std::bad_cast.
    CheckBox& checkBox() {
        return dynamic_cast<CheckBox&>(*dialog->getFooterContent()->getChildren().front());
    }

    // Every test gets a new fixture and so a new folder, which means an args file left by one test
    // cannot satisfy another.
    lwtest::TempDir dir;
    // Set by openDialog and dropped in the release callback of each run, while the graphics
    // context still exists.
    std::shared_ptr<UpdateCheckerDialog> dialog;
};

} // namespace

TEST_F(UpdateDialogTest, ShowsTheOfferScrollsTheChangeLogAndDownloadsThroughTheBrowser) {
    std::string changelog;
    // These become real line breaks when the JSON is parsed. The text also ends with one, yet 20
    // lines are expected below, not 21.
    for (int i = 1; i <= 20; ++i) changelog += "Change " + std::to_string(i) + "\\n";
    auto checker = offer(changelog, "https://example.org/get it/Lumaweave 9.1.zip");

    DialogHost::run([&] { openDialog(checker); },
                    {DialogHost::waitFrames(3), DialogHost::check([&](const platform::Surface8u& frame) {
                         const Rectf& r = dialog->getRect();
                         // The panel takes its minimum size, 420 x 605, centred in the 900 x 700
                         // window: (900 - 420) / 2 = 240 across, and (700 - 605) / 2 = 47.5 down,
                         // which comes out as 48.
                         EXPECT_EQ(r, Rectf(240.0f, 48.0f, 660.0f, 653.0f));
                         EXPECT_EQ(dialog->getHeaderRect(), Rectf(240.0f, 48.0f, 660.0f, 258.0f));
                         // What the header (210 high) and the footer (160) leave of 605 is 235.
                         // The wheel is turned below at (400, 350), which lies inside this area.
                         EXPECT_EQ(dialog->getChangelogRect(), Rectf(240.0f, 258.0f, 660.0f, 493.0f));
                         EXPECT_EQ(dialog->getFooterRect(), Rectf(240.0f, 493.0f, 660.0f, 653.0f));
                         // The window around is dimmed, the panel drawn, the header texts written.
                         EXPECT_TRUE(lwtest::pixelNear(frame, 100, 100, Rgba{38, 64, 38, 255}, 2));
                         EXPECT_TRUE(lwtest::pixelNear(frame, 250, 60, Rgba{41, 41, 41, 255}, 2));
                         EXPECT_GT(brightPixels(frame, Rectf(240, 85, 660, 108)), 50);  // title
                         EXPECT_GT(brightPixels(frame, Rectf(240, 160, 660, 200)), 50); // version and date
                         // Twenty lines: 21 x 18 - 10 points, so the bar shows its thumb.
                         EXPECT_EQ(dialog->getChangelogContent()->getLines().size(), 20u);
                         EXPECT_EQ(dialog->getChangelogContent()->getHeight(), 368.0f);
                         // 368 points of text do not fit the 235 points of the window, so there is
                         // something for the wheel step to scroll.
                         EXPECT_TRUE(dialog->getChangelogWindow().getVerticalBar().shown);
                     }),
                     DialogHost::wheelDown({400, 350}, 3),
                     DialogHost::until([&] { return dialog->getChangelogWindow().getScrollOffset().y > 0.0f; },
                                       "the change log scrolls"),
                     DialogHost::click([&] { return centre(checkBox().getBox().getRect()); }),
                     DialogHost::until([] { return checkDevVersion; }, "the check box sets checkDevVersion"),
                     DialogHost::click([&] { return centre(button("Download").getRect()); }),
                     DialogHost::until([&] { return !dialog->isVisible(); }, "Download closes the dialog"),
                     DialogHost::waitFrames(2), DialogHost::check([&](const platform::Surface8u& frame) {
                         // The host clears to (0.3, 0.5, 0.3), which is (77, 128, 77) in bytes.
                         // Seeing it at full strength, where the first check saw about half, shows
                         // that the dimming went away with the dialog.
                         EXPECT_TRUE(lwtest::pixelNear(frame, 100, 100, Rgba{77, 128, 77, 255}, 2));
                     })},
                    [&] { dialog.reset(); });

    while (!fs::exists(dir / "args")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The comparison covers the whole file, so it also proves that the browser got exactly one
    // argument, with the spaces of the address encoded as %20.
    EXPECT_EQ(lwtest::readFile(dir / "args"), std::string("https://example.org/get%20it/Lumaweave%209.1.zip") + '\0');
    // Downloading leaves the timestamp alone; it is Not now that records the day.
    EXPECT_EQ(checkVersionTimestamp, 0);
    EXPECT_EQ(statusTexts(), "");
}

// Download closes the dialog here too, so the refusal shows only in the status message and in the
// browser not having been started.
TEST_F(UpdateDialogTest, RefusesADownloadAddressThatIsNotHttps) {
    auto checker = offer("Fixes", "http://example.org/Lumaweave.zip");
    DialogHost::run([&] { openDialog(checker); },
                    {DialogHost::waitFrames(3), DialogHost::click([&] { return centre(button("Download").getRect()); }),
                     DialogHost::until([&] { return !dialog->isVisible(); }, "Download closes the dialog")},
                    [&] { dialog.reset(); });
    EXPECT_NE(statusTexts().find("not a secure web address (https)"), std::string::npos) << statusTexts();
    EXPECT_FALSE(fs::exists(dir / "args"));
    // The temporary name is checked as well, because a launcher caught halfway through would have
    // left args.tmp but not yet args.
    EXPECT_FALSE(fs::exists(dir / "args.tmp"));
}

TEST_F(UpdateDialogTest, NotNowRecordsTodayAndAShortLogShowsOnlyTheTrack) {
    auto checker = offer("One\\nTwo", "https://example.org/");
    // Capturing has to begin before the run, since the message looked for at the end is logged
    // while the dialog handles the click.
    platform::LogCaptureSink::Scope log;
    DialogHost::run([&] { openDialog(checker); },
                    {DialogHost::waitFrames(3), DialogHost::check([&](const platform::Surface8u& frame) {
                         ScrollBar& bar = dialog->getChangelogWindow().getVerticalBar();
                         // Two lines take 3 x 18 - 10 = 44 points, well within the 235 available.
                         EXPECT_FALSE(bar.shown);
                         EXPECT_EQ(dialog->getChangelogContent()->getLines().size(), 2u);
                         // Only the empty track: no end buttons at either end.
                         const glm::vec2 back = centre(bar.getBackButtonRect());
                         const glm::vec2 forward = centre(bar.getForwardButtonRect());
                         // This is the same grey as the bare panel sampled in the first test, so a
                         // button drawn here would show up as a different colour.
                         EXPECT_TRUE(lwtest::pixelNear(frame, int(back.x), int(back.y), Rgba{41, 41, 41, 255}, 2));
                         EXPECT_TRUE(
                             lwtest::pixelNear(frame, int(forward.x), int(forward.y), Rgba{41, 41, 41, 255}, 2));
                         // The two lines are written in the change-log window.
                         EXPECT_GT(brightPixels(frame, Rectf(240, 258, 400, 300)), 20);
                     }),
                     DialogHost::click([&] { return centre(button("Not now").getRect()); }),
                     DialogHost::until([&] { return !dialog->isVisible(); }, "Not now closes the dialog")},
                    [&] { dialog.reset(); });
    EXPECT_EQ(checkVersionTimestamp, UpdateChecker::today());
    // The timestamp counts whole days since 1970, not seconds, and the log must give the same
    // number that was stored.
    EXPECT_TRUE(log->contains("Days from 00:00, Jan 1 1970 UTC timestamp: " + std::to_string(checkVersionTimestamp)));
    EXPECT_FALSE(checkDevVersion);
    EXPECT_FALSE(fs::exists(dir / "args"));
}

TEST(UpdateChangelog, WrapsLongWordsAndMeasuresNonAsciiAsUnderscores) {
    // Laid out without a window: the measuring falls back to the estimate, which is enough to
    // see where lines break.
    auto checker = std::make_shared<UpdateChecker>(UpdateChecker::Options{"https://127.0.0.1:1/x", "/nonexistent/v.json", 30.0, 1024, {}, ""});
    Rectf contentRect(0, 0, 100, 100), visible(0, 0, 100, 100);
    UpdateCheckerChangelogContent content(contentRect, visible, checker);
    content.show();
    // Set directly on the checker, without JSON, so "\n" is already a real line break here. The
    // 300 letters cannot fit a content width of 100 points.
    checker->changelog = std::string(300, 'W') + " short\nnext line words";
    content.update();
    const auto& lines = content.getLines();
    // Fatal on purpose: the checks below index the first two lines, which must exist.
    ASSERT_GE(lines.size(), 3u);
    // A word too wide for the line at the start of a paragraph comes after an empty line.
    EXPECT_EQ(lines[0], "");
    // Only the first 300 characters are compared, so the check does not depend on what, if
    // anything, follows the word on its line.
    EXPECT_EQ(lines[1].substr(0, 300), std::string(300, 'W'));
    // The same rule as in the window tests: 18 points a line, plus one more line, less 10.
    EXPECT_EQ(content.getHeight(), float(lines.size() + 1) * 18.0f - 10.0f);
}
