#include "model/History.h"

#include <algorithm>
#include <typeinfo>

#include "core/Actions.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "core/WindowTitle.h"
#include "platform/Log.h"

namespace gm {

namespace {

// Whether a snapshot may keep the stored clone for the live element instead of a new clone:
// the base values here, everything the kind holds of its own through hasSameState; what is
// left is derived or render state that a restore rebuilds. A kind that cannot tell is always
// cloned, and so counts as changed.
bool isUnchanged(const AbstractElement& live, const AbstractElement& stored) {
    const ElementType type = live.getType();
    if (typeid(live) != typeid(stored)) return false;
    return stored.getType() == type && live.getStartTime() == stored.getStartTime() &&
           live.getEndTime() == stored.getEndTime() &&
           live.getCommittedStartTime() == stored.getCommittedStartTime() &&
           live.getCommittedEndTime() == stored.getCommittedEndTime() && live.isSelected() == stored.isSelected() &&
           live.isMain() == stored.isMain() && live.isTemplateOverride() == stored.isTemplateOverride() &&
           live.getLockSizing() == stored.getLockSizing() && live.getScale() == stored.getScale() &&
           live.getSpacing() == stored.getSpacing() && live.hasSameState(stored);
}

bool sameMarkers(const std::vector<Marker>& a, const std::vector<Marker>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].time != b[i].time || a[i].selected != b[i].selected || a[i].snappable != b[i].snappable) return false;
    return true;
}

bool sameImages(const std::vector<BufferedImage>& a, const std::vector<BufferedImage>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].name != b[i].name || a[i].surface != b[i].surface) return false;
    return true;
}

// Whether next, captured with current as its previous step, would restore exactly what current
// restores. Elements count as equal only when next shares current's clone, which captureShow
// does for unchanged elements of the kinds it can compare in full; any other element counts as
// changed. The time cursor is left out: moving it alone is no edit.
bool sameShow(const HistorySnapshot& next, const HistorySnapshot& current) {
    if (next.startMark != current.startMark || next.endMark != current.endMark) return false;
    if (!sameMarkers(next.markers, current.markers) || !sameImages(next.images, current.images)) return false;
    if (next.activeViewIndex != current.activeViewIndex || next.views.size() != current.views.size()) return false;
    for (size_t i = 0; i < next.views.size(); ++i)
        if (next.views[i].name != current.views[i].name || next.views[i].positions != current.views[i].positions)
            return false;
    if (next.groups.size() != current.groups.size()) return false;
    for (size_t g = 0; g < next.groups.size(); ++g) {
        const HistoryGroup& a = next.groups[g];
        const HistoryGroup& b = current.groups[g];
        if (a.name != b.name || a.active != b.active || a.selected != b.selected || a.deviceConfig != b.deviceConfig ||
            a.tracks.size() != b.tracks.size())
            return false;
        for (size_t t = 0; t < a.tracks.size(); ++t)
            if (a.tracks[t].selected != b.tracks[t].selected || a.tracks[t].elements != b.tracks[t].elements)
                return false;
    }
    return true;
}

} // namespace

History::History() : ring(size_t(ringCapacity)) {
    std::weak_ptr<int> alive = aliveToken;
    historySnapshotAction.registerCallback([this, alive] {
        if (alive.lock()) snapshotNow();
    });
    historyDropStepAction.registerCallback([this, alive] {
        if (alive.lock()) dropNewestStep();
    });
}

void History::setup(TrackListRef list) {
    LW_LOG_I("history setup ");
    trackList = std::move(list);
    saveState();
}

void History::reset() {
    ring.assign(size_t(ringSize), HistorySnapshot());
    head = 0;
    undoCount = 0;
    redoCount = 0;
    unsavedChangeCount = 0;
    changeCount = 0;
    undoRequested = false;
    redoRequested = false;
    saveState();
}

