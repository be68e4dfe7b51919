#include <gtest/gtest.h>

#include <cstdlib>

#include "core/Actions.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "model/TimeControl.h"
#include "preview/PreviewTestSupport.h"
#include "preview/Waveform.h"
#include "support/AudioFixtures.h"
#include "support/PlaybackGlobalsTest.h"

namespace {

// No sound card here: SDL's dummy driver runs a silent device in real time.
const bool dummyAudio = (setenv("SDL_AUDIODRIVER", "dummy", 0), true);

using gm::Waveform;
using previewtest::HeldLoads;
using previewtest::takeStatusMessages;
using previewtest::waitFor;

class WaveformTest : public PlaybackGlobalsTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(dummyAudio);
        PlaybackGlobalsTest::SetUp();
        gm::endMark = 0;
        gm::musicLength = 0;
        gm::musicDir.clear();
        takeStatusMessages();
        waveform = std::make_shared<Waveform>([this] { return now; });
    }
    void TearDown() override {
        waveform.reset();
        unsetenv("SDL_AUDIO_FREQUENCY");
        PlaybackGlobalsTest::TearDown();
    }

    // Frames until the file is the music, playable, with its waveform built; callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void loadAndWait(const std::filesystem::path& path) {
        waveform->loadMusic(path, true);
        waveform->update();
        ASSERT_TRUE(waitFor([&] {
            waveform->update();
            return waveform->getMusicPath() == path && waveform->getPlayer() &&
                   waveform->getBuilder().getState() == gm::WaveformBuilder::built;
        }));
    }

    // Frames until the output device in use has changed.
    void finishSwitch() {
        ASSERT_TRUE(waitFor([&] {
            waveform->update();
            return !waveform->isSwitchingOutput();
        }));
    }

    // The context outlives each test: one that changed the system's rate leaves it as it found it.
    void backToTheSystemRate() {
        unsetenv("SDL_AUDIO_FREQUENCY");
        waveform->changeOutput();
        ASSERT_NO_FATAL_FAILURE(finishSwitch());
        ASSERT_EQ(platform::AudioContext::master().getSampleRate(), waveform->getOutputRate());
    }

    lwtest::TempDir dir;
    double now = 0.0;
    std::shared_ptr<Waveform> waveform;
};

TEST_F(WaveformTest, LoadShowsBufferingThenSetsLengthEndMarkAndWaveform) {
    const auto path = lwtest::makeTone(dir, "song.wav", 440, 44100, 3.0);
    const size_t rate = waveform->getOutputRate();
    ASSERT_EQ(rate, waveform->currentOutput.sampleRate);

    HeldLoads held;
    waveform->loadMusic(path, true);
    EXPECT_FALSE(waveform->hasMusic()) << "queued until the next update";
    waveform->update();
    EXPECT_TRUE(waveform->hasMusic());
    EXPECT_EQ(waveform->getMusicPath(), path);
    EXPECT_EQ(gm::musicDir, dir.path());
    EXPECT_TRUE(waveform->isLoadingMusic());
    EXPECT_EQ(waveform->getStatusText(), "Buffering " + std::to_string(rate) + "Hz");
    EXPECT_TRUE(waveform->newRender());

    held.release();
    ASSERT_TRUE(waitFor([&] {
        waveform->update();
        return waveform->getPlayer() && waveform->getBuilder().getState() == gm::WaveformBuilder::built;
    }));
    EXPECT_FALSE(waveform->isLoadingMusic());
    EXPECT_TRUE(waveform->hasWaveform());
    waveform->update();
    EXPECT_EQ(waveform->getStatusText(), "");
    // 3 s and the one per cent of silence: the end mark takes all of it, the length whole seconds.
    const size_t frames = waveform->getPlayer()->getNumFrames();
    EXPECT_EQ(frames, size_t((3 * rate * 101 + 50) / 100));
    EXPECT_EQ(gm::endMark, int(double(frames) / double(rate) * 1000.0));
    EXPECT_EQ(gm::musicLength, 3000);
    EXPECT_EQ(waveform->getMusicLengthMs(), 3000);

    // A later music keeps the end mark.
    ASSERT_NO_FATAL_FAILURE(loadAndWait(lwtest::makeTone(dir, "long.wav", 440, 44100, 5.0)));
    EXPECT_EQ(gm::endMark, int(double(frames) / double(rate) * 1000.0));
    EXPECT_EQ(gm::musicLength, 5000);
    EXPECT_TRUE(takeStatusMessages().empty());
}

