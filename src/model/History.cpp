#include "model/History.h"

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "core/Actions.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "core/WindowTitle.h"
#include "platform/Log.h"

namespace gm {

namespace {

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

// Whether the element's scale is no part of the show: the effect kinds do not save it, the
// solid colour does not use it and the others store the one computed for the segment last
// asked, so that merely drawing a lane changes it.
bool scaleIsComputed(const AbstractElement& element) {
    return element.getType() >= solidElement && element.getType() <= pulseElement;
}

// Equal in all but the selection flags and a computed scale; only elements whose selection or
// computed scale changed are cloned to tell.
bool sameBesidesSelection(const HistoryElements::Element& a, const HistoryElements::Element& b) {
    if (a == b) return true;
    const bool scaleAside = scaleIsComputed(*a) && a->getScale() != b->getScale();
    if (!scaleAside && a->isSelected() == b->isSelected() && a->isMain() == b->isMain()) return a->hasSameState(*b);
    AbstractElementRef probe = b->clone();
    probe->setSelected(a->isSelected());
    probe->setMain(a->isMain());
    if (scaleAside) probe->setScale(a->getScale());
    return a->hasSameState(*probe);
}

template <typename Elements>
bool sameElementsBesidesSelection(const Elements& a, const Elements& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameBesidesSelection(a[i], b[i])) return false;
    return true;
}

// Whether next, captured with current as its previous step, would restore exactly what current
// restores. Elements count as equal only when next shares current's clone, which captureShow
// does for every unchanged element. The time cursor is left out: moving it alone is no edit.
// With selectionIgnored, only what the show is counts: a gesture that lifted elements and put
// them back where they were has selected, not modified, and a step that selects in a lane
// drawn since the one before has not modified it either.
bool sameShow(const HistorySnapshot& next, const HistorySnapshot& current, bool selectionIgnored = false) {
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
        if (a.name != b.name || a.deviceConfig != b.deviceConfig || a.tracks.size() != b.tracks.size()) return false;
        if (!selectionIgnored && (a.active != b.active || a.selected != b.selected)) return false;
        for (size_t t = 0; t < a.tracks.size(); ++t) {
            if (a.tracks[t].elements == b.tracks[t].elements) {
                if (!selectionIgnored && a.tracks[t].selected != b.tracks[t].selected) return false;
                continue;
            }
            if (!selectionIgnored || !sameElementsBesidesSelection(a.tracks[t].elements, b.tracks[t].elements))
                return false;
        }
    }
    return true;
}

// How far ahead of the element being checked its successor's memory is asked for: a step
// checks every element of the show, and each lies in memory nothing else has touched lately.
constexpr size_t prefetchDistance = 16;

// Whether the live element holds what the stored clone holds (storedVersion being the clone's
// version, at hand without reading the clone). Equal versions say so; otherwise the fields are
// compared, and an equal element takes the clone's version so that the next check of the pair
// is by version again.
bool sameAsStored(AbstractElement& element, const AbstractElement& stored, uint64_t storedVersion) {
    const uint64_t version = element.getStateVersion();
    if (version != 0 && version == storedVersion) {
#ifndef NDEBUG
        // A change that kept the version would be lost on undo.
        if (!element.hasSameState(stored)) {
            LW_LOG_E("history: an element changed without a new state version");
            std::abort();
        }
#endif
        return true;
    }
    return element.matchState(stored);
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
    loadStepPending = false;
    modifiedPending = false;
    saveState();
    ++snapshotVersion;
}

History::Steps History::getSteps() const {
    return Steps{ring, head, undoCount, redoCount, changeCount, unsavedChangeCount};
}

void History::setSteps(Steps steps) {
    if (steps.ring.size() != size_t(ringSize)) return;
    ring = std::move(steps.ring);
    head = steps.head;
    undoCount = steps.undoCount;
    redoCount = steps.redoCount;
    changeCount = steps.changeCount;
    unsavedChangeCount = steps.unsavedChangeCount;
    dirty = false;
    loadStepPending = false;
    modifiedPending = false;
    undoRequested = false;
    redoRequested = false;
    ++snapshotVersion;
}

void History::update() {
    if (!trackList) return;
    const bool posted = consumeEvent(EventCode::historyChanged);
    if (posted || changeCheckDue) {
        changeCheckDue = false;
        takeChanges();
    }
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
    takeChanges();
}

void History::takeChanges() {
    // checkChanges commits what it finds, so it must run even when a step is already due. The
    // step is a modification when the last check that found something says so: a mouse-up and
    // the edit's own event code in the next frame both check, and the second finds nothing new.
    const bool changed = trackList->checkChanges();
    if (changed) modifiedPending = trackList->isModified();
    dirty = changed || dirty;
}

void History::noteLoad() {
    noteChanges();
    // An empty file records no step; the user's first edit must not be taken for the load.
    loadStepPending = dirty;
    // Taken now: an edit in the frame after the load would otherwise join the load's step and
    // leave the show looking saved.
    snapshotIfDirty();
}

void History::snapshotNow() {
    dirty = true;
    snapshotIfDirty();
}

