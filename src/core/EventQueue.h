#pragma once
// The process-wide queue of event codes (EventCodes.h). Nothing is dispatched: each owner polls
// for its codes once per frame with consumeEvent, so the first taker in the frame's update order
// wins and a code that nobody takes stays queued. No lock: it is used on the main thread, and by
// the project open thread only while that holds the project lock.
#include <cstddef>
#include <vector>

namespace gm {

class EventQueue {
public:
    // Appends the code; duplicates are kept. Asks for a frame drawn whole unless told not to:
    // a code whose takers' windows name the parts they change needs none.
    void postEvent(int code, bool wholeFrame = true);
    // Removes the first occurrence and reports whether there was one.
    bool consumeEvent(int code);
    void discardEvent(int code);

    // Removes every queued code that has no taker (Ctrl+D's code 14 and the unused 10 and 79),
    // which would otherwise pile up for the rest of the run. The application calls it once per
    // frame after its own event handling, the last taker of the frame.
    void dropOrphanCodes();

    const std::vector<int>& getCodes() const { return mCodes; }
    size_t size() const { return mCodes.size(); }

private:
    std::vector<int> mCodes;
};

extern EventQueue eventQueue;

// The global queue's operations, as every part calls them.
void postEvent(int code);
// As postEvent, without asking for a frame drawn whole (EventQueue::postEvent).
void postEventQuietly(int code);
bool consumeEvent(int code);
void discardEvent(int code);

} // namespace gm