TEST_F(WaveformTest, OnlyTheLastOfTwoQueuedFilesIsLoaded) {
    const auto first = lwtest::makeTone(dir, "first.wav", 440, 44100, 1.0);
    const auto second = lwtest::makeTone(dir, "second.wav", 440, 44100, 1.0);
    waveform->loadMusic(first, false);
    waveform->loadMusic(second, false);
    waveform->update();
    EXPECT_EQ(waveform->getMusicPath(), second);
    EXPECT_TRUE(gm::musicDir.empty()) << "the folder is not remembered";
}

TEST_F(WaveformTest, MissingFileKeepsTheMusicLoadedBefore) {
    const auto path = lwtest::makeTone(dir, "song.wav", 440, 44100, 1.0);
    ASSERT_NO_FATAL_FAILURE(loadAndWait(path));
    for (const std::filesystem::path& missing : {std::filesystem::path(), dir / "gone.mp3"}) {
        waveform->loadMusic(missing, true);
        waveform->update();
        EXPECT_EQ(takeStatusMessages(), std::vector<std::string>{"Music loading cancelled."});
        EXPECT_EQ(waveform->getMusicPath(), path);
        EXPECT_TRUE(waveform->getPlayer());
    }
}

// A file that cannot be decoded never takes the place of the music: without music before it
// ends in none, and music loaded before stays exactly as it was, playing, drawn and named.
TEST_F(WaveformTest, FileThatCannotBeDecodedLeavesTheMusicAsItWas) {
    const auto broken = dir / "broken.mp3";
    lwtest::writeFile(broken, std::string(4000, 'x'));
    for (const bool musicBefore : {false, true}) {
        SCOPED_TRACE(musicBefore ? "music before" : "no music before");
        waveform->clearMusic();
        gm::endMark = 0;
        const auto song = lwtest::makeTone(dir, "song.wav", 440, 44100, 1.0);
        if (musicBefore) {
            ASSERT_NO_FATAL_FAILURE(loadAndWait(song));
        }
        const platform::BufferPlayerNodeRef player = waveform->getPlayer();
        const auto segments = waveform->getBuilder().getSegments();
        const int length = gm::musicLength, end = gm::endMark;
        if (player) {
            gm::timeCursor = 300;
            gm::playing = true;
            waveform->play();
        }

        HeldLoads held;
        waveform->loadMusic(broken, true);
        waveform->update();
        EXPECT_TRUE(waveform->isLoadingMusic());
        held.release();
        ASSERT_TRUE(waitFor([&] {
            waveform->update();
            return !waveform->isLoadingMusic();
        }));
        waveform->update();
        EXPECT_EQ(takeStatusMessages(), std::vector<std::string>{"Audio file cannot be loaded."});
        EXPECT_EQ(waveform->getPlayer(), player);
        EXPECT_EQ(waveform->getMusicPath(), musicBefore ? song : std::filesystem::path());
        EXPECT_EQ(waveform->hasWaveform(), musicBefore);
        EXPECT_EQ(waveform->getBuilder().getSegments(), segments);
        EXPECT_EQ(gm::musicLength, length);
        EXPECT_EQ(gm::endMark, end);
        EXPECT_EQ(waveform->getStatusText(), "");
        if (player)
            EXPECT_TRUE(player->isEnabled()) << "it played on";
        else
            EXPECT_EQ(waveform->getBuilder().getState(), gm::WaveformBuilder::idle) << "the load button shows";
        gm::playing = false;
    }
}

