#include "platform/FrameRequest.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<bool> requested{true};
} // namespace

void requestFrame() { requested.store(true, std::memory_order_relaxed); }

bool takeFrameRequest() { return requested.exchange(false, std::memory_order_relaxed); }

} // namespace platform
