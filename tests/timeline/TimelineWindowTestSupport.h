#pragma once
// A timeline window on a 1016 x 466 rect with a real track list, music player and history, in
// the program's hidden GL context: area 1000 x 450, ruler 0-35, composition 36-399, music row
// 400-450. Seeks are recorded from seekAction, as the playback clock and the player see them.
#include <cstdlib>
#include <memory>
#include <vector>

#include "TimelineTestSupport.h"
#include "UiGlTest.h"
#include "core/Actions.h"
#include "model/History.h"
#include "preview/Waveform.h"
#include "timeline/TimelineWindow.h"

namespace timelinetest {

// Every seek of the run lands here while a test listens.
inline std::vector<int>*& seekSink() {
    static std::vector<int>* sink = nullptr;
    return sink;
}

inline void listenToSeeks() {
    static const bool registered = [] {
        gm::seekAction.registerCallback([](int t) {
            if (seekSink()) seekSink()->push_back(t);
        });
        return true;
    }();
    (void)registered;
}

class TimelineWindowTest : public lwtest::UiGlTest {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        lwtest::UiGlTest::SetUp();
        resetGlobals();
        listenToSeeks();
        seekSink() = &seeks;
        list = std::make_shared<gm::TrackList>();
        waveform = std::make_shared<gm::Waveform>([this] { return now; });
        history = std::make_shared<gm::History>();
        window = std::make_unique<gm::TimelineWindow>(parent, list, waveform, history);
        history->setup(list);
    }
    void TearDown() override {
        window.reset();
        history.reset();
        waveform.reset();
        list.reset();
        seekSink() = nullptr;
        resetGlobals();
        lwtest::UiGlTest::TearDown();
    }
    static void resetGlobals() { resetTimelineGlobals(); }
    // Frames of the main loop's update for the window.
    void frames(int n) {
        for (int i = 0; i < n; ++i) window->update();
    }
    float scrollX() const { return window->getScrollOffset().x; }
    const gm::Rectf& content() { return window->getContentRect(); }
    // The exact time at a window x.
    double timeAtX(float x) { return (double(x) - double(content().x1)) / double(gm::timelineZoom); }

    gm::Rectf parent{0, 0, 1016, 466};
    double now = 0.0;
    std::vector<int> seeks;
    std::shared_ptr<gm::TrackList> list;
    std::shared_ptr<gm::Waveform> waveform;
    std::shared_ptr<gm::History> history;
    std::unique_ptr<gm::TimelineWindow> window;
};

} // namespace timelinetest