// While a new file decodes, the music before is the show's music; once decoded the new one
// takes its place, and Escape during the decode keeps the old one.
TEST_F(WaveformTest, ANewFileTakesThePlaceOfTheMusicOnlyOnceDecoded) {
    const auto first = lwtest::makeTone(dir, "first.wav", 440, 44100, 1.0);
    ASSERT_NO_FATAL_FAILURE(loadAndWait(first));
    const platform::BufferPlayerNodeRef player = waveform->getPlayer();

    HeldLoads held;
    waveform->loadMusic(lwtest::makeTone(dir, "next.flac", 440, 44100, 1.0), false);
    waveform->update();
    ASSERT_TRUE(waveform->isLoadingMusic());
    EXPECT_EQ(waveform->getMusicPath(), first);
    EXPECT_EQ(waveform->getPlayer(), player);
    EXPECT_TRUE(waveform->hasWaveform());
    EXPECT_EQ(waveform->getStatusText(), "Buffering " + std::to_string(waveform->getOutputRate()) + "Hz");
    waveform->cancelLoad();
    EXPECT_FALSE(waveform->isLoadingMusic());
    EXPECT_EQ(waveform->getMusicPath(), first);
    EXPECT_EQ(waveform->getPlayer(), player);
    held.release();

    const auto second = lwtest::makeTone(dir, "second.wav", 440, 44100, 2.0);
    ASSERT_NO_FATAL_FAILURE(loadAndWait(second));
    EXPECT_EQ(waveform->getMusicPath(), second);
    EXPECT_NE(waveform->getPlayer(), player);
    EXPECT_EQ(gm::musicLength, 2000);
    EXPECT_TRUE(waveform->hasWaveform());
    EXPECT_TRUE(takeStatusMessages().empty());
}

// The row redraws from a cache when told to: segments published after the status text last
// changed must tell it too, or the row keeps an empty waveform.
TEST_F(WaveformTest, SegmentsArrivingAfterTheLastStatusChangeAskForARedraw) {
    waveform->loadMusic(lwtest::makeTone(dir, "song.wav", 440, 44100, 3.0), false);
    waveform->update();
    ASSERT_TRUE(waitFor([&] { return waveform->getBuffers().getState() == gm::StoredBufferList::done; }));
    // This frame's status text is empty and the build starts: the row draws no waveform yet.
    waveform->update();
    ASSERT_NE(waveform->getBuilder().getState(), gm::WaveformBuilder::requested);
    waveform->newRender();
    ASSERT_TRUE(waitFor([&] { return waveform->getBuilder().getState() == gm::WaveformBuilder::built; }));
    waveform->update();
    EXPECT_TRUE(waveform->newRender());
    waveform->update();
    EXPECT_FALSE(waveform->newRender()) << "nothing new since";
}

TEST_F(WaveformTest, ClearingDuringALoadReturnsToNoMusic) {
    HeldLoads held;
    waveform->loadMusic(lwtest::makeTone(dir, "song.flac", 440, 44100, 1.0), false);
    waveform->update();
    ASSERT_TRUE(waveform->isLoadingMusic());
    waveform->clearMusic();
    EXPECT_FALSE(waveform->hasMusic());
    EXPECT_FALSE(waveform->isLoadingMusic());
    EXPECT_EQ(waveform->getStatusText(), "");
    EXPECT_TRUE(takeStatusMessages().empty());
}

TEST_F(WaveformTest, MusicNameReplacesEachAccentedLetterByOneUnderscore) {
    const auto path = lwtest::makeTone(dir, "Caf\xc3\xa9.wav", 440, 44100, 0.5);
    waveform->loadMusic(path, false);
    waveform->update();
    EXPECT_EQ(waveform->getMusicName(), "Caf_.wav");
}

