// The music row through the window's event path: seeking, the audio panel, the load button and
// its file dialog, Escape during a load, removing the music, the player's per-frame work.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TimelineWindowTestSupport.h"
#include "core/Cursor.h"
#include "core/EventCodes.h"
#include "core/MediaExtensions.h"
#include "core/StatusMessages.h"
#include "platform/LogCaptureSink.h"
#include "platform/ScriptedDialogs.h"
#include "preview/PreviewTestSupport.h"
#include "support/AudioFixtures.h"

using namespace gm;
using namespace timelinetest;
using platform::Mod::Alt;

namespace {

std::vector<int>*& panelSink() {
    static std::vector<int>* sink = nullptr;
    return sink;
}

std::vector<std::string> takeStatusMessages() {
    std::lock_guard<std::mutex> lock(statusMessagesMutex);
    std::vector<std::string> texts;
    for (const StatusMessage& m : statusMessages) texts.push_back(m.text);
    statusMessages.clear();
    return texts;
}

class MusicRowTest : public TimelineWindowTest {
protected:
    void SetUp() override {
        TimelineWindowTest::SetUp();
        static const bool registered = [] {
            showOptionsAction.registerCallback([](ElementType key) {
                if (panelSink()) panelSink()->push_back(int(key));
            });
            return true;
        }();
        (void)registered;
        panelSink() = &panels;
        dialogs = std::make_shared<platform::ScriptedDialogs>();
        platform::Dialogs::install(dialogs);
        takeStatusMessages();
        endMark = 100000;
        window->resize();
        frames(1);
    }
    void TearDown() override {
        panelSink() = nullptr;
        platform::Dialogs::install(nullptr);
        TimelineWindowTest::TearDown();
    }
    void pressAt(float x, float y, unsigned modifiers = 0) {
        platform::MouseEvent m = mouse(x, y, modifiers);
        window->mouseMove(m);
        platform::MouseEvent p = press(x, y, modifiers);
        window->mouseDown(p);
    }
    // Frames until the condition holds; a few seconds at most.
    template <typename F>
    bool framesUntil(F&& done) {
        for (int i = 0; i < 2000 && !done(); ++i) {
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    std::vector<int> panels;
    std::shared_ptr<platform::ScriptedDialogs> dialogs;
    lwtest::TempDir dir;
};

} // namespace

TEST_F(MusicRowTest, AClickSeeksShowsTheAudioPanelAndLogs) {
    platform::LogCaptureSink::Scope log;
    pressAt(600, 425);
    EXPECT_TRUE(log->contains("WAVEFORM"));
    EXPECT_EQ(panels, (std::vector<int>{1002}));
    EXPECT_EQ(timeCursor, 60000);
    EXPECT_EQ(seeks, (std::vector<int>{60000}));
    EXPECT_FALSE(snapToCursor);
    platform::MouseEvent d = drag(700, 300);
    window->mouseDrag(d);
    EXPECT_EQ(timeCursor, 70000) << "the drag follows outside the row too";
    platform::MouseEvent r = release(700, 300);
    window->mouseUp(r);
    EXPECT_TRUE(snapToCursor) << "the ruler's release switches cursor snapping back on";
    platform::MouseEvent after = drag(200, 300);
    window->mouseDrag(after);
    EXPECT_EQ(timeCursor, 70000);
    EXPECT_EQ(seeks, (std::vector<int>{60000, 70000}));
}

TEST_F(MusicRowTest, WithAltAClickOnlyShowsThePanel) {
    platform::LogCaptureSink::Scope log;
    pressAt(600, 425, Alt);
    EXPECT_TRUE(log->contains("WAVEFORM"));
    // An Alt press anywhere also starts the composition's rubber band, which first clears the
    // option panel (0); the row's audio panel comes last and stays.
    EXPECT_EQ(panels, (std::vector<int>{0, 1002}));
    EXPECT_TRUE(seeks.empty());
    EXPECT_EQ(timeCursor, 0);
}

TEST_F(MusicRowTest, TheLoadButtonOpensTheDialogInsteadOfSeeking) {
    musicDir = dir.path();
    // The button sits at (10, 10)-(41, 40) of the row, which starts at y 400.
    platform::MouseEvent hover = mouse(20, 420);
    window->mouseMove(hover);
    EXPECT_TRUE(waveform->loadButtonHovered);
    EXPECT_EQ(Cursor::getTooltipText(), "Load Music...");
    pressAt(20, 420);
    ASSERT_EQ(dialogs->requests().size(), 1u);
    EXPECT_EQ(dialogs->requests()[0].kind, platform::Dialogs::Kind::OpenFile);
    EXPECT_EQ(dialogs->requests()[0].startPath, dir.path());
    // The whole list of music extensions, under a short name of its own.
    EXPECT_EQ(dialogs->requests()[0].extensions, getSupportedExtensions());
    EXPECT_EQ(dialogs->requests()[0].filterName, "Music files");
    EXPECT_TRUE(seeks.empty());
    frames(1);
    EXPECT_EQ(takeStatusMessages(), (std::vector<std::string>{"Music loading cancelled."}));
    platform::MouseEvent away = mouse(300, 420);
    window->mouseMove(away);
    EXPECT_FALSE(waveform->loadButtonHovered);
}

TEST_F(MusicRowTest, TheLoadCodeOpensTheDialogAndTheChosenFileLoads) {
    const auto path = lwtest::makeTone(dir, "s\xc3\xb4ng.wav", 440, 48000, 2.0);
    dialogs->queueAnswer(path);
    postEvent(EventCode::loadMusic);
    frames(1);
    EXPECT_EQ(dialogs->requests().size(), 1u);
    ASSERT_TRUE(framesUntil([&] { return waveform->hasMusic() && waveform->hasWaveform(); }));
    EXPECT_EQ(musicLength, 2000);
    EXPECT_EQ(musicDir, dir.path());

    // Hovering names the music, with non-ASCII characters shown as "_".
    platform::MouseEvent hover = mouse(500, 420);
    window->mouseMove(hover);
    EXPECT_EQ(Cursor::getTooltipText(), "s_ng.wav");

    postEvent(EventCode::removeMusic);
    frames(1);
    EXPECT_FALSE(waveform->hasMusic());
}

TEST_F(MusicRowTest, EscapeCancelsALoadAndIsLeftAloneOtherwise) {
    // Nothing to cancel: the code goes on to the track list, which clears the selection.
    postEvent(EventCode::escape);
    window->getMusic()->update();
    EXPECT_EQ(countEvents(EventCode::escape), 1);
    frames(1);
    EXPECT_EQ(countEvents(EventCode::clearSelection), 1);
    drainEvents();

    // Held, the decoding is still under way in the next frame.
    const auto path = lwtest::makeTone(dir, "next.wav", 440, 48000, 1.0);
    {
        previewtest::HeldLoads held;
        waveform->loadMusic(path, false);
        frames(1);
        ASSERT_TRUE(waveform->isLoadingMusic());
        postEvent(EventCode::escape);
        frames(1);
        EXPECT_EQ(countEvents(EventCode::escape), 0);
        EXPECT_EQ(countEvents(EventCode::clearSelection), 0) << "the cancel took the Escape";
        EXPECT_FALSE(waveform->isLoadingMusic());
        EXPECT_FALSE(waveform->hasMusic());
    }

    // Replacing music: Escape drops the new file and keeps the music there was.
    const auto song = lwtest::makeTone(dir, "song.wav", 440, 48000, 1.0);
    waveform->loadMusic(song, false);
    ASSERT_TRUE(framesUntil([&] { return waveform->hasWaveform() && !waveform->isLoadingMusic(); }));
    previewtest::HeldLoads held;
    waveform->loadMusic(path, false);
    frames(1);
    ASSERT_TRUE(waveform->isLoadingMusic());
    postEvent(EventCode::escape);
    frames(1);
    EXPECT_EQ(countEvents(EventCode::escape), 0);
    EXPECT_FALSE(waveform->isLoadingMusic());
    EXPECT_EQ(waveform->getMusicPath(), song);
    EXPECT_TRUE(waveform->hasWaveform());
}
