/*
 * Calls malloc_trim on the 120th consecutive idle update after work last changed; a busy update
 * restarts the count, and trimming disarms it.
 */
#include "platform/HeapTrim.h"

#include <malloc.h>

namespace platform {

bool HeapTrim::update(uint64_t work, bool busy) {
    if (work != seen) {
        seen = work;
        pending = true;
        quiet = 0;
        return false;
    }
    if (!pending) return false;
    if (busy) {
        quiet = 0;
        return false;
    }
    if (++quiet < quietUpdates) return false;
    pending = false;
    malloc_trim(0);
    return true;
}

} // namespace platform
