#pragma once
// Helpers of the music tests: waiting for a worker thread's result without a time limit, and
// the status messages posted meanwhile.
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/StatusMessages.h"

namespace previewtest {

template <typename Condition>
void waitFor(Condition condition) {
    while (!condition())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

inline std::vector<std::string> takeStatusMessages() {
    std::lock_guard<std::mutex> lock(gm::statusMessagesMutex);
    std::vector<std::string> texts;
    for (const auto& message : gm::statusMessages)
        texts.push_back(message.text);
    gm::statusMessages.clear();
    return texts;
}

} // namespace previewtest
