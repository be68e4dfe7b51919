/*
 * Checks the audio graph in two ways. Most of the tests pull frames by hand from a node that has
 * no path to the output, which makes positions and samples exact. The last one connects a chain to
 * the master context and lets the device thread pull it, so it waits for conditions instead of
 * expecting exact positions. The master context is shared by the tests, which is why that one
 * takes its graph apart and disables the context at the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/Audio.h"

namespace {

// No sound card here: SDL's dummy driver runs a silent device in real time.
const bool dummyAudio = (setenv("SDL_AUDIODRIVER", "dummy", 0), true);

using namespace platform;

// Channel 0 counts the frames up, channel 1 down, so a pulled frame tells where it came from.
AudioBufferRef countingBuffer(size_t frames) {
    // A float holds whole numbers exactly up to 2^24, far above the frame counts used here, so
    // samples can be compared for equality.
    auto buffer = std::make_shared<AudioBuffer>(frames, 2);
    for (size_t i = 0; i < frames; ++i) {
        buffer->getChannel(0)[i] = float(i);
        buffer->getChannel(1)[i] = -float(i);
    }
    return buffer;
}

// False when the condition still does not hold after a long while, so that a broken case fails
// instead of hanging.
template <typename Condition>
bool waitFor(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        // The condition is tried before the clock is looked at, so one that already holds succeeds
        // without any sleep.
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Passes its source's sound on and counts the frames the device thread took through it.
class FrameCounter : public AudioNode {
public:
    FrameCounter(AudioContext& context, size_t sampleRate) : AudioNode(context, sampleRate, true) {}
    // Written on the device thread and read on the test's thread, hence atomic.
    std::atomic<size_t> frames{0};

protected:
    void render(float* left, float* right, size_t count) override {
        // The source is pulled even when it is silent or disabled, so the count goes on and can
        // serve as the device's clock.
        renderSource(left, right, count);
        frames += count;
    }
};

TEST(Audio, DummyDriverOffersOneDeviceWithARealRate) {
    // The constant's initializer set the driver before main ran. Its setenv does not overwrite, so
    // a driver chosen in the environment stays.
    ASSERT_TRUE(dummyAudio);
    const auto devices = listAudioOutputDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_FALSE(devices[0].name.empty());
    EXPECT_EQ(devices[0].key, devices[0].name);
    const char* forced = std::getenv("SDL_AUDIO_FREQUENCY");
    // SDL takes its default rate from SDL_AUDIO_FREQUENCY when that is set, so the test follows it
    // instead of insisting on 48000.
    EXPECT_EQ(devices[0].sampleRate, forced ? size_t(std::atoi(forced)) : 48000u);
    const auto fallback = defaultAudioOutputDevice();
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->key, devices[0].key);
    EXPECT_EQ(AudioContext::master().getSampleRate(), devices[0].sampleRate);
}

TEST(Audio, PlayerFeedsGainAndStopsAtTheEnd) {
    AudioContext& context = AudioContext::master();
    BufferPlayerNodeRef player = context.makeBufferPlayerNode(countingBuffer(100));
    GainNodeRef gain = context.makeGainNode(0.5f);
    // The gain is not connected to the output, so the pulls below are what moves the player.
    player->connect(gain);
    EXPECT_EQ(player->getSampleRate(), context.getSampleRate());

    std::vector<float> left(60), right(60);
    gain->pull(left.data(), right.data(), 60);
    EXPECT_EQ(left[59], 0.0f) << "a new player is silent until started";

    player->start();
    gain->pull(left.data(), right.data(), 60);
    EXPECT_EQ(left[0], 0.0f);
    // Frame 59 holds 59, and the gain of 0.5 makes it 29.5.
    EXPECT_EQ(left[59], 29.5f);
    EXPECT_EQ(right[59], -29.5f);
    EXPECT_EQ(player->getReadPosition(), 60u);

    gain->setValue(1.0f);
    gain->pull(left.data(), right.data(), 60);
    // Reading goes on at frame 60, so index 39 is frame 99, the last of 100, and index 40 is
    // already past the end.
    EXPECT_EQ(left[39], 99.0f);
    EXPECT_EQ(left[40], 0.0f) << "silence after the end";
    EXPECT_TRUE(player->isEof());
    EXPECT_FALSE(player->isEnabled());

    // A position past the end is clamped to the length, 100. Starting from there goes back to
    // frame 0.
    player->seek(500);
    EXPECT_EQ(player->getReadPosition(), 100u);
    player->start();
    EXPECT_EQ(player->getReadPosition(), 0u);
    player->stop();
    EXPECT_FALSE(player->isEnabled());

    // Started again first, so that the silence below comes from the cut connection and not from a
    // stopped player.
    player->start();
    player->disconnectAll();
    gain->pull(left.data(), right.data(), 10);
    EXPECT_EQ(left[9], 0.0f) << "the gain lost its source";
}

TEST(Audio, OneChannelSoundsOnBothSides) {
    AudioContext& context = AudioContext::master();
    auto mono = std::make_shared<AudioBuffer>(4, 1);
    mono->getChannel(0)[2] = 0.25f;
    BufferPlayerNodeRef player = context.makeBufferPlayerNode(mono);
    player->start();
    float left[4], right[4];
    player->pull(left, right, 4);
    EXPECT_EQ(left[2], 0.25f);
    EXPECT_EQ(right[2], 0.25f);
}

TEST(Audio, DeviceThreadAdvancesAnEnabledPlayerOnly) {
    AudioContext& context = AudioContext::master();
    const size_t rate = context.getSampleRate();
    ASSERT_GT(rate, 0u);
    // Ten seconds of sound, far more than the test normally plays, so that the end does not
    // disable the player midway.
    BufferPlayerNodeRef player = context.makeBufferPlayerNode(countingBuffer(rate * 10));
    GainNodeRef gain = context.makeGainNode(1.0f);
    auto counter = std::make_shared<FrameCounter>(context, rate);
    // connect returns the node it was given, so the chain reads player, gain, counter, output. The
    // counter sits behind the player and keeps counting while that is disabled.
    player->connect(gain)->connect(counter)->connect(context.getOutput());
    context.enable();

    player->seekToTime(1.5);
    // 1.5 s is rate * 3 / 2 frames, for example 72000 at 48000.
    EXPECT_EQ(player->getReadPosition(), rate * 3 / 2);
    player->start();
    // start goes back to frame 0, so this waits for about a tenth of a second of sound and not for
    // the position set by the seek.
    ASSERT_TRUE(waitFor([&] { return player->getReadPosition() > rate / 10; }));

    player->disable();
    const size_t paused = player->getReadPosition();
    // Several device periods pass, as counted on the device's own path; a disabled player
    // keeps its place.
    const size_t periods = 4;
    const size_t taken = counter->frames;
    ASSERT_TRUE(waitFor([&] { return counter->frames >= taken + periods * 1024; }));
    EXPECT_EQ(player->getReadPosition(), paused);

    // Unlike start, enable goes on from the kept place, so the position must pass paused.
    player->enable();
    ASSERT_TRUE(waitFor([&] { return player->getReadPosition() > paused; }));

    // The nodes are local to this test while the context lives on, so the graph is taken apart
    // before they go.
    counter->disconnectAll();
    context.disconnectAllNodes();
    context.disable();
    EXPECT_FALSE(context.isEnabled());
}

} // namespace