void History::update() {
    if (!trackList) return;
    if (consumeEvent(EventCode::historyChanged)) dirty = trackList->checkChanges() || dirty;
    snapshotIfDirty();
    if (undoRequested) {
        undo();
        undoRequested = false;
    }
    if (redoRequested) {
        redo();
        redoRequested = false;
    }
}

void History::noteChanges() {
    if (!trackList) return;
    // checkChanges commits what it finds, so it must run even when a step is already due.
    dirty = trackList->checkChanges() || dirty;
}

void History::snapshotNow() {
    dirty = true;
    snapshotIfDirty();
}

void History::dropNewestStep() {
    if (undoCount > 0) {
        --undoCount;
        head = head == 0 ? ringSize - 1 : head - 1;
    }
    redoCount = 0;
}

void History::snapshotIfDirty() {
    if (!dirty || !trackList) return;
    dirty = false;
    // The change flags also rise when a gesture puts back what it lifted (an Escape, a drag
    // that ends where it began); a step that would restore the state already current is none.
    HistorySnapshot next = captureShow(*trackList, &ring[size_t(head)]);
    if (sameShow(next, ring[size_t(head)])) return;
    // The state being left is the saved one: undoing back to it makes the project saved again.
    if (projectSaved.load()) ring[size_t(head)].saveStamp = lastSaveStamp;
    // After a reset the first counted step is the load or the new project itself.
    if (trackList->isModified() && changeCount != 0) projectSaved.store(false);
    composeWindowTitle();
    if (undoCount < ringSize - 1) ++undoCount;
    redoCount = 0;
    head = (head + 1) % ringSize;
    ring[size_t(head)] = std::move(next);
    if (trackList->isModified()) {
        ++unsavedChangeCount;
        ++changeCount;
    }
}

void History::saveState() {
    if (!trackList) return;
    ring[size_t(head)] = makeSnapshot();
}

HistorySnapshot History::makeSnapshot() const {
    // The step before, for sharing the clones of unchanged elements. After a reset it is an
    // empty snapshot and shares nothing.
    return captureShow(*trackList, &ring[size_t((head + ringSize - 1) % ringSize)]);
}

HistorySnapshot History::captureShow(TrackList& list, const HistorySnapshot* previous) {
    TrackList* const trackList = &list;
    HistorySnapshot s;
    s.startMark = startMark;
    s.endMark = endMark;
    s.timeCursor = timeCursor;
    trackList->getImages().getImages(s.images);
    s.markers = markers;

    const std::vector<TrackGroupRef>& groups = trackList->getGroups(true);
    s.groups.reserve(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        const TrackGroup& group = *groups[g];
        const HistoryGroup* previousGroup =
            previous && g < previous->groups.size() ? &previous->groups[g] : nullptr;
        HistoryGroup copy;
        copy.name = group.getName();
        copy.deviceConfig = group.getDeviceConfig();
        copy.active = group.isActive();
        copy.selected = group.isSelected();
        const std::vector<TrackRef>& tracks = group.getTracks();
        copy.tracks.reserve(tracks.size());
        for (size_t t = 0; t < tracks.size(); ++t) {
            const HistoryTrack* previousTrack =
                previousGroup && t < previousGroup->tracks.size() ? &previousGroup->tracks[t] : nullptr;
            copy.tracks.push_back(copyTrack(*tracks[t], previousTrack));
        }
        s.groups.push_back(std::move(copy));
    }

    const TrackFilter* activeView = trackList->getFilter();
    int index = 0;
    for (const TrackFilter& view : trackList->getFilters()) {
        // Taken from the view's groups, which is what it shows, rather than from its cached
        // positions, which only some edits bring up to date.
        HistoryView copy{view.name, {}};
        for (const TrackGroupRef& group : view.groups) {
            const auto it = std::find(groups.begin(), groups.end(), group);
            if (it != groups.end()) copy.positions.push_back(int(it - groups.begin()));
        }
        s.views.push_back(std::move(copy));
        if (&view == activeView) s.activeViewIndex = index;
        ++index;
    }
    return s;
}

