/*
 * Decodes one audio file into a buffer per requested sample rate on a background thread. Requests
 * append pending slots, startLoading makes sure that one loader runs, and that loader fills slots
 * until none is pending, a stop is asked for or decoding fails. mSlotsMutex guards the slots
 * together with mLoaderRunning, mPathMutex guards the path, and the atomic mState and mStop can be
 * read without a lock. Callers poll getBuffer, which gives null until the rate is decoded.
 */
#include "preview/StoredBufferList.h"

#include <algorithm>

#include "core/StatusMessages.h"
#include "media/AudioReader.h"
#include "platform/Exception.h"
#include "platform/Log.h"

namespace gm {

void StoredBuffer::setBuffer(platform::AudioBufferRef decoded) {
    buffer = std::move(decoded);
    loaded = 1;
}

StoredBufferList::StoredBufferList() = default;

StoredBufferList::~StoredBufferList() { clear(); }

void StoredBufferList::setFile(const std::filesystem::path& path) {
    std::error_code error;
    // This overload reports a failed query as false instead of throwing, so that case ends in the
    // same exception as an absent file.
    if (!std::filesystem::exists(path, error))
        throw platform::Exception("File does not exist");
    clear();
    std::lock_guard<std::mutex> lock(mPathMutex);
    mPath = path;
    mState = requested;
}

void StoredBufferList::clear() {
    mState = clearing;
    mStop = true;
    // Joined before either mutex is taken: the loader locks both itself, so waiting for it with
    // one held could deadlock.
    if (mLoader.joinable())
        mLoader.join();
    // The buffers are moved out under the locks and handed on after them, so that releasing them
    // does not happen with the mutexes held.
    std::vector<std::shared_ptr<const void>> buffers;
    {
        std::lock_guard<std::mutex> pathLock(mPathMutex);
        std::lock_guard<std::mutex> slotsLock(mSlotsMutex);
        mPath.clear();
        for (StoredBuffer& slot : mSlots)
            if (slot.buffer)
                buffers.push_back(std::move(slot.buffer));
        mSlots.clear();
        mLoaderRunning = false;
    }
    platform::releaseInBackground(std::move(buffers));
    // Reset only after the join, or the old loader could miss the stop. Left set, it would stop
    // the next loader at once.
    mStop = false;
    mState = empty;
}

void StoredBufferList::requestBuffers(const std::set<size_t>& sampleRates) {
    if (!isActive())
        return;
    {
        std::lock_guard<std::mutex> lock(mSlotsMutex);
        for (size_t rate : sampleRates)
            addRequest(rate);
    }
    // startLoading takes the slots mutex, which is not recursive, so the block above has to end
    // first.
    startLoading();
}

void StoredBufferList::addRequest(size_t sampleRate) {
    if (getPath().empty())
        return;
    if (std::any_of(mSlots.begin(), mSlots.end(), [&](const StoredBuffer& slot) { return slot.sampleRate == sampleRate; }))
        return;
    // A set iterates in ascending order, so asking for 48000 and 44100 together queues 44100
    // first. A later call appends behind the slots already there.
    mSlots.emplace_back(sampleRate);
    // This also replaces loading while a loader is at work; startLoading then puts it back.
    mState = requested;
}

bool StoredBufferList::hasPendingSlot() const {
    return std::any_of(mSlots.begin(), mSlots.end(), [](const StoredBuffer& slot) { return slot.loaded == 0; });
}

void StoredBufferList::startLoading() {
    // Read once, so that all three tests see the same value although the loader can change it
    // meanwhile.
    const int state = mState;
    if (state == clearing || state == failed || state == empty)
        return;
    std::lock_guard<std::mutex> lock(mSlotsMutex);
    if (mLoaderRunning) {
        // It looks for the next pending slot after each decode, under this mutex.
        mState = loading;
        return;
    }
    if (!hasPendingSlot())
        return;
    // A loader that ended no longer takes this mutex, so joining it here is immediate.
    if (mLoader.joinable())
        mLoader.join();
    mState = loading;
    mLoaderRunning = true;
    mLoader = std::thread(&StoredBufferList::tLoadBuffers, this);
}

platform::AudioBufferRef StoredBufferList::getBuffer(size_t sampleRate) {
    {
        std::lock_guard<std::mutex> lock(mSlotsMutex);
        const auto slot = std::find_if(mSlots.begin(), mSlots.end(),
                                       [&](const StoredBuffer& s) { return s.sampleRate == sampleRate; });
        if (slot == mSlots.end())
            return nullptr;
        if (slot->loaded)
            return slot->buffer;
    }
    startLoading();
    return nullptr;
}

std::vector<size_t> StoredBufferList::getPendingRates() const {
    std::vector<size_t> rates;
    if (mState != loading)
        return rates;
    std::lock_guard<std::mutex> lock(mSlotsMutex);
    for (const StoredBuffer& slot : mSlots)
        if (!slot.loaded)
            rates.push_back(slot.sampleRate);
    return rates;
}

std::filesystem::path StoredBufferList::getPath() const {
    std::lock_guard<std::mutex> lock(mPathMutex);
    return mPath;
}

long StoredBufferList::getNextPendingRate() const {
    std::lock_guard<std::mutex> lock(mSlotsMutex);
    for (const StoredBuffer& slot : mSlots)
        if (!slot.loaded)
            return long(slot.sampleRate);
    return -1;
}

void StoredBufferList::setBuffer(size_t sampleRate, platform::AudioBufferRef buffer) {
    std::lock_guard<std::mutex> lock(mSlotsMutex);
    for (StoredBuffer& slot : mSlots)
        if (slot.sampleRate == sampleRate)
            slot.setBuffer(buffer);
}

void StoredBufferList::tLoadBuffers() {
    loaderStart.pass(mStop);
    const std::filesystem::path path = getPath();
    bool failedLoad = false;
    try {
        AudioReader reader(path, &mStop);
        for (;;) {
            if (mStop)
                break;
            long rate = -1;
            {
                // The search and the decision to end share one lock. Otherwise startLoading could
                // still see mLoaderRunning set and leave a new slot to a loader that is about to
                // return. With 44100 loaded and 48000 pending, rate becomes 48000; the next round
                // finds none and ends as done.
                std::lock_guard<std::mutex> lock(mSlotsMutex);
                for (const StoredBuffer& slot : mSlots)
                    if (!slot.loaded) {
                        rate = long(slot.sampleRate);
                        break;
                    }
                if (rate < 0) {
                    mState = done;
                    mLoaderRunning = false;
                    return;
                }
            }
            platform::AudioBufferRef buffer = reader.loadBuffer(size_t(rate), &mStop);
            if (!buffer)
                break; // stopped; clear owns the state
            setBuffer(size_t(rate), std::move(buffer));
        }
    } catch (const std::exception& e) {
        // The reader's own failures and any other (a file gone since it was set, no memory)
        // alike: the user hears nothing, so the user is told.
        if (!mStop) {
            failedLoad = true;
            postStatusMessage("Audio file cannot be loaded.", false);
            LW_LOG_E(platform::failureText("Music loading exception", e));
        }
    }
    // Reached after a stop or a failure. The failed state keeps startLoading from trying the file
    // again until clear, directly or through setFile, resets it.
    std::lock_guard<std::mutex> lock(mSlotsMutex);
    mLoaderRunning = false;
    if (failedLoad)
        mState = failed;
}

} // namespace gm
