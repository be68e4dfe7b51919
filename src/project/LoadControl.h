#pragma once
// The state, progress and message of a running project open or import, shared by the loading
// thread, the readers and the loading dialog. Every field is read and written under mutex.
#include <mutex>
#include <string>

namespace gm {

class LoadControl {
public:
    enum State : int {
        idle = 0,
        openStarted = 1,
        openReading = 2,
        importReading = 3,
        cancelRequested = 4,
        cancelled = 5,
        importFinished = 6,
        openFinished = 7,
    };

    // Everything back to 0 and the message emptied; takes the mutex.
    void reset() {
        std::lock_guard<std::mutex> lock(mutex);
        state = idle;
        workTotal = 0;
        workDone = 0;
        dots = 0;
        frames = 0;
        message.clear();
    }

    // The loading dialog's status line: "Canceling" or "Loading project file" with the animated
    // dots while cancelling or extracting, the readers' message otherwise. Takes the mutex.
    std::string getStatusText() {
        std::lock_guard<std::mutex> lock(mutex);
        if (state == cancelRequested)
            return "Canceling" + std::string(size_t(dots < 0 ? 0 : dots), '.');
        if (state == openStarted)
            return "Loading project file" + std::string(size_t(dots < 0 ? 0 : dots), '.');
        return message;
    }

    int state = idle;
    int workTotal = 0;
    int workDone = 0;
    std::string message;
    std::mutex mutex;
    int dots = 0;
    int frames = 0;
};

} // namespace gm
