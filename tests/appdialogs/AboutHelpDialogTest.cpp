/*
 * Drives the About and Help dialogs as a user would and checks the outcome by pixels, layout data
 * and files on disk. DialogHost::run gets a lambda that opens the dialog, a list of steps that
 * wait, check, click or scroll, and a last lambda that lets the dialog go. Saving the last log is
 * also called directly on an About, with scripted answers in place of a file dialog. The About
 * tests share process-wide state (the data folder, the firmware text, the status messages, the
 * installed dialogs), so their fixture sets it up before a test and puts it back or clears it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "support/DialogHost.h"
#include "app/AboutDialog.h"
#include "app/HelpDialog.h"
#include "core/Draw.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "platform/Files.h"
#include "platform/LogCaptureSink.h"
#include "platform/ScriptedDialogs.h"
#include "support/PixelChecks.h"
#include "support/TestSupport.h"
#include "ui/DialogStack.h"
#include "ui/ScrollableWindow.h"
#include "widgets/Button.h"

namespace fs = std::filesystem;
using namespace gm;
using lwtest::brightPixels;
using lwtest::centre;
using lwtest::DialogHost;
using lwtest::Rgba;

namespace {

// Empties the list while still holding the mutex, so a call returns just the messages added since
// the previous call. The tests rely on this to tie a message to the action right before it.
std::vector<std::string> takeStatusTexts() {
    std::lock_guard<std::mutex> lock(statusMessagesMutex);
    std::vector<std::string> texts;
    for (const auto& m : statusMessages) texts.push_back(m.text);
    statusMessages.clear();
    return texts;
}

class AboutDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the next line overwrites the global, or TearDown would have nothing to
        // restore.
        savedAppDataDir = appDataDir;
        appDataDir = home.home() / "data";
        logs = appDataDir / "logs";
        fs::create_directories(logs);
        scripted = std::make_shared<platform::ScriptedDialogs>();
        platform::Dialogs::install(scripted);
        // Messages left by earlier tests in the same process would break the exact comparisons
        // below.
        takeStatusTexts();
        firmwarePackageText.clear();
    }
    void TearDown() override {
        platform::Dialogs::install(nullptr);
        appDataDir = savedAppDataDir;
        firmwarePackageText.clear();
        DialogStack::clear();
    }
    // Three runs: the newest is the running program's, the one before it is the last log.
    void writeThreeLogs() {
        // The names carry date and time with the largest unit first, so sorting by name is sorting
        // by age. The contents differ so that a test can tell which run was copied.
        lwtest::writeFile(logs / "Lumaweave.2026.12.01-09.00-00.log", "first run\n");
        lwtest::writeFile(logs / "Lumaweave.2026.12.02-09.00-00.log", "second run\n");
        lwtest::writeFile(logs / "Lumaweave.2026.12.03-09.00-00.log", "running\n");
        // Other files kept there sort after the logs but are none.
        lwtest::writeFile(logs / "readme.txt", "not a log\n");
        // This one even has the right extension. If it counted as a log, the last but one would be
        // the 12.03 file, and "running" would be saved instead of "second run".
        lwtest::writeFile(logs / "zz.log", "not ours\n");
    }
    // Puts the dialog on the stack but leaves open() to the caller.
    std::shared_ptr<AboutDialog> makeDialog() {
        auto dialog = std::make_shared<AboutDialog>(AboutDialog::defaultFormat());
        DialogStack::add(dialog);
        return dialog;
    }
    // Relies on the button being the last child of the About. If another kind of widget came last,
    // the cast to a reference would throw and the test would fail instead of clicking the wrong
    // place.
    static Button& saveButton(const AboutDialog& dialog) {
        return dynamic_cast<Button&>(*dialog.getAbout()->getChildren().back());
    }

    // Declared first, so it is destroyed last, after the other members; the paths in SetUp are
    // built from it.
    lwtest::ScopedHome home;
    fs::path savedAppDataDir, logs;
    std::shared_ptr<platform::ScriptedDialogs> scripted;
};

} // namespace

TEST_F(AboutDialogTest, ShowsItsLinesAndSavesTheLastLogFromTheButton) {
    writeThreeLogs();
    fs::create_directories(home.home() / "Documents");
    const fs::path target = home.home() / "saved" / "copy";
    fs::create_directories(target.parent_path());
    // Queued before the run because the click inside it asks for the answer. The name has no
    // extension on purpose: "copy" has to end up as "copy.log".
    scripted->queueAnswer(target);
    // Lives outside the run because the steps capture it by reference and read it only once the
    // opening lambda has filled it.
    std::shared_ptr<AboutDialog> dialog;
    platform::LogCaptureSink::Scope log;

    // Line 3, the firmware package, sits below the title and the build date.
    auto lineBand = [&](int index) {
        // Takes the height from the child but the width from the whole dialog, so the text is
        // found however it is aligned.
        const Rectf& r = dialog->getAbout()->getChildren()[size_t(index)]->getRect();
        return Rectf(dialog->getRect().x1, r.y1, dialog->getRect().x2, r.y2);
    };
    DialogHost::run([&] {
        dialog = makeDialog();
        dialog->open();
    },
                    {DialogHost::waitFrames(3), DialogHost::check([&](const platform::Surface8u& frame) {
                         // This is 400 by 295, the size the tests below give to a bare About.
                         EXPECT_EQ(dialog->getRect(), Rectf(250.0f, 203.0f, 650.0f, 498.0f));
                         EXPECT_TRUE(lwtest::pixelNear(frame, 255, 210, Rgba{41, 41, 41, 255}, 2));
                         EXPECT_GT(brightPixels(frame, lineBand(0)), 30); // product and version
                         EXPECT_GT(brightPixels(frame, lineBand(1)), 30); // build date
                         EXPECT_EQ(brightPixels(frame, lineBand(2)), 0);  // no firmware package read yet
                         // Set while the dialog is already open, so the next check proves that the
                         // line follows the text and is not fixed at creation.
                         firmwarePackageText = "Firmware package: 2026-11-30";
                     }),
                     DialogHost::waitFrames(3), DialogHost::check([&](const platform::Surface8u& frame) {
                         EXPECT_GT(brightPixels(frame, lineBand(2)), 30);
                     }),
                     DialogHost::click([&] { return centre(saveButton(*dialog).getRect()); }),
                     DialogHost::until([&] { return fs::exists(target.string() + ".log"); }, "the log is saved")},
                    [&] { dialog.reset(); });

    EXPECT_EQ(lwtest::readFile(target.string() + ".log"), "second run\n");
    // An ASSERT, since reading element 0 of an empty list would be undefined.
    ASSERT_EQ(scripted->requests().size(), 1u);
    const auto request = scripted->requests()[0];
    EXPECT_EQ(request.kind, platform::Dialogs::Kind::SaveFile);
    // The suggestion keeps the log's own name but points to Documents, not to the logs folder.
    EXPECT_EQ(request.startPath, home.home() / "Documents" / "Lumaweave.2026.12.02-09.00-00.log");
    EXPECT_EQ(request.extensions, std::vector<std::string>{"log"});
    EXPECT_TRUE(log->contains("last log: " + (logs / "Lumaweave.2026.12.02-09.00-00.log").string()));
    EXPECT_EQ(takeStatusTexts(), std::vector<std::string>{"Log saved to " + target.string() + ".log"});
    // The copy went through a temporary file that is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(AboutDialogTest, SaveLastLogReplacesAnAgreedFileAndReportsFailures) {
    writeThreeLogs();
    Rectf outer(0, 0, 400, 295), inner(0, 0, 400, 295);
    About about(outer, inner);

    // The save dialog asked about overwriting; the old file is replaced whole.
    const fs::path existing = home.home() / "old.log";
    // These 42 bytes are longer than the 11 of "second run" and its line break, so writing over
    // them without truncating would leave a tail that the comparison catches.
    lwtest::writeFile(existing, "an older copy that is longer than the log\n");
    scripted->queueAnswer(existing);
    about.saveLastLog();
    EXPECT_EQ(lwtest::readFile(existing), "second run\n");
    // The chosen name already ends in .log, so no second ending is added.
    EXPECT_EQ(takeStatusTexts(), std::vector<std::string>{"Log saved to " + existing.string()});

    // A place that cannot take the file: a folder in the way, a file for a folder.
    const fs::path folder = home.home() / "taken.log";
    fs::create_directory(folder);
    // The file inside makes the folder non-empty and shows later that the failed save left its
    // content alone.
    lwtest::writeFile(folder / "inside", "kept");
    lwtest::writeFile(home.home() / "plain", "plain");
    for (const fs::path& bad : {folder, home.home() / "plain" / "x.log"}) {
        scripted->queueAnswer(bad);
        about.saveLastLog();
        const auto texts = takeStatusTexts();
        ASSERT_EQ(texts.size(), 1u) << bad;
        // rfind with position 0 matches only at the start, so this is a prefix test that leaves
        // open what follows the path.
        EXPECT_EQ(texts[0].rfind("The log could not be saved to " + bad.string(), 0), 0u) << texts[0];
    }
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(lwtest::readFile(folder / "inside"), "kept");
    EXPECT_EQ(lwtest::readFile(home.home() / "plain"), "plain");

    // Cancelled: nothing written, nothing said.
    scripted->queueAnswer("");
    about.saveLastLog();
    EXPECT_TRUE(takeStatusTexts().empty());
    for (const auto& entry : fs::directory_iterator(home.home()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST_F(AboutDialogTest, SaveLastLogNeedsALogOfAnEarlierRun) {
    Rectf outer(0, 0, 400, 295), inner(0, 0, 400, 295);
    About about(outer, inner);
    // One answer serves all three calls: none of them may get as far as asking, so it must still
    // be pending at the end.
    scripted->queueAnswer(home.home() / "never.log");
    about.saveLastLog(); // no log at all
    lwtest::writeFile(logs / "Lumaweave.2026.12.03-09.00-00.log", "running\n");
    about.saveLastLog(); // only the running program's
    fs::remove_all(logs);
    about.saveLastLog(); // no logs folder
    EXPECT_TRUE(scripted->requests().empty());
    EXPECT_EQ(scripted->pendingAnswers(), 1u);
    EXPECT_TRUE(takeStatusTexts().empty());
}

TEST(HelpDialog, ShowsTheHelpTextAndScrollsItWithTheWheel) {
    std::shared_ptr<HelpDialog> dialog;
    platform::Surface8u before;
    // A lambda, because the dialog has no rect to read until it has been created.
    auto textBand = [&] { return Rectf(dialog->getRect().x1, dialog->getRect().y1, dialog->getRect().x2,
                                       dialog->getRect().y1 + 120.0f); };
    DialogHost::run([&] {
        dialog = std::make_shared<HelpDialog>(HelpDialog::defaultFormat());
        DialogStack::add(dialog);
        dialog->open();
    },
                    {DialogHost::waitFrames(3), DialogHost::check([&](const platform::Surface8u& frame) {
                         // The centre of this rect is 450, 350, the point where the wheel is
                         // turned below.
                         EXPECT_EQ(dialog->getRect(), Rectf(250.0f, 100.0f, 650.0f, 600.0f));
                         const Help& help = *dialog->getHelp();
                         EXPECT_NE(help.getHelpText().find("Keyboard shortcuts"), std::string::npos);
                         // Longer than the dialog, so it scrolls.
                         EXPECT_GT(help.getHeight(), 500.0f);
                         EXPECT_GT(brightPixels(frame, textBand()), 100);
                         // Copied for the comparison after scrolling.
                         before = frame;
                     }),
                     DialogHost::wheelDown({450, 350}, 3),
                     DialogHost::until([&] { return static_cast<ScrollableWindow&>(*dialog->windows[0])
                                                        .getScrollOffset()
                                                        .y > 50.0f; },
                                       "the help text scrolls"),
                     DialogHost::waitFrames(30), DialogHost::check([&](const platform::Surface8u& frame) {
                         // The band stays fixed on the screen, so text moving through it shows up
                         // as changed pixels.
                         int changed = 0;
                         const Rectf band = textBand();
                         for (int y = int(band.y1); y < int(band.y2); ++y)
                             for (int x = int(band.x1); x < int(band.x2); ++x)
                                 if (!(lwtest::pixelAt(frame, x, y) == lwtest::pixelAt(before, x, y))) ++changed;
                         EXPECT_GT(changed, 100);
                     })},
                    [&] { dialog.reset(); });
}

// The shortcuts are a table: one measured column of keys, the descriptions beside it in a
// column of their own, wrapped at words to the dialog's width so nothing runs under the scroll
// bar or off the dialog.
TEST(HelpDialog, LaysTheShortcutsOutAsATableWrappedToTheDialog) {
    std::shared_ptr<HelpDialog> dialog;
    DialogHost::run([&] {
        dialog = std::make_shared<HelpDialog>(HelpDialog::defaultFormat());
        DialogStack::add(dialog);
        dialog->open();
    },
                    {DialogHost::waitFrames(3), DialogHost::check([&](const platform::Surface8u& frame) {
                         const Help& help = *dialog->getHelp();
                         const Rectf view = dialog->windows[0]->getViewRect();
                         const glm::vec2 margin = help.getTextMargin();
                         // Counted from the left edge of the view: with a width of 400 and a
                         // margin of 10 it would be 390.
                         const float textRight = view.getWidth() - margin.x;
                         EXPECT_LE(help.getWidth(), view.getWidth()) << "no sideways scrolling";

                         float widestKey = 0.0f;
                         int rows = 0, continued = 0;
                         const std::vector<Help::Line>& lines = help.getLines();
                         for (size_t i = 0; i < lines.size(); ++i) {
                             const Help::Line& line = lines[i];
                             // Line positions start inside the margin, which is why the next check
                             // adds it. The width is right only while the help is laid out at this
                             // same size, 13.
                             const float right = line.position.x + Draw::measureText(line.text, 13.0f).x;
                             EXPECT_LE(margin.x + right, textRight + 0.5f) << line.text;
                             if (!line.description) {
                                 // A key is a line whose successor is a description at the same
                                 // height. Other lines, which may be wider, must not widen the key
                                 // column.
                                 const bool key = i + 1 < lines.size() && lines[i + 1].description &&
                                                  lines[i + 1].position.y == line.position.y;
                                 if (key) widestKey = std::max(widestKey, right);
                                 continue;
                             }
                             EXPECT_EQ(line.position.x, help.getDescriptionX()) << line.text;
                             // A description right after another is its wrapped continuation. Key,
                             // description, description, key, description gives two rows and one
                             // continuation.
                             if (i > 0 && lines[i - 1].description) ++continued;
                             else ++rows;
                         }
                         EXPECT_GT(rows, 30);
                         EXPECT_GT(continued, 0) << "long descriptions wrap";
                         EXPECT_GT(help.getDescriptionX(), widestKey) << "the keys keep to their column";

                         // On screen: the gutter between the columns and the margin at the right
                         // stay empty over the whole visible text.
                         const Rectf content = help.getLayoutRect();
                         const float left = content.x1 + margin.x;
                         // Below the close button at the top right.
                         const Rectf body(view.x1, view.y1 + 45.0f, view.x2, view.y2 - margin.y);
                         // Guards the checks for emptiness below, which a blank screen would also
                         // pass.
                         EXPECT_GT(brightPixels(frame, body), 500);
                         int inGutter = 0;
                         for (const Help::Line& line : lines) {
                             const float baseline = content.y1 + margin.y + line.position.y;
                             // Only descriptions lying wholly in the body are looked at, from 12
                             // above the baseline to 4 below it; a cut-off line could touch the
                             // close button's area.
                             if (!line.description || baseline - 12.0f < body.y1 || baseline + 4.0f > body.y2) continue;
                             // With a widest key of 120 and descriptions at 140, this looks at 122
                             // to 139, keeping clear of the glyph edges on both sides.
                             inGutter += brightPixels(frame, Rectf(left + widestKey + 2.0f, baseline - 12.0f,
                                                                   left + help.getDescriptionX() - 1.0f, baseline + 4.0f));
                         }
                         EXPECT_EQ(inGutter, 0);
                         EXPECT_EQ(brightPixels(frame, Rectf(view.x1 + textRight + 2.0f, body.y1, view.x2, body.y2)), 0);
                     })},
                    [&] { dialog.reset(); });
}
