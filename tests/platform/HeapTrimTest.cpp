#include <gtest/gtest.h>

#include "platform/HeapTrim.h"

namespace {

using platform::HeapTrim;

// Runs `updates` quiet updates with the work at `work`; returns the 1-based update that
// trimmed, 0 if none did, and -1 if more than one did.
int trimsAt(HeapTrim& trim, uint64_t work, int updates, bool busy = false) {
    int at = 0;
    for (int i = 1; i <= updates; ++i)
        if (trim.update(work, busy)) at = at == 0 ? i : -1;
    return at;
}

TEST(HeapTrim, TrimsOnceWhenQuietAfterWork) {
    constexpr int quiet = HeapTrim::quietUpdates;
    HeapTrim trim;
    EXPECT_EQ(trimsAt(trim, 0, 3 * quiet), 0) << "no work, nothing to give back";

    // The update that sees the work starts the quiet; the trim ends it, once.
    EXPECT_EQ(trimsAt(trim, 1, 3 * quiet), quiet + 1);
    EXPECT_EQ(trimsAt(trim, 1, 3 * quiet), 0);

    // More work before the quiet is over starts it again.
    EXPECT_EQ(trimsAt(trim, 2, quiet - 1), 0);
    EXPECT_EQ(trimsAt(trim, 3, quiet), 0);
    EXPECT_EQ(trimsAt(trim, 3, 1), 1);

    // While busy (playing) nothing is trimmed; the quiet counts from the end of it.
    EXPECT_EQ(trimsAt(trim, 4, 1), 0);
    EXPECT_EQ(trimsAt(trim, 4, quiet / 2), 0);
    EXPECT_EQ(trimsAt(trim, 4, 5 * quiet, true), 0);
    EXPECT_EQ(trimsAt(trim, 4, 2 * quiet), quiet);
}

} // namespace
