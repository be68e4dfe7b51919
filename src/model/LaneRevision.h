#pragma once
// A count of the changes to which elements the lanes hold and which lanes the shown groups
// hold, for the queries the monitors and the tool bar ask in every frame: an answer kept under
// the same count, with the elements' own revisions, still holds, and no lane need be visited.
// Whoever takes a list for writing can change it through the reference for as long as it holds
// one, so taking it leaves the count open (0: nothing kept holds) until the frame loop settles
// it at a point where no such reference is held.
#include <cstdint>

namespace gm {

class LaneRevision {
public:
    // 0 while open.
    static uint64_t current();
    // A list was changed or handed out for writing.
    static void touch();
    // Between the frame's steps, with the project lock held: no writable reference is held.
    static void settle();
};

} // namespace gm
