/*
 * Keeps posted codes in one vector, oldest first. Posting appends at the back, while consuming
 * searches from the front and erases what it finds. The free functions at the end forward to the
 * one global instance, so their callers share a single sequence of codes.
 */
#include "core/EventQueue.h"

#include <algorithm>

#include "core/EventCodes.h"
#include "platform/FrameRequest.h"

namespace gm {

EventQueue eventQueue;

void EventQueue::postEvent(int code, bool wholeFrame) {
    mCodes.push_back(code);
    // Whoever takes the code acts on it in this frame or the next one.
    if (wholeFrame) platform::requestFrame();
}

bool EventQueue::consumeEvent(int code) {
    auto it = std::find(mCodes.begin(), mCodes.end(), code);
    if (it == mCodes.end())
        return false;
    // Erases one occurrence only: with 5, 7, 5 queued, consumeEvent(5) leaves 7, 5, and a second
    // call succeeds again.
    mCodes.erase(it);
    return true;
}

void EventQueue::discardEvent(int code) {
    consumeEvent(code);
}

void EventQueue::dropOrphanCodes() {
    mCodes.erase(std::remove_if(mCodes.begin(), mCodes.end(),
                                [](int code) {
                                    return code == EventCode::unused10 || code == EventCode::cmdDShortcut ||
                                           code == EventCode::unused79;
                                }),
                 mCodes.end());
}

void postEvent(int code) { eventQueue.postEvent(code); }
void postEventQuietly(int code) { eventQueue.postEvent(code, false); }
bool consumeEvent(int code) { return eventQueue.consumeEvent(code); }
void discardEvent(int code) { eventQueue.discardEvent(code); }

} // namespace gm
