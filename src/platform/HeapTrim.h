#pragma once
// Gives the heap's free memory back to the system once the application has been quiet for a
// while after work that freed much of it: an edit, an undo or redo, an open, previews let go.
// The C library keeps freed memory for reuse, and an edit session leaves tens of MiB of it.
// Frames take large blocks from the heap each time, so trimming at every free would have every
// frame fault its pages in again; it happens once per burst of work, when nothing goes on.
#include <cstdint>

namespace platform {

class HeapTrim {
public:
    // Two seconds at the application's 60 updates a second.
    static constexpr int quietUpdates = 120;

    // Once per update. `work` rises with work that may free memory; while `busy` (playing, or
    // drawing: frames allocate, and would wait for the trim) no trim is made and the quiet is
    // counted from its end. True when this update trimmed the heap.
    bool update(uint64_t work, bool busy);

private:
    uint64_t seen = 0;
    bool pending = false;
    int quiet = 0;
};

} // namespace platform
