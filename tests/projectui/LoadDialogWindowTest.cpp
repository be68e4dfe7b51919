// The loading dialog in a real window: X input from xdotool reaches it through the window's
// events, and the frames it draws are read back.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "WindowHarness.h"
#include "app/AppProjectDialogs.h"
#include "app/LoadDialog.h"
#include "app/LoadIndicator.h"
#include "project/LoadControl.h"
#include "support/TestSupport.h"
#include "ui/DialogStack.h"
#include "widgets/Button.h"

using namespace gm;
using namespace lwtest;

namespace {

int loadStateOf(LoadControl& control) {
    std::lock_guard<std::mutex> lock(control.mutex);
    return control.state;
}

} // namespace

TEST(LoadDialogWindow, EscapeAndOutsideClicksAreSwallowedCancelAsksTheLoaderToStop) {
    WindowHarness h;
    h.title = "Lumaweave load dialog test";
    auto control = std::make_shared<LoadControl>();
    auto dialogs = std::make_shared<AppProjectDialogs>();

    // Steps of the window thread, seen by the driver.
    std::atomic<int> stage{0};
    std::atomic<int> cancelX{0}, cancelY{0};
    std::atomic<bool> driverDone{false};
    platform::Surface8u loading, cancelling;
    Rectf dialogRect, barRect;
    int stateAfterNoise = -1;
    bool visibleAfterNoise = false;
    bool stillOpenAfterCancel = false;
    int waitFrames = 0;

    h.onSetup = [&] {
        {
            std::lock_guard<std::mutex> lock(control->mutex);
            control->state = LoadControl::openStarted;
            control->workTotal = 4;
            control->workDone = 2;
        }
        dialogs->showLoadDialog(control, "Loading Project");
    };
    h.onFrame = [&](int frame) {
        const auto& dialog = dialogs->getLoadDialog();
        switch (stage.load()) {
        case 0:
            if (frame == 5) {
                h.captureNext = true;
            } else if (frame == 6) {
                loading = h.capture;
                dialogRect = dialog->getRect();
                barRect = dialog->getIndicator()->getBarRect();
                const Rectf& cancel = dialog->getCancelButton()->getRect();
                cancelX = int((cancel.x1 + cancel.x2) / 2);
                cancelY = int((cancel.y1 + cancel.y2) / 2);
                stage = 1; // the driver presses Escape and clicks outside
            }
            break;
        case 2: // the driver is done with the noise; a few frames for it to arrive
            if (++waitFrames == 10) {
                stateAfterNoise = loadStateOf(*control);
                visibleAfterNoise = dialog && dialog->isVisible() && DialogStack::getOpenDialogs().size() == 1;
                stage = 3; // the driver clicks Cancel
            }
            break;
        case 4:
            if (loadStateOf(*control) == LoadControl::cancelRequested) {
                stillOpenAfterCancel = dialog->isVisible();
                h.captureNext = true;
                stage = 5;
            }
            break;
        case 5:
            cancelling = h.capture;
            dialogs->closeLoadDialog();
            return driverDone.load();
        default:
            break;
        }
        return false;
    };

    std::thread driver([&] {
        const std::string window = findWindow(h.title, h);
        auto waitFor = [&](int s) {
            while (stage.load() < s && !h.finished)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        };
        waitFor(1);
        if (!window.empty()) {
            xdo("windowfocus --sync " + window);
            xdo("key Escape");
            xdo("mousemove --window " + window + " 20 20 click 1");
        }
        stage = 2;
        waitFor(3);
        if (!window.empty())
            xdo("mousemove --window " + window + " " + std::to_string(cancelX.load()) + " " +
                std::to_string(cancelY.load()) + " click 1");
        stage = 4;
        driverDone = true;
    });
    const bool ran = h.run();
    driver.join();
    ASSERT_TRUE(ran);
    ASSERT_GE(stage.load(), 5) << "Cancel never reached the dialog";

    EXPECT_EQ(stateAfterNoise, LoadControl::openStarted) << "Escape and the outside click leave the load alone";
    EXPECT_TRUE(visibleAfterNoise);
    EXPECT_TRUE(stillOpenAfterCancel) << "only the loader's end closes the dialog";

    // 400 x 150 in the middle of the 600 x 400 window.
    EXPECT_EQ(dialogRect, Rectf(100, 125, 500, 275));
    ASSERT_FALSE(loading.empty());
    // Outside: the clear colour under the half-transparent shade; inside: the dialog's grey.
    EXPECT_TRUE(near(pixelAt(loading, 30, 30), 51, 77, 102));
    EXPECT_TRUE(near(pixelAt(loading, 110, 130), 41, 41, 41));
    // Half the work done: the first half of the bar is blue, the rest dark.
    const int barY = int(barRect.y1) + 1;
    EXPECT_EQ(barRect.getWidth(), 330.0f);
    EXPECT_TRUE(near(pixelAt(loading, int(barRect.x1) + 40, barY), 0, 122, 203));
    EXPECT_TRUE(near(pixelAt(loading, int(barRect.x2) - 40, barY), 20, 20, 20));
    // The status line changed from the loading text to the cancel text.
    ASSERT_FALSE(cancelling.empty());
    bool statusChanged = false;
    for (int y = int(barRect.y1) - 16; y < int(barRect.y1) - 1; ++y)
        for (int x = int(barRect.x1); x < int(barRect.x2); ++x) {
            const Pixel a = pixelAt(loading, x, y), b = pixelAt(cancelling, x, y);
            statusChanged = statusChanged || a.r != b.r || a.g != b.g || a.b != b.b;
        }
    EXPECT_TRUE(statusChanged);
}

TEST(LoadIndicatorText, ReadsTheControlsStateAndDots) {
    LoadControl control;
    control.message = "Reading groups";
    control.dots = 2;
    control.state = LoadControl::openStarted;
    EXPECT_EQ(control.getStatusText(), "Loading project file..");
    control.state = LoadControl::cancelRequested;
    control.dots = 3;
    EXPECT_EQ(control.getStatusText(), "Canceling...");
    control.state = LoadControl::openReading;
    EXPECT_EQ(control.getStatusText(), "Reading groups");
}
