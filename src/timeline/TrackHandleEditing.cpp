/*
 * Passes events on to the header of each group the track list returns, through one template that
 * takes the header's method as a pointer. It holds no rename state of its own and learns from the
 * headers whether one was running.
 */
#include "timeline/TrackHandleEditing.h"

#include <utility>
#include <vector>

namespace gm {

TrackHandleEditing::TrackHandleEditing(std::shared_ptr<TrackList> trackList) : TrackEventManager(std::move(trackList)) {}

template <typename Event>
void TrackHandleEditing::forward(Event& e, void (TrackHandle::*handler)(Event&)) {
    if (e.isHandled()) return;
    // A copy: a header's commit must not pull the vector from under the loop.
    const std::vector<TrackGroupRef> groups = trackList->getGroups(false);
    for (const TrackGroupRef& group : groups) (group->getHandle().get()->*handler)(e);
}

void TrackHandleEditing::mouseDown(MouseEvent& e) { forward(e, &TrackHandle::mouseDown); }
void TrackHandleEditing::mouseMove(MouseEvent& e) { forward(e, &TrackHandle::mouseMove); }
void TrackHandleEditing::mouseDrag(MouseEvent& e) { forward(e, &TrackHandle::mouseDrag); }
void TrackHandleEditing::mouseDoubleClick(MouseEvent& e) { forward(e, &TrackHandle::mouseDoubleClick); }

void TrackHandleEditing::keyDown(KeyEvent& e) {
    // Comes first: an Escape that cancels a rename marks the event handled, and forward then
    // returns before any header sees the key.
    TrackEventManager::keyDown(e);
    forward(e, &TrackHandle::keyDown);
}

bool TrackHandleEditing::cancel() {
    bool wasEditing = false;
    // cancelEditing stands left of the || so that it runs for each header; with the operands
    // swapped, the first true would skip the rest.
    for (const TrackGroupRef& group : trackList->getGroups(false))
        wasEditing = group->getHandle()->cancelEditing() || wasEditing;
    return wasEditing;
}

} // namespace gm
