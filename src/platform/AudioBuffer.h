#pragma once
// Decoded sound in memory: 32-bit float samples, non-interleaved (each channel's frames in
// one block), silent when made. Each channel is its own allocation so that the frame count can
// grow during decoding without moving the other channels; large blocks grow in place.
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

namespace platform {

class AudioBuffer {
public:
    // Throws std::bad_alloc when the memory is not there.
    AudioBuffer(size_t numFrames, size_t numChannels);
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    size_t getNumFrames() const { return mNumFrames; }
    size_t getNumChannels() const { return mChannels.size(); }
    float* getChannel(size_t channel) { return mChannels[channel].get(); }
    const float* getChannel(size_t channel) const { return mChannels[channel].get(); }

    // Keeps the first min(old, new) frames of every channel; frames added are silent.
    void setNumFrames(size_t numFrames);

private:
    struct FreeDeleter {
        void operator()(float* p) const { std::free(p); }
    };
    size_t mNumFrames = 0;
    std::vector<std::unique_ptr<float, FreeDeleter>> mChannels;
};

using AudioBufferRef = std::shared_ptr<AudioBuffer>;

} // namespace platform