void History::dropNewestStep() {
    if (undoCount > 0) {
        --undoCount;
        head = head == 0 ? ringSize - 1 : head - 1;
        ++snapshotVersion;
    }
    redoCount = 0;
}

void History::snapshotIfDirty() {
    if (!dirty || !trackList) return;
    dirty = false;
    // The change flags also rise when a gesture puts back what it lifted (an Escape, a drag
    // that ends where it began); a step that would restore the state already current is none.
    const bool isLoad = loadStepPending;
    loadStepPending = false;
    bool modified = modifiedPending || trackList->isModified();
    modifiedPending = false;
    HistorySnapshot next = captureShow(*trackList, &ring[size_t(head)]);
    if (sameShow(next, ring[size_t(head)])) return;
    if (modified && sameShow(next, ring[size_t(head)], true)) modified = false;
    // The state being left is the saved one: undoing back to it makes the project saved again.
    if (projectSaved.load()) ring[size_t(head)].saveStamp = lastSaveStamp;
    // Every edit of the show makes it unsaved, the first of a new project too; only the show
    // read from a project file is the saved state.
    if (modified && !isLoad) projectSaved.store(false);
    composeWindowTitle();
    if (undoCount < ringSize - 1) ++undoCount;
    redoCount = 0;
    head = (head + 1) % ringSize;
    ring[size_t(head)] = std::move(next);
    // A step that changed only the selection is as saved as the state it left: a redo back to
    // it must not mark the show unsaved.
    if (projectSaved.load()) ring[size_t(head)].saveStamp = lastSaveStamp;
    ++snapshotVersion;
    if (modified) {
        // The show read from a file is no change to autosave.
        if (!isLoad)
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
    static const HistoryElements none;
    const HistoryElements& stored = previous ? previous->elements : none;
    // Most lanes are unchanged: the whole list is shared, without a reference per clone.
    size_t same = 0;
    if (stored.size() == elements.size()) {
        while (same < elements.size()) {
            if (same + prefetchDistance < elements.size())
                __builtin_prefetch(elements[same + prefetchDistance].get());
            if (!sameAsStored(*elements[same], *stored[same], stored.version(same))) break;
            ++same;
        }
        if (same == elements.size()) {
            copy.elements = stored;
            return copy;
        }
    }
    std::vector<HistoryElements::Element> clones(stored.begin(), stored.begin() + std::ptrdiff_t(same));
    clones.reserve(elements.size());
    std::vector<uint64_t> versions;
    versions.reserve(elements.size());
    for (size_t i = 0; i < same; ++i)
        versions.push_back(stored.version(i));
    size_t j = same; // walks the previous lane in step, both being in time order
    for (size_t i = same; i < elements.size(); ++i) {
        AbstractElement& element = *elements[i];
        while (j < stored.size() && stored[j]->getStartTime() < element.getStartTime())
            ++j;
        if (j < stored.size() && sameAsStored(element, *stored[j], stored.version(j))) {
            versions.push_back(stored.version(j));
            clones.push_back(stored[j++]);
            continue;
        }
        AbstractElementRef clone = element.clone();
        // The listeners belong to the live lane's crossfades; a restore links anew.
        clone->clearListeners();
        clone->dropRenderState();
        versions.push_back(clone->getStateVersion());
        clones.push_back(std::move(clone));
    }
    copy.elements = HistoryElements(std::move(clones), std::move(versions));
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
    // Built straight from the ring entry: everything taken from it is copied or cloned, or is
    // a live element equal to it.
    const HistorySnapshot& s = ring[size_t(head)];
    ++snapshotVersion;
    projectSaved.store(lastSaveStamp == s.saveStamp);
    composeWindowTitle();
    rebuildShow(*trackList, s);
    if (afterRestore) afterRestore();
}

void History::rebuildShow(TrackList& list, const HistorySnapshot& s) {
    TrackList* const trackList = &list;
    // The elements shown now, by group and lane: one equal to its stored clone stays as it is,
    // with its preview, where a new clone would render its preview again.
    std::vector<std::vector<std::vector<AbstractElementRef>>> shown;
    for (const TrackGroupRef& group : trackList->getGroups(true)) {
        std::vector<std::vector<AbstractElementRef>>& lanes = shown.emplace_back();
        for (const TrackRef& track : group->getTracks())
            lanes.push_back(track->getElements());
    }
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
    std::list<TrackFilter>& views = trackList->editFilters();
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
            std::vector<AbstractElementRef>& elements = track->editElements();
            elements.reserve(elements.size() + stored.tracks[t].elements.size());
            static const std::vector<AbstractElementRef> none;
            const std::vector<AbstractElementRef>& before =
                g < shown.size() && t < shown[g].size() ? shown[g][t] : none;
            size_t j = 0; // walks the lane shown before in step, both being in time order
            for (const auto& element : stored.tracks[t].elements) {
                while (j < before.size() && before[j]->getStartTime() < element->getStartTime())
                    ++j;
                if (j < before.size() && sameAsStored(*before[j], *element, element->getStateVersion())) {
                    elements.push_back(before[j++]);
                    continue;
                }
                elements.push_back(element->clone());
            }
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