TEST_F(WaveformTest, PlayerFollowsTheClockThroughPlayPauseSeekAndStop) {
    ASSERT_NO_FATAL_FAILURE(loadAndWait(lwtest::makeTone(dir, "song.wav", 440, 44100, 4.0)));
    const platform::BufferPlayerNodeRef player = waveform->getPlayer();
    const size_t rate = player->getSampleRate();
    gm::endMark = 60000;
    gm::TimeControl clock([this] { return now; });
    clock.setup(waveform, nullptr, [] {});

    gm::timeCursor = 1000;
    gm::postEvent(gm::EventCode::play);
    clock.update();
    EXPECT_TRUE(player->isEnabled());
    EXPECT_GE(player->getReadPosition(), rate);
    // The device thread moves it on by itself.
    ASSERT_TRUE(waitFor([&] { return player->getReadPosition() > rate + rate / 20; }));

    gm::postEvent(gm::EventCode::pause);
    clock.update();
    EXPECT_FALSE(player->isEnabled());
    const size_t paused = player->getReadPosition();

    gm::seekAction.invoke(2500);
    EXPECT_EQ(player->getReadPosition(), rate * 5 / 2);
    EXPECT_FALSE(player->isEnabled()) << "a seek neither starts nor stops";
    EXPECT_NE(paused, player->getReadPosition());

    gm::postEvent(gm::EventCode::stopToStartMark);
    clock.update();
    EXPECT_FALSE(player->isEnabled());
    EXPECT_EQ(player->getReadPosition(), 0u);

    // Past the end of the music the player stays stopped while the clock plays on.
    gm::timeCursor = 5000;
    waveform->play();
    EXPECT_FALSE(player->isEnabled());

    // After running to its end the player starts over before seeking.
    player->seek(player->getNumFrames());
    ASSERT_TRUE(player->isEof());
    gm::timeCursor = 500;
    waveform->play();
    EXPECT_TRUE(player->isEnabled());
    EXPECT_GE(player->getReadPosition(), rate / 2);
    waveform->stop();
    EXPECT_FALSE(player->isEnabled());
}

TEST_F(WaveformTest, OutputRateChangeWaitsForThatRateThenResumesAtTheCursor) {
    ASSERT_NO_FATAL_FAILURE(loadAndWait(lwtest::makeTone(dir, "song.wav", 440, 44100, 4.0)));
    const size_t oldRate = waveform->getOutputRate();
    const size_t newRate = oldRate == 44100 ? 48000 : 44100;
    gm::timeCursor = 1500;
    gm::playing = true;
    waveform->play();
    // The new rate decodes only once the music has been seen waiting for it.
    HeldLoads held;

    // The system's device now runs at another rate; the next poll, over 2 s later, follows it.
    setenv("SDL_AUDIO_FREQUENCY", std::to_string(newRate).c_str(), 1);
    now += 1.0;
    waveform->update();
    EXPECT_EQ(waveform->getOutputRate(), oldRate) << "polled at most every 2 s";
    now += 2.5;
    waveform->update();
    EXPECT_EQ(waveform->getOutputRate(), newRate);
    // The devices close and open on a worker; the frames go on meanwhile.
    EXPECT_TRUE(waveform->isSwitchingOutput());
    ASSERT_NO_FATAL_FAILURE(finishSwitch());
    EXPECT_FALSE(waveform->getPlayer()) << "silent until the new rate is decoded";
    EXPECT_TRUE(waveform->isLoadingMusic());
    EXPECT_EQ(waveform->getStatusText(), "Buffering " + std::to_string(newRate) + "Hz");

    gm::timeCursor = 2000;
    held.release();
    ASSERT_TRUE(waitFor([&] {
        waveform->update();
        return bool(waveform->getPlayer());
    }));
    const platform::BufferPlayerNodeRef player = waveform->getPlayer();
    EXPECT_EQ(player->getSampleRate(), newRate);
    EXPECT_TRUE(player->isEnabled()) << "resumed, since the clock still plays";
    EXPECT_GE(player->getReadPosition(), 2 * newRate);

    // Back to the first rate: decoded before, so the switch is immediate.
    unsetenv("SDL_AUDIO_FREQUENCY");
    setenv("SDL_AUDIO_FREQUENCY", std::to_string(oldRate).c_str(), 1);
    now += 2.5;
    waveform->update();
    ASSERT_NO_FATAL_FAILURE(finishSwitch());
    ASSERT_TRUE(waveform->getPlayer());
    EXPECT_EQ(waveform->getPlayer()->getSampleRate(), oldRate);
    EXPECT_TRUE(waveform->getPlayer()->isEnabled());
    gm::playing = false;
}

TEST_F(WaveformTest, UnknownSelectedDeviceFallsBackToTheSystemSetup) {
    Waveform::OptionsOutput gone;
    gone.name = gone.key = "Unplugged";
    gone.sampleRate = 44100;
    gone.useSystemSetup = false;
    waveform->selectedOutput = gone;
    now += 2.5;
    waveform->update();
    EXPECT_EQ(waveform->selectedOutput, Waveform::OptionsOutput());
    EXPECT_EQ(waveform->currentOutput, Waveform::OptionsOutput(platform::defaultAudioOutputDevice()));
}

