#pragma once
// The audio output graph on SDL2 audio: output devices (name, key, sample rate), the one
// context whose output node opens a device, and the nodes that feed it: a buffer player with
// seeking and a read position, and a gain. Nodes form a chain, source first:
//   player->connect(gain)->connect(context.getOutput());
// The device's audio thread pulls the chain under the context's render lock; every change of
// the graph takes the same lock, so the main thread may rewire it while sound plays.
// Leaves out: input devices, mixing several sources, effects other than gain.
// Where no sound card exists, SDL_AUDIODRIVER=dummy gives one silent device that still runs
// in real time at a real rate.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/AudioBuffer.h"

namespace platform {

struct AudioOutputDevice {
    std::string name;
    std::string key;       // opens the device again; unique among the listed devices
    size_t sampleRate = 0; // what the device opens at
};

// Starts SDL's audio subsystem once, on SDL's silent driver when no other can start; throws
// std::runtime_error with SDL's reason when not even that one starts.
void ensureSdlAudio();
// Whether the sound goes nowhere because no output device could be opened: SDL's dummy driver
// stands in, so that playback runs in real time as with a sound card.
bool isSilentAudioFallback();
// The output devices in SDL's order. Devices that report no rate of their own (the dummy
// driver, some servers) get SDL_AUDIO_FREQUENCY from the environment, else 48,000 Hz.
std::vector<AudioOutputDevice> listAudioOutputDevices();
// The system's default output, or the first listed one where SDL cannot tell; none without
// any output device.
std::optional<AudioOutputDevice> defaultAudioOutputDevice();

class AudioContext;

class AudioNode : public std::enable_shared_from_this<AudioNode> {
public:
    virtual ~AudioNode();
    AudioNode(const AudioNode&) = delete;
    AudioNode& operator=(const AudioNode&) = delete;

    // This node becomes the one source of next (replacing its earlier one); returns next.
    const std::shared_ptr<AudioNode>& connect(const std::shared_ptr<AudioNode>& next);
    // Removes this node's source and takes it away from every node it feeds.
    void disconnectAll();

    virtual void enable() { mEnabled = true; }
    virtual void disable() { mEnabled = false; }
    bool isEnabled() const { return mEnabled; }
    // The rate it renders at: the context's output rate when it was made.
    size_t getSampleRate() const { return mSampleRate; }

    // Takes `frames` frames of this node's sound now, as the output's audio thread does
    // (a player advances); for meters and tests.
    void pull(float* left, float* right, size_t frames);

protected:
    AudioNode(AudioContext& context, size_t sampleRate, bool enabled);
    // Writes `frames` frames of this node's sound; runs on the audio thread with the render
    // lock held.
    virtual void render(float* left, float* right, size_t frames) = 0;
    // The source's sound, or silence without one.
    void renderSource(float* left, float* right, size_t frames);

    AudioContext& mContext;
    std::atomic<bool> mEnabled;

private:
    friend class AudioContext;
    size_t mSampleRate;
    std::shared_ptr<AudioNode> mSource; // under the render lock
};

using AudioNodeRef = std::shared_ptr<AudioNode>;

// Plays one buffer once from its read position; at the end it disables itself. The first two
// channels are played; a one-channel buffer sounds on both sides.
class BufferPlayerNode : public AudioNode {
public:
    BufferPlayerNode(AudioContext& context, size_t sampleRate, AudioBufferRef buffer);

    // Both wait for a render under way, so the read position stands still once they return.
    void enable() override;
    void disable() override;
    // Rewinds and enables.
    void start();
    // Disables and rewinds.
    void stop();
    // Clamped to the buffer's length.
    void seek(size_t frame);
    void seekToTime(double seconds);

    size_t getReadPosition() const { return mReadPosition; }
    bool isEof() const { return mReadPosition >= getNumFrames(); }
    size_t getNumFrames() const { return mBuffer ? mBuffer->getNumFrames() : 0; }
    double getNumSeconds() const;
    const AudioBufferRef& getBuffer() const { return mBuffer; }

protected:
    void render(float* left, float* right, size_t frames) override;

private:
    AudioBufferRef mBuffer;
    std::atomic<size_t> mReadPosition{0};
};

class GainNode : public AudioNode {
public:
    GainNode(AudioContext& context, size_t sampleRate, float value);
    void setValue(float value) { mValue = value; }
    float getValue() const { return mValue; }

protected:
    void render(float* left, float* right, size_t frames) override;

private:
    std::atomic<float> mValue;
};

// One opened output device; sound runs while it is enabled.
class OutputDeviceNode : public AudioNode {
public:
    // Throws std::runtime_error when the device cannot be opened.
    OutputDeviceNode(AudioContext& context, const AudioOutputDevice& device);
    ~OutputDeviceNode() override;

    // Closes the device now, whoever still holds this node; waits for a callback under way, so
    // the render lock must not be held. Afterwards the node stays silent.
    void close();

    void enable() override;
    void disable() override;
    const AudioOutputDevice& getDevice() const { return mDevice; }

protected:
    void render(float* left, float* right, size_t frames) override;

private:
    static void callback(void* self, unsigned char* stream, int length);

    AudioOutputDevice mDevice;
    std::atomic<unsigned> mDeviceId{0};
    std::vector<float> mLeft, mRight;
};

using BufferPlayerNodeRef = std::shared_ptr<BufferPlayerNode>;
using GainNodeRef = std::shared_ptr<GainNode>;
using OutputDeviceNodeRef = std::shared_ptr<OutputDeviceNode>;

class AudioContext {
public:
    // The process's context, made on first use with the default output device (not enabled).
    // When there is no device or it cannot be opened, the silent driver's device takes its
    // place (isSilentAudioFallback). Throws std::runtime_error when SDL audio cannot start.
    static AudioContext& master();

    // Throws std::runtime_error when the device cannot be opened.
    OutputDeviceNodeRef createOutputDeviceNode(const AudioOutputDevice& device);
    // The old output is closed; the new one runs when the context is enabled.
    void setOutput(const OutputDeviceNodeRef& output);
    OutputDeviceNodeRef getOutput() const;
    // The output's rate; 0 without an output.
    size_t getSampleRate() const;

    BufferPlayerNodeRef makeBufferPlayerNode(const AudioBufferRef& buffer);
    GainNodeRef makeGainNode(float value);

    // Sound runs while the context is enabled (and the output with it).
    void enable();
    void disable();
    bool isEnabled() const { return mEnabled; }
    // Every connection between the nodes of this context is removed.
    void disconnectAllNodes();

    // Held by the audio thread while it renders and by every change of the graph.
    std::mutex& renderMutex() { return mRenderMutex; }

    ~AudioContext();

private:
    friend class AudioNode;
    AudioContext() = default;
    void track(const AudioNodeRef& node);

    mutable std::mutex mRenderMutex;
    OutputDeviceNodeRef mOutput;
    std::vector<std::weak_ptr<AudioNode>> mNodes; // under the render lock
    std::atomic<bool> mEnabled{false};
};

} // namespace platform
