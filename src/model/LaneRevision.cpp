/*
 * Pairs a counter with an open flag: from count 1, settle gives 2, touch makes current return 0,
 * and the next settle gives 4.
 */
#include "model/LaneRevision.h"

#include <atomic>

namespace gm {

namespace {
std::atomic<uint64_t> count{1};
std::atomic<bool> open{true};
} // namespace

uint64_t LaneRevision::current() { return open.load(std::memory_order_acquire) ? 0 : count.load(std::memory_order_acquire); }

void LaneRevision::touch() {
    count.fetch_add(1, std::memory_order_acq_rel);
    open.store(true, std::memory_order_release);
}

void LaneRevision::settle() {
    if (!open.load(std::memory_order_acquire)) return;
    // Counted before closing, so a reader that sees it closed sees the new count.
    count.fetch_add(1, std::memory_order_acq_rel);
    open.store(false, std::memory_order_release);
}

} // namespace gm
