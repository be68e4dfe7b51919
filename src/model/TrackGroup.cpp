/*
 * Holds the lanes of one timeline entry together with its device configuration, places them, and
 * reports when to redraw and when derived data is stale. addTrack grows the configuration to cover
 * a new lane, while setDeviceConfig fits the lanes to a new configuration. layoutTracks chooses
 * lane heights, update eases toward them, and setY turns the current heights into rectangles, from
 * which the bounds and the header position follow. consumeChanged takes the redraw marks;
 * commitChanges separately compares with the last committed state and drops the caches and the
 * merged lane.
 */
#include "model/TrackGroup.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "core/Globals.h"
#include "core/GeometryUtils.h"
#include "model/LaneRevision.h"
#include "model/MergeGroupTracks.h"

namespace gm {

TrackGroup::TrackGroup(Rectf* tracksArea, Rectf* timelineView) : timelineView(timelineView), tracksArea(tracksArea) {
    // Made here, not in the initialiser list: the header reads the name and bounds members.
    handle = std::make_shared<TrackHandle>(&bounds, timelineView, &name);
}

// Delegates first so that the header exists before addTrack, which moves it through updateBounds.
// A null lane leaves the group empty.
TrackGroup::TrackGroup(Rectf* tracksArea, Rectf* timelineView, TrackRef firstTrack)
    : TrackGroup(tracksArea, timelineView) {
    addTrack(std::move(firstTrack));
}

// Lanes are shared and may outlive the group, so their back pointers are cleared here; otherwise
// they would dangle.
TrackGroup::~TrackGroup() {
    for (const TrackRef& track : tracks)
        disown(track);
}

TrackGroupRef TrackGroup::create(Rectf* tracksArea, Rectf* timelineView) {
    return std::make_shared<TrackGroup>(tracksArea, timelineView);
}

TrackGroupRef TrackGroup::create(Rectf* tracksArea, Rectf* timelineView, TrackRef firstTrack) {
    return std::make_shared<TrackGroup>(tracksArea, timelineView, std::move(firstTrack));
}

TrackGroupRef TrackGroup::clone() const {
    TrackGroupRef copy = create(tracksArea, timelineView);
    for (const TrackRef& track : tracks)
        copy->addTrack(track->clone());
    copy->name = name;
    copy->handle->updateName();
    copy->handle->resizeToName();
    copy->changed = true;
    // Must follow the addTrack calls, which build a configuration of their own from the lanes'
    // segments. This replaces it with the real one, gives the header its label and colours, and
    // sets the heights without animation.
    copy->setDeviceConfig(DeviceConfig(config));
    copy->setSelected(selected);
    return copy;
}

// Takes the lane out of its former group's list before setting the new owner. In the other order,
// releaseTrack's disown would find a foreign owner and the lane would sit in two lists.
void TrackGroup::adopt(const TrackRef& track) {
    if (track->group && track->group != this) track->group->releaseTrack(track.get());
    track->group = this;
}

void TrackGroup::disown(const TrackRef& track) {
    if (track->group == this) track->group = nullptr;
}

void TrackGroup::releaseTrack(Track* track) {
    auto it = std::find_if(tracks.begin(), tracks.end(), [track](const TrackRef& t) { return t.get() == track; });
    if (it == tracks.end()) return;
    disown(*it);
    tracks.erase(it);
    LaneRevision::touch();
    caches.clear();
    mergedTrack.reset();
    changed = true;
    updateBounds();
}

void TrackGroup::addTrack(TrackRef track) {
    if (!track) return;
    // The same lane twice would be drawn, edited and exported twice.
    if (track->group == this) return;
    // The by-value parameter keeps the lane alive while its former group erases its own reference.
    adopt(track);
    tracks.push_back(track);
    LaneRevision::touch();
    // Only a missing segment is added: with one segment and a second lane, 1 < 2 appends that
    // lane's segment. If the configuration already has enough segments, it stays as it is.
    if (config.getSegmentCount() < getTrackCount()) {
        std::vector<DeviceSegment> segments = config.getSegmentCount() > 0 ? config.getSegments()
                                                                           : std::vector<DeviceSegment>();
        segments.push_back(track->getDeviceSegment());
        config.setSegments(std::move(segments));
    }
    layoutTracks(true);
    updateBounds();
}

// Lanes are dropped from the back, so the earlier ones keep their elements. Going from one lane to
// three clones the first into the second and the second into the third; without any lane to clone,
// an empty one is made. Segments are then assigned by index. The merged lane is not dropped here:
// commitChanges does that when it sees the configuration differ.
void TrackGroup::setDeviceConfig(const DeviceConfig& deviceConfig) {
    config = deviceConfig;
    LaneRevision::touch();
    const size_t segmentCount = size_t(config.getSegmentCount());
    while (tracks.size() > segmentCount) {
        disown(tracks.back());
        tracks.pop_back();
    }
    while (tracks.size() < segmentCount) {
        TrackRef track = tracks.empty() ? std::make_shared<Track>(tracksArea, timelineView, -1.0f)
                                        : tracks.back()->clone();
        track->group = this;
        tracks.push_back(std::move(track));
    }
    for (size_t i = 0; i < segmentCount; ++i)
        tracks[i]->setDeviceSegment(config.getSegments()[i]);
    handle->setDeviceConfig(config);
    layoutTracks(false);
    updateBounds();
}

TrackRef TrackGroup::getTrack(int index) const {
    if (index < 0 || index >= getTrackCount()) return {};
    return tracks[size_t(index)];
}

TrackRef TrackGroup::getFirstTrack() const { return getTrack(0); }

TrackRef TrackGroup::getSecondTrack() const { return getTrack(1); }

void TrackGroup::clearTracks() {
    for (const TrackRef& track : tracks)
        disown(track);
    tracks.clear();
    LaneRevision::touch();
    updateBounds();
}

// A single lane is prepared in place and returned itself, not a copy, so the caller holds the
// group's live lane. Otherwise each call makes a new merge, kept apart from the cached one, and
// the result can be null.
TrackRef TrackGroup::getExportTrack(const DeviceSegment& segment) {
    if (tracks.size() == 1) {
        tracks.front()->prepareExport(segment);
        return tracks.front();
    }
    TrackRef merged = mergeGroupTracks(*this, segment, true);
    if (merged) merged->prepareExport(segment);
    return merged;
}

// The merge is reused until commitChanges, releaseTrack or dropMergedTrack resets it. A null
// result is not remembered, so the next call tries again.
TrackRef TrackGroup::getMergedTrack() {
    if (tracks.size() == 1) return tracks.front();
    if (!mergedTrack) mergedTrack = mergeGroupTracks(*this, config.getMergedSegment(), false);
    return mergedTrack;
}

void TrackGroup::setName(const std::string& newName) {
    name = newName;
    // The header must take the new text before it is measured, or its width would fit the old
    // name.
    handle->updateName();
    handle->resizeToName();
    changed = true;
}

// Deselecting also clears the lanes' own selection and the active flag. Selecting leaves both as
// they were, which is why a clone of an active group does not become active.
void TrackGroup::setSelected(bool s) {
    selected = s;
    for (const TrackRef& track : tracks) {
        track->setGroupSelected(s);
        if (!s) track->setSelected(false);
    }
    if (!s) setActive(false);
}

namespace {
std::atomic<uint64_t> activeRevision{1};
} // namespace

void TrackGroup::setActive(bool a) {
    // Returning early keeps the revision still when nothing changes, so a reader comparing
    // revisions does no needless work.
    if (active == a) return;
    active = a;
    activeRevision.fetch_add(1, std::memory_order_relaxed);
}

uint64_t TrackGroup::getActiveRevision() { return activeRevision.load(std::memory_order_relaxed); }

void TrackGroup::activate() {
    setActive(true);
    selected = true;
    for (const TrackRef& track : tracks)
        track->setGroupSelected(true);
}

void TrackGroup::clearActiveTrack() {
    setActive(false);
    for (const TrackRef& track : tracks)
        track->setSelected(false);
}

void TrackGroup::selectAll() {
    for (const TrackRef& track : tracks) {
        track->selectAll();
        track->setGroupSelected(true);
    }
    selected = true;
}

void TrackGroup::deselectAll() {
    for (const TrackRef& track : tracks) {
        track->deselect();
        track->setGroupSelected(false);
        track->setSelected(false);
    }
    selected = false;
    setActive(false);
}

void TrackGroup::layoutTracks(bool animate) {
    const float n = float(tracks.size());
    if (tracks.empty()) return;
    // One lane gets 80, two get 40 each, and three also get 40 rather than 26.7, so from three
    // lanes on the group grows taller.
    const float base = std::max(40.0f, 80.0f / n);
    const int total = config.getResolution();
    for (const TrackRef& track : tracks) {
        const DeviceSegment& segment = track->getDeviceSegment();
        float h = base;
        switch (trackViewMode) {
        case 1:
            h = std::max(20.0f, 40.0f / n);
            break;
        case 2:
            // The strip length in centimetres; a segment without a density has no length to show.
            h = segment.hardware.ledDensity > 0.0f
                    ? std::max(20.0f, float(segment.resolution) / segment.hardware.ledDensity * 100.0f)
                    : 20.0f;
            break;
        case 3:
            // A configuration without LEDs has nothing to share out; it keeps the mode 0 height.
            if (total > 0) h = std::max(20.0f, float(segment.resolution) * (base * n / float(total)));
            break;
        default:
            break;
        }
        if (animate)
            track->setTargetHeight(h);
        else
            track->setHeight(h);
    }
}

// Each lane starts where the previous one ends: with the area at 50, y 10 and heights 40 and 60,
// the lanes cover 60 to 100 and 100 to 160. The current height is used, not the target, so no gaps
// open during an animation. A missing rectangle counts as 0.
void TrackGroup::setY(float y) {
    const float left = timelineView ? timelineView->x1 : 0.0f;
    const float right = timelineView ? timelineView->x2 : 0.0f;
    float e = (tracksArea ? tracksArea->y1 : 0.0f) + y;
    for (const TrackRef& track : tracks) {
        track->setRect(Rectf(left, e, right, e + track->getHeight()));
        e += track->getHeight();
    }
    updateBounds();
}

void TrackGroup::offset(const glm::vec2& delta) {
    for (const TrackRef& track : tracks) {
        const Rectf r = track->getRect();
        track->setRect(Rectf(r.x1 + delta.x, r.y1 + delta.y, r.x2 + delta.x, r.y2 + delta.y));
    }
    updateBounds();
}

void TrackGroup::updateBounds() {
    if (tracks.empty()) {
        bounds = Rectf();
    } else {
        bounds = tracks.front()->getRect();
        for (const TrackRef& track : tracks)
            bounds = utils::unionRect(bounds, track->getRect());
    }
    handle->setPosition(bounds.getUpperLeft());
}

bool TrackGroup::contains(const glm::vec2& point) const { return !tracks.empty() && bounds.contains(point); }

float TrackGroup::getHeight() const {
    float h = 0.0f;
    for (const TrackRef& track : tracks)
        h += track->getHeight();
    return h;
}

// The comparison is exact, so the easing has to land on the target itself for this to become
// false.
bool TrackGroup::isAnimating() const {
    for (const TrackRef& track : tracks)
        if (track->getHeight() != track->getTargetHeight()) return true;
    return false;
}

void TrackGroup::update() {
    handle->update();
    for (const TrackRef& track : tracks)
        track->updateHeight();
    bool elementsChanged = false;
    for (const TrackRef& track : tracks)
        elementsChanged = elementsChanged || track->hasElementsChanged();
    if (elementsChanged) {
        caches.clear();
        for (const TrackRef& track : tracks)
            track->clearElementsChanged();
    }
}

bool TrackGroup::consumeChanged() {
    Rectf lookRect;
    bool lookOnly = true;
    return consumeChanged(lookRect, lookOnly);
}

// The caller sets lookOnly to true beforehand, since it is only ever lowered here; one rectangle
// and flag can therefore collect several groups.
bool TrackGroup::consumeChanged(Rectf& lookRect, bool& lookOnly) {
    // The header is asked first so that its mark is cleared even when changed is already set;
    // swapped, the short circuit would leave it for another redraw.
    bool r = handle->newRender() || changed;
    if (r) lookOnly = false;
    for (const TrackRef& track : tracks) {
        bool look = false;
        // There is no early exit from this loop: every lane has to be asked, or its marks would
        // survive into the next frame.
        if (!track->consumeChanged(look)) continue;
        r = true;
        if (!look) {
            lookOnly = false;
        } else {
            const Rectf& lane = track->getRect();
            lookRect = lookRect.getWidth() > 0.0f || lookRect.getHeight() > 0.0f
                           ? Rectf(std::min(lookRect.x1, lane.x1), std::min(lookRect.y1, lane.y1),
                                   std::max(lookRect.x2, lane.x2), std::max(lookRect.y2, lane.y2))
                           : lane;
        }
    }
    if (r) changed = false;
    return r;
}

bool TrackGroup::commitChanges() {
    const bool nameChanged = name != committedName;
    committedName = name;
    bool lanesChanged = false;
    for (const TrackRef& track : tracks)
        lanesChanged = track->commitChanges() || lanesChanged;
    const bool configChanged = config != committedConfig;
    committedConfig = config;
    const bool wasSelected = committedSelected;
    committedSelected = selected;
    if (nameChanged || lanesChanged) caches.clear();
    // The lanes' marks are answered by this clear: left set, the next frame update would drop
    // a cache generated in between.
    if (lanesChanged)
        for (const TrackRef& track : tracks)
            track->clearElementsChanged();
    if (lanesChanged || configChanged) mergedTrack.reset();
    // Runs after the caches and the merged lane are dropped, so a hook that asks for the merged
    // lane gets one made from the new elements.
    if (lanesChanged) runChangeHook();
    return nameChanged || lanesChanged || configChanged || selected != wasSelected;
}

} // namespace gm
