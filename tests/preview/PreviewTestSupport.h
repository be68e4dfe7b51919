#pragma once
// Helpers of the music tests: waiting for a worker thread's result, holding the music loaders
// still, and the status messages posted meanwhile.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/StatusMessages.h"
#include "preview/StoredBufferList.h"
#include "support/TestSupport.h"

namespace previewtest {

// True once the condition holds. The limit only ends a test whose awaited state never comes
// (a player with no device pulling it), so that it fails instead of hanging.
template <typename Condition>
[[nodiscard]] bool waitFor(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lwtest::hangSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Holds every music loader before it opens its file, from construction until release, so that
// a test sees a load under way however fast the machine decodes. A loader whose list is cleared
// goes on at once: the clear waits for it.
class HeldLoads {
public:
    HeldLoads() {
        gm::StoredBufferList::setLoaderHold([state = state](const std::atomic<bool>& stop) {
            std::unique_lock<std::mutex> lock(state->mutex);
            ++state->arrived;
            // The stop flag comes without a notification: looked at every few ms.
            while (!state->released && !stop)
                state->changed.wait_for(lock, std::chrono::milliseconds(2));
        });
    }
    ~HeldLoads() {
        release();
        gm::StoredBufferList::setLoaderHold({});
    }
    HeldLoads(const HeldLoads&) = delete;
    HeldLoads& operator=(const HeldLoads&) = delete;

    // Lets the held loaders and every later one go on.
    void release() {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->released = true;
        }
        state->changed.notify_all();
    }
    // How many loaders have come to the hold.
    int arrived() const {
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->arrived;
    }

private:
    // Shared with the loaders, which may still be leaving the hold when this object goes.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        int arrived = 0;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

inline std::vector<std::string> takeStatusMessages() {
    std::lock_guard<std::mutex> lock(gm::statusMessagesMutex);
    std::vector<std::string> texts;
    for (const auto& message : gm::statusMessages)
        texts.push_back(message.text);
    gm::statusMessages.clear();
    return texts;
}

} // namespace previewtest