// A change asked for while the devices are still switching is applied after that switch: the
// last choice is the one in use, with the player on it where the clock is.
TEST_F(WaveformTest, AChangeDuringASwitchFollowsIt) {
    ASSERT_NO_FATAL_FAILURE(loadAndWait(lwtest::makeTone(dir, "song.wav", 440, 44100, 4.0)));
    const size_t oldRate = waveform->getOutputRate();
    const size_t newRate = oldRate == 44100 ? 48000 : 44100;
    gm::timeCursor = 1000;
    gm::playing = true;
    waveform->play();

    setenv("SDL_AUDIO_FREQUENCY", std::to_string(newRate).c_str(), 1);
    waveform->changeOutput();
    ASSERT_TRUE(waveform->isSwitchingOutput());
    setenv("SDL_AUDIO_FREQUENCY", std::to_string(oldRate).c_str(), 1);
    waveform->changeOutput();
    ASSERT_NO_FATAL_FAILURE(finishSwitch());

    EXPECT_EQ(waveform->getOutputRate(), oldRate);
    EXPECT_EQ(platform::AudioContext::master().getSampleRate(), oldRate);
    EXPECT_TRUE(platform::AudioContext::master().isEnabled());
    const platform::BufferPlayerNodeRef player = waveform->getPlayer();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->getSampleRate(), oldRate);
    EXPECT_TRUE(player->isEnabled());
    // The device pulls the player on from where it was.
    const size_t at = player->getReadPosition();
    EXPECT_GE(at, oldRate);
    ASSERT_TRUE(waitFor([&] { return player->getReadPosition() > at; }));
    gm::playing = false;
}

} // namespace

namespace {

// The context is the process's one: a Waveform gone while its switch ran must leave it the
// device that switch opened, or the next one's player has no device to pull it.
TEST_F(WaveformTest, AWaveformGoneDuringASwitchLeavesTheOpenedOutputInPlace) {
    const size_t oldRate = waveform->getOutputRate();
    const size_t newRate = oldRate == 44100 ? 48000 : 44100;
    setenv("SDL_AUDIO_FREQUENCY", std::to_string(newRate).c_str(), 1);
    waveform->changeOutput();
    ASSERT_TRUE(waveform->isSwitchingOutput());
    waveform.reset();
    ASSERT_TRUE(platform::AudioContext::master().getOutput());
    EXPECT_EQ(platform::AudioContext::master().getSampleRate(), newRate);

    waveform = std::make_shared<Waveform>([this] { return now; });
    ASSERT_NO_FATAL_FAILURE(loadAndWait(lwtest::makeTone(dir, "song.wav", 440, 44100, 2.0)));
    const platform::BufferPlayerNodeRef player = waveform->getPlayer();
    EXPECT_EQ(player->getSampleRate(), newRate);
    gm::timeCursor = 0;
    waveform->play();
    ASSERT_TRUE(waitFor([&] { return player->getReadPosition() > 0; }));
    waveform->stop();
    ASSERT_NO_FATAL_FAILURE(backToTheSystemRate());
}

// SDL's silent driver opens one output at a time. The old device is closed by the switch
// itself, not when the last reference to its node goes, which may be later on another thread.
TEST_F(WaveformTest, ASwitchClosesTheOldDeviceWhileItsNodeIsStillReferenced) {
    const platform::OutputDeviceNodeRef held = platform::AudioContext::master().getOutput();
    ASSERT_TRUE(held);
    const size_t newRate = waveform->getOutputRate() == 44100 ? 48000 : 44100;
    setenv("SDL_AUDIO_FREQUENCY", std::to_string(newRate).c_str(), 1);
    waveform->changeOutput();
    ASSERT_NO_FATAL_FAILURE(finishSwitch());
    EXPECT_NE(platform::AudioContext::master().getOutput(), held);
    EXPECT_EQ(platform::AudioContext::master().getSampleRate(), newRate);
    EXPECT_TRUE(platform::AudioContext::master().isEnabled());
    ASSERT_NO_FATAL_FAILURE(backToTheSystemRate());
}

} // namespace
