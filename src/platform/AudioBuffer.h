#pragma once
// Decoded sound in memory: 32-bit float samples, non-interleaved (each channel's frames in
// one block), silent when made. Each channel is its own allocation so that the frame count can
// grow during decoding without moving the other channels. Large blocks are mapped in huge
// pages where the system offers them: a song is hundreds of megabytes, and touching it page by
// page costs more than decoding it.
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

namespace platform {

class AudioBuffer {
public:
    // Throws std::bad_alloc when the memory is not there.
    AudioBuffer(size_t numFrames, size_t numChannels);
    ~AudioBuffer();
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    size_t getNumFrames() const { return mNumFrames; }
    size_t getNumChannels() const { return mChannels.size(); }
    float* getChannel(size_t channel) { return mChannels[channel].data; }
    const float* getChannel(size_t channel) const { return mChannels[channel].data; }

    // Keeps the first min(old, new) frames of every channel; frames added are silent.
    void setNumFrames(size_t numFrames);

private:
    struct Block {
        float* data = nullptr;
        size_t bytes = 0;
        bool mapped = false;
    };
    static Block allocate(size_t frames);
    static void resize(Block& block, size_t frames);
    static void release(Block& block);

    size_t mNumFrames = 0;
    std::vector<Block> mChannels;
};

using AudioBufferRef = std::shared_ptr<AudioBuffer>;

// Drops the references on a short-lived thread of its own, so that the memory of a song whose
// last reference they are is given back there: unmapping hundreds of megabytes takes longer
// than a frame. The caller keeps no other reference.
void releaseInBackground(std::vector<std::shared_ptr<const void>> references);

} // namespace platform
