/*
 * A press and its release are tied together by the active flag: mouseDown sets it over a header
 * and passes the press to pressHandle, which either leaves it set, so that mouseUp applies the
 * click, or applies the click at once and clears it. anchorIndex carries the start of a Shift
 * range from one click to the next, and a group change in the list replaces it.
 */
#include "timeline/TrackHandleSelection.h"

#include <utility>

#include "core/Actions.h"

namespace gm {

TrackHandleSelection::TrackHandleSelection(std::shared_ptr<TrackList> list, TrackHandleMovingRef moving)
    : TrackEventManager(std::move(list)), moving(std::move(moving)) {
    // Captured weakly: a shared_ptr in the listener would keep the token alive by itself, and the
    // check would pass after this object is gone.
    std::weak_ptr<int> alive = aliveToken;
    trackList->addGroupsChangedListener([this, alive] {
        if (alive.lock()) onGroupsChanged();
    });
}

void TrackHandleSelection::onGroupsChanged() { anchorIndex = trackList->getActiveGroupIndex(); }

void TrackHandleSelection::mouseDown(MouseEvent& e) {
    // The right button belongs to the context menus.
    if (e.isHandled() || e.isRight()) return;
    const glm::vec2 pos(e.getPos());
    if (trackList->isOverHandle(pos)) {
        // Set before pressHandle, which may clear it: set afterwards, mouseUp would apply the
        // click a second time and a Cmd click would toggle the group back.
        active = true;
        pressHandle(e);
        showOptionsAction.invoke(ElementType(trackOptionsKey));
        e.setHandled();
        return;
    }
    const int index = trackList->getGroupIndexAt(pos);
    if (index != -1) anchorIndex = index;
}

void TrackHandleSelection::pressHandle(MouseEvent& e) {
    const glm::vec2 pos(e.getPos());
    const TrackGroupRef group = trackList->getGroupAtHandle(pos);
    if (!group) return;
    if (group->isSelected()) {
        // Decided at the release: a drag from here moves the whole selection.
        if (moving) moving->arm(pos, selectedThreshold);
        return;
    }
    if (moving) moving->arm(pos, unselectedThreshold);
    applyClick(e);
    active = false;
}

void TrackHandleSelection::mouseUp(MouseEvent& e) {
    if (!active) return;
    // The moving manager marks the release handled when it dropped groups.
    if (!e.isHandled()) applyClick(e);
    active = false;
    e.setHandled();
}

void TrackHandleSelection::applyClick(MouseEvent& e) {
    const glm::vec2 pos(e.getPos());
    if (!trackList->isOverHandle(pos)) return;
    const TrackGroupRef group = trackList->getGroupAtHandle(pos);
    const int index = trackList->getHandleIndexAt(pos);
    if (!group) return;
    // Shift wins over Cmd, and without an anchor it counts for nothing. With the anchor at 2, a
    // Shift click on 5 asks for the range 2 to 5.
    const bool range = e.isShiftDown() && anchorIndex != -1;
    if (range) {
        trackList->selectGroupRange(anchorIndex, index);
    } else if (e.isCmdDown()) {
        trackList->clearActiveTracks();
        if (group->isSelected())
            group->deselectAll();
        else
            group->setSelected(true);
        if (group->isSelected()) group->activate();
        trackList->deselectAllElements();
    } else {
        trackList->deselectAllGroups();
        group->activate();
    }
    // Successive Shift clicks extend from the same group.
    if (!range) anchorIndex = index;
}

} // namespace gm
