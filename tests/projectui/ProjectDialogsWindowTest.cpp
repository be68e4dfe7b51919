// The project commands' confirmations and the import selection as the application shows them,
// answered with real X input.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "WindowHarness.h"
#include "app/AppProjectDialogs.h"
#include "options/FilterDialog.h"
#include "ui/DialogStack.h"
#include "widgets/Button.h"
#include "widgets/CheckBox.h"
#include "widgets/ConfirmDialog.h"

using namespace gm;
using namespace lwtest;

namespace {

// The casts cut down to whole pixels for xdotool's coordinates: edges at 10 and 25 give 17, not
// 17.5.
glm::ivec2 centre(const Rectf& r) { return {int((r.x1 + r.x2) / 2), int((r.y1 + r.y2) / 2)}; }

// The button of a confirmation with this label.
Button* buttonOf(ConfirmDialog& dialog, const std::string& label) {
    // Only the content's direct children are searched, and the label must match exactly; the first
    // match wins.
    for (const auto& child : dialog.getContent()->getChildren())
        if (auto* button = dynamic_cast<Button*>(child.get()); button && button->getLabel().getText() == label)
            return button;
    return nullptr;
}

// Runs the driver's steps one after the other, each once the window thread reached its stage.
struct Script {
    // Window thread and driver take turns raising this: the window sets the odd stages, the driver
    // the even ones. The coordinates are stored before stage 1, so a driver that sees stage 1 also
    // sees the finished position.
    std::atomic<int> stage{0};
    std::atomic<int> x{0}, y{0};
    void waitFor(const WindowHarness& h, int s) const {
        // Also returns once the harness has finished, so a run that ends early can't leave the
        // test stuck in join(). The stage may then not have been reached.
        while (stage.load() < s && !h.finished)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
};

} // namespace

TEST(ProjectDialogsWindow, ConfirmationsRunTheirActionOnlyWhenTaken) {
    WindowHarness h;
    h.title = "Lumaweave confirm test";
    auto dialogs = std::make_shared<AppProjectDialogs>();
    Script script;
    // A plain int is enough: the window runs on the test's own thread, and the driver touches only
    // the script and the harness.
    int runs = 0;
    // Stays -1 if the second stage is never handled, which fails the check for 0 below.
    int runsAfterCancel = -1;
    std::string text;
    int wait = 0;
    h.onFrame = [&](int frame) {
        switch (script.stage.load()) {
        case 0:
            if (frame == 3) {
                dialogs->showConfirm("Any unsaved changes will be lost.\n\nOpen project?", "Open", [&] { ++runs; });
                auto confirm = dialogs->getLastConfirm();
                text = confirm->text;
                Button* cancel = buttonOf(*confirm, "Cancel");
                // Ending the run here leaves runsAfterCancel at -1, so a missing button fails the
                // test instead of stalling it.
                if (!cancel || !buttonOf(*confirm, "Open"))
                    return true;
                script.x = centre(cancel->getRect()).x;
                script.y = centre(cancel->getRect()).y;
                script.stage = 1; // the driver clicks Cancel
            }
            break;
        case 2:
            // The click may arrive some frames after the driver reports it, so the count is taken
            // only once the dialog has gone.
            if (DialogStack::getOpenDialogs().empty()) {
                runsAfterCancel = runs;
                dialogs->showConfirm("Any unsaved changes will be lost.\n\nCreate new project?", "Create",
                                     [&] { ++runs; });
                script.stage = 3; // the driver presses Enter
            }
            break;
        case 4:
            // Gives up after some 600 frames, about ten seconds at the harness's 60 a second; runs
            // then isn't 1 and the last check fails.
            return (DialogStack::getOpenDialogs().empty() && runs == 1) || ++wait > 600;
        default:
            break;
        }
        return false;
    };
    // Started before h.run(), which blocks this thread until the window closes.
    std::thread driver([&] {
        const std::string window = findWindow(h.title, h);
        script.waitFor(h, 1);
        xdo("mousemove --window " + window + " " + std::to_string(script.x.load()) + " " +
            std::to_string(script.y.load()) + " click 1");
        script.stage = 2;
        script.waitFor(h, 3);
        // The key goes to whichever window has the focus, so the focus must have settled first.
        xdo("windowfocus --sync " + window);
        xdo("key Return");
        script.stage = 4;
    });
    const bool ran = h.run();
    // Joined before the first ASSERT, which may return early: destroying a joinable thread would
    // terminate the program.
    driver.join();
    ASSERT_TRUE(ran);
    EXPECT_EQ(text, "Any unsaved changes will be lost.\n\nOpen project?");
    EXPECT_EQ(runsAfterCancel, 0);
    EXPECT_EQ(runs, 1);
}

TEST(ProjectDialogsWindow, ImportSelectionListsOptionsApartAndReturnsEveryRow) {
    WindowHarness h;
    h.title = "Lumaweave import test";
    h.height = 700;
    auto dialogs = std::make_shared<AppProjectDialogs>();
    Script script;
    // Collects every call, so the size check also catches a callback that runs twice.
    std::vector<std::vector<bool>> answers;
    float optionGap = 0.0f, itemGap = 0.0f;
    int optionRows = -1;
    h.onFrame = [&](int frame) {
        if (script.stage.load() == 0 && frame == 3) {
            ImportDialogRequest request;
            request.title = "Import Project";
            request.listLabel = "Import options & tracks:";
            request.confirmText = "Import";
            request.optionRows = 1;
            // Only the option starts unticked; one click on it turns {false, true, true} into all
            // true.
            request.rows = {{"Audio: song.mp3", false}, {"A", true}, {"B", true}};
            dialogs->showImportDialog(request, [&](const std::vector<bool>& ticked) { answers.push_back(ticked); });
        } else if (script.stage.load() == 0 && frame == 5) {
            auto dialog = dialogs->getImportDialog();
            optionRows = dialog->optionRowCount;
            // Rows 0 and 1 lie on either side of the border between options and tracks, rows 1 and
            // 2 are both tracks.
            optionGap = dialog->getRowBox(1)->getRect().y1 - dialog->getRowBox(0)->getRect().y1;
            itemGap = dialog->getRowBox(2)->getRect().y1 - dialog->getRowBox(1)->getRect().y1;
            const glm::ivec2 box = centre(dialog->getRowBox(0)->getBox().getRect());
            script.x = box.x;
            script.y = box.y;
            script.stage = 1; // the driver ticks the audio and presses Enter
        } else if (script.stage.load() == 2) {
            // The frame limit ends a run without an answer; the size check then fails.
            return !answers.empty() || frame > 2000;
        }
        return false;
    };
    std::thread driver([&] {
        const std::string window = findWindow(h.title, h);
        script.waitFor(h, 1);
        xdo("mousemove --window " + window + " " + std::to_string(script.x.load()) + " " +
            std::to_string(script.y.load()) + " click 1");
        xdo("windowfocus --sync " + window);
        xdo("key Return");
        script.stage = 2;
    });
    const bool ran = h.run();
    driver.join();
    ASSERT_TRUE(ran);
    EXPECT_EQ(optionRows, 1);
    EXPECT_FLOAT_EQ(optionGap, itemGap + 10.0f) << "10 points more after the option rows";
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (std::vector<bool>{true, true, true}));
}
