#include "platform/AudioBuffer.h"

#include <cstring>
#include <new>

namespace platform {

namespace {

// calloc leaves untouched pages unmapped, so a silent tail costs no memory until it is read.
float* allocateSilent(size_t frames) {
    void* p = std::calloc(frames ? frames : 1, sizeof(float));
    if (!p)
        throw std::bad_alloc();
    return static_cast<float*>(p);
}

} // namespace

AudioBuffer::AudioBuffer(size_t numFrames, size_t numChannels) : mNumFrames(numFrames) {
    mChannels.reserve(numChannels);
    for (size_t c = 0; c < numChannels; ++c)
        mChannels.emplace_back(allocateSilent(numFrames));
}

void AudioBuffer::setNumFrames(size_t numFrames) {
    if (numFrames == mNumFrames)
        return;
    for (auto& channel : mChannels) {
        void* p = std::realloc(channel.get(), (numFrames ? numFrames : 1) * sizeof(float));
        if (!p)
            throw std::bad_alloc();
        channel.release();
        channel.reset(static_cast<float*>(p));
        if (numFrames > mNumFrames)
            std::memset(channel.get() + mNumFrames, 0, (numFrames - mNumFrames) * sizeof(float));
    }
    mNumFrames = numFrames;
}

} // namespace platform
