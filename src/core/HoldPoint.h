#pragma once
// A place in a worker's run where a test may hold it still, so that it looks at the work under
// way on a quick machine as on a slow one. Nothing holds it in the application: passing costs
// a lock and a look.
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

namespace gm {

class HoldPoint {
public:
    // Called on the worker's thread; the worker goes on once it returns, which it must do once
    // stop is set, as whoever sets it waits for the worker.
    using Hold = std::function<void(const std::atomic<bool>& stop)>;

    // Any thread; an empty hold lets every worker pass.
    void set(Hold hold) {
        std::lock_guard<std::mutex> lock(mutex);
        current = std::move(hold);
    }
    // The worker's thread.
    void pass(const std::atomic<bool>& stop) const {
        Hold hold;
        {
            std::lock_guard<std::mutex> lock(mutex);
            hold = current;
        }
        if (hold)
            hold(stop);
    }

private:
    mutable std::mutex mutex;
    Hold current;
};

} // namespace gm