HistoryTrack History::copyTrack(const Track& track, const HistoryTrack* previous) {
    HistoryTrack copy;
    copy.selected = track.isSelected();
    const std::vector<AbstractElementRef>& elements = track.getElements();
    copy.elements.reserve(elements.size());
    size_t j = 0; // walks the previous lane in step, both being in time order
    for (const AbstractElementRef& element : elements) {
        if (previous) {
            const auto& stored = previous->elements;
            while (j < stored.size() && stored[j]->getStartTime() < element->getStartTime())
                ++j;
            if (j < stored.size() && isUnchanged(*element, *stored[j])) {
                copy.elements.push_back(stored[j++]);
                continue;
            }
        }
        AbstractElementRef clone = element->clone();
        // The listeners belong to the live lane's crossfades; a restore links anew.
        clone->clearListeners();
        copy.elements.push_back(std::move(clone));
    }
    return copy;
}

void History::undo() {
    if (undoCount <= 0) return;
    --undoCount;
    if (redoCount < ringSize - 1) ++redoCount;
    head = head == 0 ? ringSize - 1 : head - 1;
    restore();
}

void History::redo() {
    if (redoCount <= 0) return;
    --redoCount;
    if (undoCount < ringSize - 1) ++undoCount;
    head = (head + 1) % ringSize;
    restore();
}

void History::restore() {
    // Built straight from the ring entry: everything taken from it is copied or cloned.
    const HistorySnapshot& s = ring[size_t(head)];
    projectSaved.store(lastSaveStamp == s.saveStamp);
    composeWindowTitle();
    rebuildShow(*trackList, s);
    if (afterRestore) afterRestore();
}

void History::rebuildShow(TrackList& list, const HistorySnapshot& s) {
    TrackList* const trackList = &list;
    trackList->clearGroups();

    for (const HistoryGroup& stored : s.groups) {
        TrackGroupRef group = trackList->addGroup();
        // One lane per segment, at the heights of the group's lane layout.
        group->setDeviceConfig(stored.deviceConfig);
        group->setName(stored.name);
    }

    // Views come before the lanes are filled: making a view active clears the selection of
    // its groups, and the restored selection must survive that.
    const std::vector<TrackGroupRef> all = trackList->getGroups(true);
    std::list<TrackFilter>& views = trackList->getFilters();
    for (size_t i = 0; i < s.views.size(); ++i) {
        const HistoryView& stored = s.views[i];
        TrackFilter view;
        view.name = stored.name;
        for (int p : stored.positions) {
            if (p < 0 || size_t(p) >= all.size()) continue;
            view.indices.push_back(p);
            view.groups.push_back(all[size_t(p)]);
        }
        views.push_back(std::move(view));
        if (int(i) == s.activeViewIndex) trackList->setFilter(&views.back());
    }

    for (size_t g = 0; g < s.groups.size() && g < all.size(); ++g) {
        const HistoryGroup& stored = s.groups[g];
        const TrackGroupRef& group = all[g];
        // Marks the lanes as group-selected as they were; the lane flags and the active flag
        // are put back right after.
        group->setSelected(stored.selected);
        for (size_t t = 0; t < stored.tracks.size(); ++t) {
            const TrackRef track = group->getTrack(int(t));
            if (!track) continue;
            std::vector<AbstractElementRef>& elements = track->getElements();
            elements.reserve(elements.size() + stored.tracks[t].elements.size());
            for (const auto& element : stored.tracks[t].elements)
                elements.push_back(element->clone());
            // Crossfades link to the restored neighbours, not to those they were cloned beside.
            track->checkNeighbors();
            track->setSelected(stored.tracks[t].selected);
        }
        group->setActive(stored.active);
    }

    startMark = s.startMark;
    endMark = s.endMark;
    timeCursor = s.timeCursor;
    trackList->getImages().setImages(s.images);
    markers = s.markers;

    trackList->notifyElementsChanged();
    trackList->layout();
    trackList->checkChanges();
    trackListChangedAction.invoke();
}

} // namespace gm
