/*
 * Keeps each channel in a zeroed block of its own, from the heap when small and from an anonymous
 * mapping when large. allocate picks the kind once and records it in the block; resize and release
 * follow that record, so a block keeps its kind however its size changes. Resizing may move a
 * block, so pointers from getChannel must be fetched again after setNumFrames changes the length.
 */
#include "platform/AudioBuffer.h"

#include <sys/mman.h>

#include <cstring>
#include <new>
#include <thread>

namespace platform {

namespace {

// 4 MiB hold 1,048,576 samples, about 22 seconds of one channel at 48,000 Hz.
constexpr size_t mappedFrom = size_t(4) << 20; // bytes

// Zero frames still take 4 bytes, as a zero size could make realloc free the block or return null.
size_t bytesFor(size_t frames) { return (frames ? frames : 1) * sizeof(float); }

} // namespace

AudioBuffer::Block AudioBuffer::allocate(size_t frames) {
    Block block;
    block.bytes = bytesFor(frames);
    if (block.bytes >= mappedFrom) {
        void* p = mmap(nullptr, block.bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        madvise(p, block.bytes, MADV_HUGEPAGE); // advice only; fine where unsupported
        block.data = static_cast<float*>(p);
        block.mapped = true;
    } else {
        // calloc leaves untouched pages unmapped, so a silent tail costs no memory until read.
        block.data = static_cast<float*>(std::calloc(1, block.bytes));
        if (!block.data)
            throw std::bad_alloc();
    }
    return block;
}

void AudioBuffer::resize(Block& block, size_t frames) {
    const size_t bytes = bytesFor(frames);
    if (block.mapped) {
        // Pages added by mremap come zero-filled.
        void* p = mremap(block.data, block.bytes, bytes, MREMAP_MAYMOVE);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        if (bytes > block.bytes)
            madvise(static_cast<char*>(p) + block.bytes, bytes - block.bytes, MADV_HUGEPAGE);
        block.data = static_cast<float*>(p);
    } else {
        void* p = std::realloc(block.data, bytes);
        if (!p)
            throw std::bad_alloc();
        if (bytes > block.bytes)
            std::memset(static_cast<char*>(p) + block.bytes, 0, bytes - block.bytes);
        block.data = static_cast<float*>(p);
    }
    block.bytes = bytes;
}

void AudioBuffer::release(Block& block) {
    if (!block.data)
        return;
    if (block.mapped)
        munmap(block.data, block.bytes);
    else
        std::free(block.data);
    block.data = nullptr;
}

AudioBuffer::AudioBuffer(size_t numFrames, size_t numChannels) : mNumFrames(numFrames) {
    // With the space reserved, push_back cannot throw and lose a block just allocated.
    mChannels.reserve(numChannels);
    try {
        for (size_t c = 0; c < numChannels; ++c)
            mChannels.push_back(allocate(numFrames));
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the channels made
        // so far are freed here.
        for (Block& block : mChannels)
            release(block);
        throw;
    }
}

AudioBuffer::~AudioBuffer() {
    for (Block& block : mChannels)
        release(block);
}

void AudioBuffer::setNumFrames(size_t numFrames) {
    if (numFrames == mNumFrames)
        return;
    for (Block& block : mChannels) {
        resize(block, numFrames);
    }
    // Set last: if a channel fails to grow, the old count still fits every channel.
    mNumFrames = numFrames;
}

void releaseInBackground(std::vector<std::shared_ptr<const void>> references) {
    if (references.empty())
        return;
    std::thread([dropped = std::move(references)]() mutable { dropped.clear(); }).detach();
}

} // namespace platform
