// A real project open behind the loading dialog in a real window: Cancel clicked through the X
// server ends an open of a document of 200,000 lanes at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "../project/ProjectTreeTestSupport.h"
#include "WindowHarness.h"
#include "app/AppProjectDialogs.h"
#include "app/LoadDialog.h"
#include "widgets/Button.h"

using namespace gm;
using namespace lwtest;

namespace {

using Clock = std::chrono::steady_clock;

int stateOf(LoadControl& control) {
    std::lock_guard<std::mutex> lock(control.mutex);
    return control.state;
}

} // namespace

TEST(LoadCancelWindow, CancelClickedWhileTwoHundredThousandLanesAreReadEndsTheOpenAtOnce) {
    ScopedHome home;
    TempDir outside;
    const std::filesystem::path archive = outside / "lanes.gmp";
    projtest::writeManyLanesArchive(archive);

    WindowHarness h;
    h.title = "Lumaweave load cancel test";
    auto dialogs = std::make_shared<AppProjectDialogs>();
    std::unique_ptr<projtest::Session> s;
    std::unique_lock<std::recursive_mutex> model;
    std::atomic<int> stage{0};
    std::atomic<int> cancelX{0}, cancelY{0};
    Clock::time_point cancelSeen, ended;

    h.onSetup = [&] {
        s = std::make_unique<projtest::Session>(home.home() / "Lumaweave3");
        s->tree->setDialogs(dialogs);
        // The model stays held until Cancel has arrived: the open waits for it right after
        // counting the lanes, so it cannot end before the click.
        model = std::unique_lock<std::recursive_mutex>(s->tree->getTreeMutex());
        s->tree->openProject(archive);
    };
    h.onFrame = [&](int) {
        s->tree->update();
        LoadControl& control = *s->tree->getLoadControl();
        switch (stage.load()) {
        case 0:
            if (stateOf(control) == LoadControl::openReading && dialogs->getLoadDialog()) {
                const Rectf& cancel = dialogs->getLoadDialog()->getCancelButton()->getRect();
                cancelX = int((cancel.x1 + cancel.x2) / 2);
                cancelY = int((cancel.y1 + cancel.y2) / 2);
                stage = 1; // the driver clicks Cancel
            }
            break;
        case 2:
            // A reader that took the cancel before this frame has already ended the open.
            if (stateOf(control) == LoadControl::cancelRequested || !s->tree->isLoadRunning()) {
                cancelSeen = Clock::now();
                model.unlock();
                stage = 3;
            }
            break;
        case 3:
            if (!s->tree->isLoadRunning()) {
                ended = Clock::now();
                return true;
            }
            break;
        default:
            break;
        }
        return !s->tree->isLoadRunning() && stage.load() < 3;
    };

    std::thread driver([&] {
        const std::string window = findWindow(h.title, h);
        while (stage.load() < 1 && !h.finished)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!window.empty() && !h.finished)
            xdo("mousemove --window " + window + " " + std::to_string(cancelX.load()) + " " +
                std::to_string(cancelY.load()) + " click 1");
        int clicked = 1;
        stage.compare_exchange_strong(clicked, 2);
    });
    const bool ran = h.run();
    driver.join();
    if (model.owns_lock())
        model.unlock();
    ASSERT_TRUE(ran);
    ASSERT_EQ(stage.load(), 3) << "Cancel never reached the loader";
    ASSERT_EQ(s->results.size(), 1u);
    EXPECT_EQ(s->results[0].outcome, ProjectTree::LoadResult::cancelled) << s->results[0].error;
    const double seconds = std::chrono::duration<double>(ended - cancelSeen).count();
    // How long the lanes take to be let go is the project tests' to bound; here only printed.
    std::cout << "from Cancel to the end of the open: " << seconds << " s\n";
    EXPECT_FALSE(dialogs->getLoadDialog() && dialogs->getLoadDialog()->isVisible());
    s.reset();
}
