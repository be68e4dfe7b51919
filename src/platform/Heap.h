#pragma once
// Process-wide settings of the C heap, made once at start before any thread runs.

namespace platform {

// Blocks of 128 KiB and more (pictures, pattern surfaces, the software renderer's textures)
// always get pages of their own, given back when freed. By default glibc raises that limit to
// the size of each such block freed, after which blocks of a few MiB made and dropped at every
// edit land in the heap between long-lived small ones, and the holes they leave are never
// given back: the process grew with every undo step.
void keepLargeBlocksOutOfTheHeap();

} // namespace platform
