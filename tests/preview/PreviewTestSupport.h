#pragma once
// Helpers of the music tests: waiting for a worker thread's result, holding the music loaders
// still, and the status messages posted meanwhile.
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/StatusMessages.h"
#include "preview/StoredBufferList.h"
#include "support/HeldAt.h"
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

// Holds every music loader before it opens its file until release, so that a test sees a load
// under way however fast the machine decodes. A loader whose list is cleared goes on at once.
class HeldLoads : public lwtest::HeldAt {
public:
    HeldLoads() : HeldAt(gm::StoredBufferList::loaderStart) {}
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
