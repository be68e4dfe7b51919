// TrackList: editing commands, group reshaping, the per-frame update and change tracking.
#include <algorithm>
#include <exception>

#include "core/Actions.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "model/ElementImageId.h"
#include "model/LaneRevision.h"
#include "model/ReplaceElementHooks.h"
#include "model/TrackList.h"
#include "platform/Log.h"

namespace gm {

namespace {

// groupSelected gives this type to two merged lanes when the configuration is a ZO1 one;
// splitGroup goes the other way and gives each lane of a ZO1 group firstZoType.
constexpr DeviceTypeId zo2LaneType = 2;
constexpr DeviceTypeId firstZoType = 1;
// A group of type 20 with several lanes splits into groups of type 32, not into groups of its own
// type.
constexpr DeviceTypeId splitFromType = 20;
constexpr DeviceTypeId splitToType = 32;

} // namespace

// ---- registration ----

template <typename F>
void TrackList::addSorted(std::vector<Prioritized<F>>& list, F callback, int priority) {
    list.push_back({std::move(callback), priority});
    // The stable sort keeps callbacks of equal priority in the order they were registered. The
    // adders below all pass 0, so their callbacks run in registration order.
    std::stable_sort(list.begin(), list.end(),
                     [](const Prioritized<F>& a, const Prioritized<F>& b) { return a.priority < b.priority; });
}

void TrackList::addGroupsChangedListener(Callback listener) { groupsChangedListeners.push_back(std::move(listener)); }

void TrackList::addElementsChangedListener(Callback listener) {
    elementsChangedListeners.push_back(std::move(listener));
}

void TrackList::notifyElementsChanged() { runElementsChangedListeners(); }

void TrackList::runGroupsChangedListeners() {
    // A listener must not register another one of this kind while the loop runs, since the vector
    // could move its contents under it.
    for (const Callback& listener : groupsChangedListeners)
        listener();
}

void TrackList::runElementsChangedListeners() {
    for (const Callback& listener : elementsChangedListeners)
        listener();
}

void TrackList::addUsedImagesCallback(UsedImagesCallback callback) {
    addSorted(usedImagesCallbacks, std::move(callback), 0);
}

void TrackList::addMainElementFilter(MainElementFilter filter) { addSorted(mainElementFilters, std::move(filter), 0); }

void TrackList::addSelectedTrackFilter(SelectedTrackFilter filter) {
    addSorted(selectedTrackFilters, std::move(filter), 0);
}

void TrackList::addStartTimeFilter(TimeFilter filter) { addSorted(startTimeFilters, std::move(filter), 0); }

void TrackList::addDurationFilter(TimeFilter filter) { addSorted(durationFilters, std::move(filter), 0); }

// ---- commands ----

void TrackList::deleteSelectedGroups() {
    // Asks for a redraw even when nothing turns out to be selected.
    changed = true;
    // Only what the user sees: a selected group that the active view hides stays.
    std::vector<TrackGroupRef> doomed = getSelectedGroups();
    // The erase below works on the member directly, not through editGroups, so the change of lanes
    // has to be counted here.
    LaneRevision::touch();
    groups.erase(std::remove_if(groups.begin(), groups.end(),
                                [&doomed](const TrackGroupRef& group) {
                                    return std::find(doomed.begin(), doomed.end(), group) != doomed.end();
                                }),
                 groups.end());
    // Comes before the listeners, so that none of them finds a view that still holds a removed
    // group.
    cleanFilters();
    runGroupsChangedListeners();
}

// Selected elements in groups the active view hides stay. The silent flag only leaves out the
// listeners; the elements are deleted either way.
void TrackList::deleteSelectedElements(bool silent) {
    for (const TrackGroupRef& group : shownGroups())
        for (const TrackRef& track : group->getTracks())
            track->deleteSelected();
    if (!silent) runElementsChangedListeners();
}

void TrackList::removeUnusedImages() {
    // The set is handed through the callbacks in turn: each gets the ids found so far, and what it
    // returns replaces them. A callback must therefore add to the set it is given, or ids from
    // earlier ones are lost and their pictures dropped.
    std::set<int> used;
    for (const Prioritized<UsedImagesCallback>& callback : usedImagesCallbacks)
        used = callback.callback(std::move(used));
    // Walks all groups, not just the shown ones, because a picture used only in a hidden group
    // must survive.
    for (const TrackGroupRef& group : groups)
        for (const TrackRef& track : group->getTracks())
            for (const AbstractElementRef& element : track->getElements()) {
                // A negative id means there is no picture to keep for this element.
                const int id = elementImageId(*element);
                if (id >= 0) used.insert(id);
            }
    images.removeUnused(used);
}

void TrackList::duplicateSelectedGroups(bool deselectOriginals) {
    // Each copy goes right behind its original: with B selected, A, B, C becomes A, B, copy of B,
    // C.
    modifyGroups([deselectOriginals](std::vector<TrackGroupRef>& shown) {
        std::vector<TrackGroupRef> result;
        for (const TrackGroupRef& group : shown) {
            result.push_back(group);
            if (!group->isSelected()) continue;
            // Done before cloning, so the copy is made from a group already deselected; that is
            // why the copy is selected explicitly afterwards.
            if (deselectOriginals) group->deselectAll();
            TrackGroupRef copy = group->clone();
            copy->setSelected(true);
            result.push_back(copy);
        }
        shown = std::move(result);
    });
}

// Builds one new group from the lanes of the selected ones and puts it where the first of them
// stood. With B and D selected, A, B, C, D becomes A, Merged, C.
void TrackList::groupSelected() {
    modifyGroups([this](std::vector<TrackGroupRef>& shown) {
        std::vector<TrackGroupRef> selected;
        for (const TrackGroupRef& group : shown)
            if (group->isSelected()) selected.push_back(group);
        // Returning early leaves the shown vector as it was. Past this point there is at least one
        // shown group, which shown.front() below relies on.
        if (selected.empty()) {
            postStatusMessage("No tracks selected", false);
            return;
        }
        // Checked first because getActiveDeviceConfig falls back to device type 136 when no shown
        // group is active; in that case the first shown group's configuration is used instead.
        bool anyActive = false;
        for (const TrackGroupRef& group : shown)
            anyActive = anyActive || group->isActive();
        DeviceConfig config = anyActive ? getActiveDeviceConfig() : shown.front()->getDeviceConfig();
        if (config.isZo1()) {
            // Lanes count here, not groups: two groups of one lane each can merge, while three
            // such groups are refused. The test comes before any lane has been moved.
            int laneCount = 0;
            for (const TrackGroupRef& group : selected)
                laneCount += group->getTrackCount();
            if (laneCount != 2) {
                LW_LOG_I("Can't merge ZO1 tracks");
                return;
            }
            config = DeviceConfig::getBuiltInConfig(zo2LaneType);
        }
        // Read before the segments are replaced and set again after them, so the merged
        // configuration ends with this hardware whatever setSegments does to it.
        const DeviceHardware hardware = config.getHardware();
        std::vector<DeviceSegment> segments;
        TrackGroupRef merged = TrackGroup::create(tracksArea, timelineView);
        merged->setName("Merged");
        // The lanes move over as they are, elements and all; each lane's segment goes with it.
        std::vector<TrackRef> lanes;
        for (const TrackGroupRef& group : selected)
            for (const TrackRef& track : group->getTracks())
                lanes.push_back(track);
        for (const TrackRef& track : lanes) {
            segments.push_back(track->getDeviceSegment());
            merged->addTrack(track);
        }
        // The custom type keeps the segments exactly as the lanes brought them. For any other type
        // they are resized to the resolution of that type's reference configuration.
        if (config.getType() != DeviceConfig::TYPE_ZO2_CUSTOM) {
            const int total = DeviceConfig::getReferenceConfig(config.getType()).getResolution();
            segments = DeviceConfig::resizeSegments(segments, total);
        }
        config.setSegments(std::move(segments));
        config.setHardware(hardware);
        // For the ZO2 lane type the plain built-in configuration is used, so the segments and
        // hardware set just above do not reach the group.
        merged->setDeviceConfig(config.getType() == zo2LaneType ? DeviceConfig::getBuiltInConfig(zo2LaneType) : config);

        std::vector<TrackGroupRef> result;
        for (const TrackGroupRef& group : shown) {
            if (group == selected.front())
                result.push_back(merged);
            else if (std::find(selected.begin(), selected.end(), group) == selected.end())
                result.push_back(group);
        }
        shown = std::move(result);
    });
    // The absorbed groups gave their lanes to the merged group and left the list; other views
    // must not keep showing them, empty.
    cleanFilters();
}

// The function may return several groups, which take the old one's place in their order, or none,
// which removes it. Unselected groups pass through untouched.
void TrackList::mapSelected(const MapFunction& function) {
    modifyGroups([&function](std::vector<TrackGroupRef>& shown) {
        std::vector<TrackGroupRef> result;
        for (const TrackGroupRef& group : shown) {
            if (!group->isSelected()) {
                result.push_back(group);
                continue;
            }
            for (const TrackGroupRef& made : function(group))
                result.push_back(made);
        }
        shown = std::move(result);
    });
}

void TrackList::splitSelected() {
    mapSelected([this](TrackGroupRef group) { return splitGroup(group); });
    // The split groups have left the list, so other views must drop them as well.
    cleanFilters();
    updateFocusGroup();
    layout();
    changed = true;
    // Makes the next checkChanges report an unsaved edit, even if no counter differs.
    edited = true;
}

std::vector<TrackGroupRef> TrackList::splitGroup(const TrackGroupRef& group) {
    if (group->getTrackCount() < 2) return {group};
    const DeviceConfig& source = group->getDeviceConfig();
    const DeviceTypeId type = source.getType();
    std::vector<TrackGroupRef> made;
    // A copy, so the loop does not depend on the group's own list while its lanes are handed to
    // the new groups and the group is emptied at the end.
    const std::vector<TrackRef> lanes = group->getTracks();
    for (size_t i = 0; i < lanes.size(); ++i) {
        TrackGroupRef part = TrackGroup::create(tracksArea, timelineView);
        part->setName(group->getName());
        part->setSelected(group->isSelected());
        part->addTrack(lanes[i]);
        DeviceConfig config;
        if (type == DeviceConfig::TYPE_ZO2_CUSTOM) {
            config = source;
            const std::vector<DeviceSegment>& segments = source.getSegments();
            // Lane i takes segment i, and surplus lanes share the last one: with two segments the
            // third lane gets index min(2, 1) = 1. The source must have at least one segment.
            config.setSegments({segments[std::min(i, segments.size() - 1)]});
        } else if (source.isZo1()) {
            config = DeviceConfig::getBuiltInConfig(firstZoType);
        } else if (type == splitFromType) {
            config = DeviceConfig::getBuiltInConfig(splitToType);
        } else {
            config = DeviceConfig::getReferenceConfig(type);
        }
        part->setDeviceConfig(config);
        made.push_back(part);
    }
    // Emptied, the old group leaves the list in modifyGroups.
    group->clearTracks();
    return made;
}

void TrackList::setDeviceConfigOfSelected(const DeviceConfig& config) {
    mapSelected([this, &config](TrackGroupRef group) { return applyDeviceConfig(config, group); });
    edited = true;
    // Remembered even when no group is selected. The next new-track event creates a group of this
    // configuration directly, unless its type is the default one, which opens the menu.
    newTrackConfig = config;
    layout();
}

// The header handle has its own configuration and must be set along with the group. Returning the
// same group lets mapSelected keep it in place.
std::vector<TrackGroupRef> TrackList::applyDeviceConfig(const DeviceConfig& config, const TrackGroupRef& group) {
    group->setDeviceConfig(config);
    group->getHandle()->setDeviceConfig(config);
    return {group};
}

void TrackList::splitOnCursor() {
    const int cursor = timeCursor;
    auto containsCursor = [cursor](const AbstractElementRef& e) {
        // Both comparisons are strict, so a cut never leaves an empty half. An element from 1000
        // to 2000 splits at 1500 into 1000 to 1500 and 1500 to 2000, but not at 1000 or 2000.
        return e->getStartTime() < cursor && cursor < e->getEndTime();
    };
    bool onlySelected = false;
    for (const AbstractElementRef& element : getSelectedElements())
        onlySelected = onlySelected || containsCursor(element);

    for (const TrackRef& track : getTracks(false)) {
        // A copy, because the lane's own list is edited inside the loop.
        const std::vector<AbstractElementRef> elements = track->getElements();
        for (const AbstractElementRef& element : elements) {
            if (onlySelected && !element->isSelected()) continue;
            // Elements the cursor misses lose their selection here, so that afterwards the
            // selection marks what was split.
            element->setSelected(false);
            if (!containsCursor(element)) continue;
            element->setSelected(true);
            AbstractElementRef first = element->clone();
            AbstractElementRef second = element->clone();
            first->setEndTime(cursor, track->getDeviceSegment());
            second->setStartTime(cursor, track->getDeviceSegment());
            // The halves are not in the lane yet, so this clears the other elements without
            // touching them.
            track->deselectAll();
            std::vector<AbstractElementRef>& list = track->editElements();
            list.erase(std::remove(list.begin(), list.end(), element), list.end());
            track->addElements({first, second});
            // One split per lane is enough, and the elements not reached were already deselected
            // above.
            break;
        }
    }

    pickMainElement();
    // Group selection is rebuilt from the lanes, so the selected groups are those that hold a
    // selected element after the split.
    for (const TrackGroupRef& group : shownGroups()) {
        bool hasSelection = false;
        for (const TrackRef& track : group->getTracks())
            hasSelection = hasSelection || track->hasSelected();
        group->setSelected(hasSelection);
    }
    updateGroupSelection();
}

// Both run outside any mouse or key release (a typed time is applied in a later frame), so
// they ask the history to look for their change at once: each is an undo step of its own.
void TrackList::moveSelectedTo(int timeMs) {
    if (!hasSelectedElements()) return;
    // All selected elements move by one common offset and keep their spacing. If the filtered
    // start is 3000 and 5000 is typed, each lane is asked to move its selection by 2000.
    const int delta = timeMs - getFilteredStartTime();
    for (const TrackRef& track : getTracks(false))
        track->moveSelected(delta);
    postEvent(EventCode::historyChanged);
}

void TrackList::setSelectedDuration(int durationMs) {
    if (!hasSelectedElements()) return;
    for (const TrackRef& track : getTracks(false))
        track->setSelectedDuration(durationMs);
    postEvent(EventCode::historyChanged);
}

void TrackList::clearDataCaches() {
    for (const TrackGroupRef& group : shownGroups())
        group->getDataCaches().clear();
}

void TrackList::replaceSelectedElements(ImgThumbnail* tile) {
    AbstractElementRef templ;
    try {
        // An exception and an empty result are handled apart, but both leave the selected elements
        // in place.
        templ = makeTileElement(tile, images);
    } catch (const std::exception& e) {
        LW_LOG_EXC("Failed to make the element that replaces the selection", e);
        return;
    }
    if (!templ) {
        LW_LOG_W("No element to replace the selection with");
        return;
    }
    replaceSelectedElements(templ);
}

// Works in two passes: first every replacement is made and kept with its lane, then the lanes are
// changed. An exception in the first pass returns before the second starts.
void TrackList::replaceSelectedElements(const AbstractElementRef& templ) {
    if (!templ) return;
    struct Replacement {
        TrackRef track;
        std::vector<AbstractElementRef> made;
    };
    // Everything is made before any lane changes, so that a picture that cannot be set leaves
    // the show as it was.
    std::vector<Replacement> replacements;
    try {
        for (const TrackRef& track : getTracks(false)) {
            const DeviceSegment& segment = track->getDeviceSegment();
            Replacement replacement{track, {}};
            for (const AbstractElementRef& original : track->getSelectedElements()) {
                AbstractElementRef made = templ->clone();
                made->setTimes(original->getStartTime(), original->getEndTime());
                made->setLockSizing(original->getLockSizing());
                // When no copy with the new picture comes back, the clone of the template stays as
                // the replacement.
                if (original->isType(imageElement))
                    if (AbstractElementRef copy = swapElementImage(*original, *templ, images)) made = copy;
                // Applied last, so that it reaches whichever element was chosen above. Only
                // elements with locked sizing carry their repeats over.
                if (original->getLockSizing()) made->setRepeats(segment, original->getRepeats(segment));
                replacement.made.push_back(made);
            }
            replacements.push_back(std::move(replacement));
        }
    } catch (const std::exception& e) {
        LW_LOG_EXC("Failed to replace the selected elements", e);
        return;
    }
    for (const Replacement& replacement : replacements) {
        // The old elements go first; in the other order, new elements that are selected would be
        // deleted with them.
        replacement.track->deleteSelected();
        replacement.track->addElements(replacement.made);
    }
    clearDataCaches();
}

// ---- per frame and change tracking ----

void TrackList::update() {
    // The history hears of an edit asked by a key at once: the key's release can be handled
    // before the edit in the same frame, and the edit would wait for the next release.
    bool acted = false;
    // Codes taken through this helper make the history look for a change at the end of the
    // commands. Codes that only alter the display use consumeEvent directly and leave acted alone.
    const auto takeCode = [&acted](int code) {
        const bool taken = consumeEvent(code);
        acted = acted || taken;
        return taken;
    };
    if (takeCode(EventCode::newTrack)) {
        if (newTrackConfig.getType() == DeviceConfig::TYPE_DEFAULT)
            postEvent(EventCode::openNewTrackMenu);
        else
            addGroup(DeviceConfig(newTrackConfig));
    }
    if (takeCode(EventCode::duplicateTracks)) duplicateSelectedGroups(true);
    if (takeCode(EventCode::deleteTracks)) deleteSelectedGroups();
    if (takeCode(EventCode::deleteElements)) {
        // The same key serves both: without selected elements the request is passed on to the
        // markers.
        if (hasSelectedElements()) {
            deleteSelectedElements(false);
            removeUnusedImages();
        } else {
            postEvent(EventCode::deleteMarkers);
        }
    }
    if (takeCode(EventCode::clearSelection)) deselectAllGroups();
    if (takeCode(EventCode::selectAll)) {
        if (isAllSelected())
            deselectAllElements();
        else
            selectAll();
        // The selection change becomes an undo step but does not mark the show as unsaved.
        silentEdited = true;
    }
    if (takeCode(EventCode::mergeTracks)) groupSelected();
    // Taken so that it does not stay in the queue; no command follows from it here.
    consumeEvent(EventCode::groupShortcut);
    if (takeCode(EventCode::splitTracks)) splitSelected();
    auto refreshTrackView = [this] {
        // Covers hidden groups too, so their lanes already have the new layout when another view
        // shows them.
        for (const TrackGroupRef& group : groups)
            group->layoutTracks(true);
    };
    if (consumeEvent(EventCode::refreshTrackView)) refreshTrackView();
    if (consumeEvent(EventCode::toggleCollapsedView)) {
        // This switch alternates between modes 1 and 0, the one below between 3 and 2. Coming from
        // the other pair, each enters its own pair first: 3 becomes 1 here, and 0 becomes 3 below.
        trackViewMode = trackViewMode != 1 ? 1 : 0;
        refreshTrackView();
    }
    if (consumeEvent(EventCode::toggleProportionalView)) {
        trackViewMode = trackViewMode != 3 ? 3 : 2;
        refreshTrackView();
    }
    if (takeCode(EventCode::splitOnCursor)) splitOnCursor();
    if (consumeEvent(EventCode::escape)) {
        // The check for this code has already run above, so the selection is cleared on a later
        // pass, which then also notifies the history.
        postEvent(EventCode::clearSelection);
        showOptionsAction.invoke(groupedElement);
    }

    // A command above may have posted the code itself; the search keeps it from being queued
    // twice.
    const std::vector<int>& queued = eventQueue.getCodes();
    if (acted && std::find(queued.begin(), queued.end(), int(EventCode::historyChanged)) == queued.end())
        postEvent(EventCode::historyChanged);

    // Asked before each group's step: the step that lands a lane on its target must be laid out
    // too, else the stack keeps the heights of the frame before.
    bool easing = false;
    for (const TrackGroupRef& group : shownGroups()) {
        easing = easing || group->isAnimating();
        group->update();
    }
    if (easing) relayout();
}

bool TrackList::consumeChanged() {
    Rectf lanes;
    bool lanesOnly = false;
    return consumeChanged(lanes, lanesOnly);
}

bool TrackList::consumeChanged(Rectf& lanes, bool& lanesOnly) {
    // A switch of the preview mode concerns the whole track area, so it counts as a full change.
    if (realtimePreview != lastRealtimePreview) {
        lastRealtimePreview = realtimePreview;
        changed = true;
    }
    lanes = Rectf();
    // The loop asks every shown group even after one has reported a change, because each has its
    // own request to clear and its own lanes to add to the bounds.
    bool lookOnly = true, any = false;
    for (const TrackGroupRef& group : shownGroups())
        if (group->consumeChanged(lanes, lookOnly)) any = true;
    const bool r = changed || any;
    // A request made on the list itself rules out a partial redraw, even when the groups report
    // only changed looks.
    lanesOnly = r && !changed && lookOnly;
    changed = false;
    if (r && !lanesOnly) ++contentRevision;
    return r;
}

void TrackList::setEdited(bool makesUnsaved) {
    if (makesUnsaved)
        edited = true;
    else
        silentEdited = true;
    postEvent(EventCode::historyChanged);
}

bool TrackList::checkChanges() {
    // Leaves the flags and the recorded counters as they are, so whatever changed during the hold
    // is still found by the first check after it.
    if (!changeCheckHolders.empty()) return false;
    modified = false;
    bool change = false;
    // The commit stands on the left of the or: the other way round, the groups after the first
    // changed one would never commit their pending values.
    for (const TrackGroupRef& group : shownGroups())
        change = group->commitChanges() || change;
    // Every marker is committed, not just the first one moved, so that several moves make one undo
    // step.
    for (Marker& marker : markers)
        if (marker.time != marker.committedTime) {
            marker.committedTime = marker.time;
            change = true;
        }
    if (getTrackCount() != lastTrackCount) {
        lastTrackCount = getTrackCount();
        change = true;
    }
    if (markers.size() != lastMarkerCount) {
        lastMarkerCount = markers.size();
        change = true;
    }
    // The exported show depends on the marks and on repetition.
    if (startMark != lastStartMark || endMark != lastEndMark) clearDataCaches();
    if (repeatShow != lastRepeatShow) {
        lastRepeatShow = repeatShow;
        clearDataCaches();
    }
    // The marks are recorded only now, after the cache test above has compared them with their old
    // values.
    if (startMark != lastStartMark) {
        lastStartMark = startMark;
        change = true;
    }
    bool endMarkChanged = false;
    if (endMark != lastEndMark) {
        lastEndMark = endMark;
        endMarkChanged = true;
    }
    bool result = false;
    // All pending values and counters were taken above even when this flag is set, so the same
    // edit is not reported again by the next check.
    if (edited) {
        edited = false;
        modified = true;
        result = true;
    } else if (change || endMarkChanged) {
        modified = true;
        result = true;
    }
    // On its own this gives an undo step while modified stays false; together with a real edit,
    // modified stays true.
    if (silentEdited) {
        silentEdited = false;
        result = true;
    }
    if (result) ++contentRevision;
    return result;
}

} // namespace gm
