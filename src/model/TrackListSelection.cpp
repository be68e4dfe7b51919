// TrackList: selection over the shown groups and the filtered selection queries.
#include <algorithm>
#include <cstdlib>

#include "core/Actions.h"
#include "core/Globals.h"
#include "model/LaneRevision.h"
#include "model/TrackList.h"

namespace gm {

// ---- queries ----

TrackList::LaneKey TrackList::laneKey() const {
    // Equal keys mean that none of the revisions nor the cursor has moved, so a result kept under
    // the key still holds. Callers zero the fields their result does not depend on, which keeps
    // those changes from forcing a new scan.
    return {LaneRevision::current(), AbstractElement::getSelectionRevision(), AbstractElement::getEndTimeRevision(),
            timeCursor};
}

// The reference is to the kept list, which a later call may clear and refill, and its raw pointers
// do not own the lanes. Do not hold either across a change of lanes or selection.
const std::vector<const Track*>& TrackList::selectionLanes() const {
    LaneKey key = laneKey();
    // The cursor and the end times do not change which lanes hold a selection.
    key.cursor = 0;
    key.endTimes = 0;
    // A lane revision of 0 never counts as a match, so the list is then rebuilt on each call.
    if (key.lanes != 0 && key == selectionLanesKey) return selectionLaneList;
    selectionLaneList.clear();
    // Lanes that have only a main element are listed too, because getMainElement() searches this
    // list instead of all the lanes.
    for (const TrackGroupRef& group : shownGroups())
        for (const TrackRef& track : group->getTracks())
            if (track->hasSelected() || track->hasMainElement()) selectionLaneList.push_back(track.get());
    selectionLanesKey = key;
    return selectionLaneList;
}

std::vector<AbstractElementRef> TrackList::getSelectedElements() const {
    std::vector<AbstractElementRef> selected;
    for (const TrackGroupRef& group : shownGroups())
        for (const TrackRef& track : group->getTracks())
            for (const AbstractElementRef& element : track->getElements())
                if (element->isSelected()) selected.push_back(element);
    return selected;
}

// Each listed lane is asked again, since it may be in the list for its main element alone.
bool TrackList::hasSelectedElements() const {
    for (const Track* track : selectionLanes())
        if (track->hasSelected()) return true;
    return false;
}

// With no groups shown there is nothing to contradict it, so the answer is true.
bool TrackList::isAllSelected() const {
    for (const TrackGroupRef& group : shownGroups())
        for (const TrackRef& track : group->getTracks())
            if (!track->isAllSelected()) return false;
    return true;
}

AbstractElementRef TrackList::getMainElement() const {
    AbstractElementRef main;
    for (const Track* track : selectionLanes()) {
        main = track->getMainElement();
        if (main) break;
    }
    // The filters run even when no lane had a main element, and each one gets the result of the
    // one before. A filter can therefore supply, replace or drop the element.
    for (const Prioritized<MainElementFilter>& filter : mainElementFilters)
        main = filter.callback(main);
    return main;
}

// Goes by the selected lane, not by the lane that holds the main element; updateGroupSelection()
// is what brings the two together.
TrackRef TrackList::getMainElementTrack() const {
    TrackRef selected;
    for (const TrackGroupRef& group : shownGroups()) {
        for (const TrackRef& track : group->getTracks())
            if (track->isSelected()) {
                selected = track;
                break;
            }
        // The inner break leaves only the lanes of one group; without this one a selected lane in
        // a later group would replace the first.
        if (selected) break;
    }
    for (const Prioritized<SelectedTrackFilter>& filter : selectedTrackFilters)
        selected = filter.callback(selected);
    return selected;
}

// The index counts within the lane that getMainElementTrack() returns after its filters, and is -1
// when there is no active group or no such lane.
int TrackList::getMainElementIndex() const {
    if (!hasActiveGroup()) return -1;
    const TrackRef track = getMainElementTrack();
    if (!track) return -1;
    return track->findMainElementIndex();
}

int TrackList::getFilteredStartTime() const {
    // Read every frame by the tool bar.
    bool any = false;
    int start = 0;
    // The flag is needed because start begins at 0, which would beat any later lane. With lanes
    // starting at 500 and 300, the first is taken because nothing was found yet, then 300 because
    // it is smaller. Without a selection the filters receive 0.
    for (const Track* track : selectionLanes()) {
        int laneStart = 0;
        if (track->getSelectedStart(laneStart) && (!any || laneStart < start)) {
            start = laneStart;
            any = true;
        }
    }
    for (const Prioritized<TimeFilter>& filter : startTimeFilters)
        start = filter.callback(start);
    return start;
}

// Measures the filtered main element, not the span of the whole selection. The absolute value
// keeps reversed times positive: a start of 800 and an end of 500 give 300.
int TrackList::getFilteredDuration() const {
    const AbstractElementRef main = getMainElement();
    int duration = main ? std::abs(main->getEndTime() - main->getStartTime()) : 0;
    for (const Prioritized<TimeFilter>& filter : durationFilters)
        duration = filter.callback(duration);
    return duration;
}

// Lanes are numbered straight through the shown groups, as selectTrack() expects: after a first
// group of three lanes, the second lane of the next group is 4.
int TrackList::getSelectedTrackIndex() const {
    int index = 0;
    for (const TrackGroupRef& group : shownGroups())
        for (const TrackRef& track : group->getTracks()) {
            if (track->isSelected()) return index;
            ++index;
        }
    return -1;
}

TrackGroupRef TrackList::getActiveGroup() const {
    const int index = getActiveGroupIndex();
    return index < 0 ? TrackGroupRef() : shownGroups()[size_t(index)];
}

int TrackList::getActiveGroupIndex() const {
    const uint64_t lanes = LaneRevision::current(), active = TrackGroup::getActiveRevision();
    // The kept index is reused only while both the lane revision and the active revision stand
    // still, as a change of either can move or change the active group. A result of -1 is kept as
    // well.
    if (lanes != 0 && lanes == activeGroupKept.lanes && active == activeGroupKept.active) return activeGroupKept.index;
    const std::vector<TrackGroupRef>& shown = shownGroups();
    int index = -1;
    for (size_t i = 0; i < shown.size() && index < 0; ++i)
        if (shown[i]->isActive()) index = int(i);
    activeGroupKept = {lanes, active, index};
    return index;
}

bool TrackList::hasActiveGroup() const { return getActiveGroupIndex() >= 0; }

std::vector<TrackGroupRef> TrackList::getSelectedGroups() const {
    std::vector<TrackGroupRef> selected;
    for (const TrackGroupRef& group : shownGroups())
        if (group->isSelected()) selected.push_back(group);
    return selected;
}

bool TrackList::hasSelectedGroup() const {
    for (const TrackGroupRef& group : shownGroups())
        if (group->isSelected()) return true;
    return false;
}

bool TrackList::updateCurrentElements() {
    // Asked every frame by each monitor: under the same key every lane would find what it found.
    const LaneKey key = laneKey();
    // The full key is compared here, cursor included, because the current element depends on where
    // the cursor stands.
    if (key.lanes != 0 && key == currentElementsKey) return false;
    currentElementsKey = key;
    bool r = false;
    // The lane's call stands before r in the expression so that every lane is updated; the other
    // way round, the first change would skip the remaining lanes.
    for (const TrackGroupRef& group : shownGroups())
        for (const TrackRef& track : group->getTracks())
            r = track->updateCurrentElement() || r;
    // A different number of groups counts as a change even if no lane reported one.
    if (getGroupsSize() != lastShownGroupCount) {
        lastShownGroupCount = getGroupsSize();
        r = true;
    }
    if (r) ++currentElementsVersion;
    return r;
}

bool TrackList::updateMainElementIndices() {
    LaneKey key = laneKey();
    // Moving the cursor or an end time leaves the main element indices as they are, so neither
    // triggers a pass over the lanes.
    key.cursor = 0;
    key.endTimes = 0;
    if (key.lanes != 0 && key == mainIndicesKey) return false;
    mainIndicesKey = key;
    bool r = false;
    for (const TrackGroupRef& group : shownGroups())
        for (const TrackRef& track : group->getTracks())
            r = track->updateMainElementIndex() || r;
    if (r) ++mainElementsVersion;
    return r;
}

// Lets several callers notice the same change. The plain overload reports it only to whoever asks
// first, so its result is ignored and the version is compared with the caller's own mark: at
// version 5, two callers with seen at 4 both get true once.
bool TrackList::updateCurrentElements(uint64_t& seen) {
    updateCurrentElements();
    if (seen == currentElementsVersion) return false;
    seen = currentElementsVersion;
    return true;
}

bool TrackList::updateMainElementIndices(uint64_t& seen) {
    updateMainElementIndices();
    if (seen == mainElementsVersion) return false;
    seen = mainElementsVersion;
    return true;
}

// ---- element selection ----

void TrackList::selectElement(const AbstractElementRef& element) {
    if (!element) return;
    // Old main marks go first, so that the element marked below is the only main one among the
    // shown lanes.
    clearMainElements();
    element->setSelected(true);
    element->setMain(true);
    // Must follow setMain(), because it looks for the lane with the main element in order to
    // select it and activate its group.
    updateGroupSelection();
    showOptionsAction.invoke(element->getType());
}

void TrackList::pickMainElement() {
    clearMainElements();
    // The first selected element only; a list of the whole selection is not needed here.
    for (const TrackGroupRef& group : shownGroups())
        for (const TrackRef& track : group->getTracks())
            for (const AbstractElementRef& element : track->getElements())
                if (element->isSelected()) {
                    selectElement(element);
                    return;
                }
    // Reached only when nothing is selected. The call then just clears the active lanes, and no
    // options are shown.
    updateGroupSelection();
}

void TrackList::selectAll() {
    for (const TrackGroupRef& group : shownGroups())
        for (const TrackRef& track : group->getTracks())
            track->selectAll();
    pickMainElement();
    // pickMainElement() activates only the group of the main element; this marks every group that
    // now holds selected elements.
    selectGroupsOfSelection();
}

void TrackList::deselectAllElements() {
    for (const TrackGroupRef& group : shownGroups())
        for (const TrackRef& track : group->getTracks())
            track->deselectAll();
}

void TrackList::clearMainElements() {
    for (const TrackGroupRef& group : shownGroups())
        for (const TrackRef& track : group->getTracks())
            track->clearMainElement();
}

// Adds to the selection and deselects nothing. Lanes and times may come in either order, and lanes
// outside the list are clamped: with five lanes, 7 and 2 become 4 and 2, so lanes 2 to 4 are
// searched.
void TrackList::selectRange(int laneA, int laneB, int timeA, int timeB) {
    const std::vector<TrackRef> tracks = getTracks(false);
    // Without lanes, last would be -1 and std::clamp would get an upper bound below its lower one,
    // which is undefined.
    if (tracks.empty()) return;
    const int last = int(tracks.size()) - 1;
    const int a = std::clamp(laneA, 0, last);
    const int b = std::clamp(laneB, 0, last);
    const int t1 = std::min(timeA, timeB);
    const int t2 = std::max(timeA, timeB);
    for (int i = std::min(a, b); i <= std::max(a, b); ++i) {
        // Overlap is strict, so elements that merely touch the range stay out: one from 100 to 200
        // is not taken by a range from 200 to 300.
        for (const AbstractElementRef& element : tracks[size_t(i)]->getElements())
            if (element->getStartTime() < t2 && element->getEndTime() > t1) element->setSelected(true);
        tracks[size_t(i)]->setChanged();
    }
}

// The corners may be any two opposite ones. Elements are added to the selection, but no main
// element is picked.
void TrackList::selectInRect(const glm::vec2& cornerA, const glm::vec2& cornerB) {
    const Rectf area(std::min(cornerA.x, cornerB.x), std::min(cornerA.y, cornerB.y), std::max(cornerA.x, cornerB.x),
                     std::max(cornerA.y, cornerB.y));
    for (const TrackGroupRef& group : shownGroups())
        for (const TrackRef& track : group->getTracks())
            for (const AbstractElementRef& element : track->getElements()) {
                const Rectf r = element->getRect(track->getRect(), track->getLeft());
                // Touching edges count as a hit, so even a rectangle of zero size selects the
                // element under it.
                if (r.x1 <= area.x2 && area.x1 <= r.x2 && r.y1 <= area.y2 && area.y1 <= r.y2) {
                    element->setSelected(true);
                    track->setChanged();
                }
            }
    changed = true;
}

// Moves the main element to the selected element nearest the given position. The given lane is
// tried first, then the closest lane that has a selection; if no lane has one, nothing changes.
void TrackList::selectElementAt(int laneIndex, int elementIndex) {
    const std::vector<TrackRef> tracks = getTracks(false);
    if (laneIndex < 0 || laneIndex >= int(tracks.size())) return;
    const TrackRef& lane = tracks[size_t(laneIndex)];
    if (lane->hasSelected()) {
        selectElement(lane->getElement(lane->getNearestSelectedIndex(elementIndex)));
        return;
    }
    int nearest = -1;
    for (int i = 0; i < int(tracks.size()); ++i) {
        if (!tracks[size_t(i)]->hasSelected()) continue;
        // Ascending order: on equal distance the lower index stays.
        if (nearest < 0 || std::abs(i - laneIndex) < std::abs(nearest - laneIndex)) nearest = i;
    }
    if (nearest < 0) return;
    lane->deselect();
    // front() relies on the loop having accepted only lanes for which hasSelected() was true.
    selectElement(tracks[size_t(nearest)]->getSelectedElements().front());
}

// ---- group and lane selection ----

void TrackList::deselectAllGroups() {
    for (const TrackGroupRef& group : shownGroups())
        group->deselectAll();
}

void TrackList::clearActiveTracks() {
    for (const TrackGroupRef& group : shownGroups())
        group->clearActiveTrack();
}

// A negative index is the way to deselect all groups without activating another.
void TrackList::selectGroup(int index) {
    deselectAllGroups();
    if (index < 0) return;
    if (TrackGroupRef group = getGroup(unsigned(index))) group->activate();
}

// The other groups always lose their active lane, but they keep their selection unless exclusive
// is set.
void TrackList::activateGroup(const TrackGroupRef& group, bool exclusive) {
    if (!group) return;
    for (const TrackGroupRef& other : shownGroups()) {
        if (other == group) continue;
        other->clearActiveTrack();
        if (exclusive) other->deselectAll();
    }
    group->activate();
}

void TrackList::selectGroupRange(int anchor, int index) {
    deselectAllGroups();
    const std::vector<TrackGroupRef>& shown = shownGroups();
    const int lo = std::min(anchor, index);
    const int hi = std::max(anchor, index);
    // If either end is out of range, no group is selected, and the deselection above stands.
    if (lo < 0 || hi >= int(shown.size())) return;
    for (int i = lo; i <= hi; ++i)
        shown[size_t(i)]->setSelected(true);
    // The group at index becomes active, not the anchor: anchor 3 and index 1 select groups 1 to 3
    // and activate 1.
    shown[size_t(index)]->activate();
}

void TrackList::selectTrack(int index) {
    deselectAllGroups();
    if (index < 0) return;
    int i = 0;
    for (const TrackGroupRef& group : shownGroups())
        for (const TrackRef& track : group->getTracks()) {
            // The counter runs on across groups and steps even for skipped lanes. An index past
            // the last lane leaves everything deselected.
            if (i++ != index) continue;
            track->select();
            // Active, but not selected: the group takes no part in group commands.
            group->setActive(true);
            return;
        }
}

void TrackList::updateActiveGroups() {
    for (const TrackGroupRef& group : shownGroups()) {
        // A group without lanes keeps its active state, since it has no lane to derive one from.
        if (group->getTrackCount() == 0) continue;
        bool anySelected = false;
        for (const TrackRef& track : group->getTracks())
            anySelected = anySelected || track->isSelected();
        group->setActive(anySelected);
    }
}

void TrackList::updateGroupSelection() {
    // Clearing needs a pass of its own: the search below returns at the first main element, so
    // groups after it would otherwise keep their active lane.
    for (const TrackGroupRef& group : shownGroups())
        group->clearActiveTrack();
    for (const TrackGroupRef& group : shownGroups())
        for (const TrackRef& track : group->getTracks())
            if (track->hasMainElement()) {
                track->select();
                group->activate();
                return;
            }
}

void TrackList::selectGroupsOfSelection() {
    for (const TrackGroupRef& group : shownGroups()) {
        bool hasSelection = false;
        for (const TrackRef& track : group->getTracks())
            hasSelection = hasSelection || track->hasSelected();
        // Set for each group in both directions, so groups without selected elements lose their
        // mark.
        group->setSelected(hasSelection);
    }
    updateGroupSelection();
}

} // namespace gm
