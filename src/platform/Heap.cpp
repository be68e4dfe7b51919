#include "platform/Heap.h"

#include <cstddef> // defines __GLIBC__ where it is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void keepLargeBlocksOutOfTheHeap() {
#if defined(__GLIBC__)
    // Setting the limit at all turns its growth off.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

} // namespace platform
