#pragma once
// The decoded music of one file, one buffer per output sample rate, decoded on a loader thread
// of its own so that the player can change to an output of another rate without resampling
// while it plays. The main thread sets the file and asks for rates; the loader decodes the
// pending rates in the order they were first asked for. The main thread never waits for a
// decode: the loader checks a stop flag per packet, so clearing ends a load at once.
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/HoldPoint.h"
#include "platform/AudioBuffer.h"

namespace gm {

class StoredBuffer {
public:
    StoredBuffer(size_t sampleRate) : sampleRate(sampleRate) {}
    void setBuffer(platform::AudioBufferRef decoded);
    // Empty while pending.
    platform::AudioBufferRef getBuffer() const { return loaded ? buffer : nullptr; }

    int loaded = 0; // 0 pending, 1 loaded
    size_t sampleRate = 0;
    platform::AudioBufferRef buffer;
};

class StoredBufferList {
public:
    enum State { empty = 0, requested = 1, loading = 2, done = 3, clearing = 4, failed = 5 };

    StoredBufferList();
    ~StoredBufferList();
    StoredBufferList(const StoredBufferList&) = delete;
    StoredBufferList& operator=(const StoredBufferList&) = delete;

    // Throws platform::Exception "File does not exist" and leaves the list as it was when
    // nothing is at the path; otherwise clears and keeps the path (state requested).
    void setFile(const std::filesystem::path& path);
    // Stops the loader (within one packet), drops the path and every buffer; state empty.
    void clear();
    // Adds a pending slot per rate not asked for before and starts the loader when one is
    // pending; only with a file set and no failure.
    void requestBuffers(const std::set<size_t>& sampleRates);
    // The decoded buffer of the rate; empty while pending (the loader is started when it is
    // not running) or never asked for.
    platform::AudioBufferRef getBuffer(size_t sampleRate);

    State getState() const { return State(mState.load()); }
    bool isLoading() const { return mState == loading; }
    bool isActive() const { return mState == requested || mState == loading || mState == done; }
    // While loading, the rates still to decode in slot order; otherwise none.
    std::vector<size_t> getPendingRates() const;
    // Any thread.
    std::filesystem::path getPath() const;

    // Loader side.
    long getNextPendingRate() const;
    void setBuffer(size_t sampleRate, platform::AudioBufferRef buffer);

    // Every loader passes here before it opens its file, where a test can hold a load under way.
    static inline HoldPoint loaderStart;

private:
    // With the slots mutex held.
    void addRequest(size_t sampleRate);
    bool hasPendingSlot() const;
    void startLoading();
    void tLoadBuffers();

    std::vector<StoredBuffer> mSlots;
    mutable std::mutex mSlotsMutex;
    std::thread mLoader;
    bool mLoaderRunning = false; // under the slots mutex; a loader takes every pending slot
    std::atomic<int> mState{empty};
    std::atomic<bool> mStop{false};
    std::filesystem::path mPath;
    mutable std::mutex mPathMutex;
};

} // namespace gm
