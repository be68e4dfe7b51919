#pragma once
// Holds the workers that come to a hold point of the application (core/HoldPoint.h) from
// construction until release, so that a test looks at the work under way however quick the
// machine is. A worker whose stop is set goes on at once: whoever set it waits for the worker.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/HoldPoint.h"
#include "support/TestSupport.h"

namespace lwtest {

class HeldAt {
public:
    explicit HeldAt(gm::HoldPoint& point) : mPoint(point) {
        mPoint.set([state = mState](const std::atomic<bool>& stop) {
            std::unique_lock<std::mutex> lock(state->mutex);
            ++state->arrived;
            state->changed.notify_all();
            // The stop flag comes without a notification: looked at every few ms.
            while (!state->released && !stop)
                state->changed.wait_for(lock, std::chrono::milliseconds(2));
        });
    }
    ~HeldAt() {
        release();
        mPoint.set({});
    }
    HeldAt(const HeldAt&) = delete;
    HeldAt& operator=(const HeldAt&) = delete;

    // Lets the held workers and every later one go on.
    void release() {
        {
            std::lock_guard<std::mutex> lock(mState->mutex);
            mState->released = true;
        }
        mState->changed.notify_all();
    }
    // How many workers have come to the point.
    int arrived() const {
        std::lock_guard<std::mutex> lock(mState->mutex);
        return mState->arrived;
    }
    // True once that many have come; the bound only ends a hang.
    [[nodiscard]] bool waitArrived(int count) const {
        std::unique_lock<std::mutex> lock(mState->mutex);
        return mState->changed.wait_for(lock, std::chrono::seconds(hangSeconds),
                                        [&] { return mState->arrived >= count; });
    }

private:
    // Shared with the workers, which may still be leaving the point when this object goes.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        int arrived = 0;
    };
    gm::HoldPoint& mPoint;
    std::shared_ptr<State> mState = std::make_shared<State>();
};

} // namespace lwtest
