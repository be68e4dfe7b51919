#pragma once
// One prop or device of the show: a named timeline entry with its device configuration, one
// lane per segment of that configuration, a header widget and the device data generated for
// it. It keeps its lanes in step with the configuration, lays them out by the track view mode
// and drops the generated data when the show changes.
// A lane belongs to at most one group: adding a lane that another group holds takes it from
// that group, and every copy of a group copies its lanes and their elements.
// No lock of its own: main thread, or a project loading thread holding the project lock.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "core/Rect.h"
#include "model/DataCache.h"
#include "model/DeviceConfig.h"
#include "model/Track.h"
#include "model/TrackHandle.h"

namespace gm {

class TrackGroup;
using TrackGroupRef = std::shared_ptr<TrackGroup>;

class TrackGroup {
public:
    // The rectangles belong to the timeline window and must outlive the group.
    TrackGroup(Rectf* tracksArea, Rectf* timelineView);
    TrackGroup(Rectf* tracksArea, Rectf* timelineView, TrackRef firstTrack);
    ~TrackGroup();
    // The header keeps pointers into the group, so a group never moves; copies go through clone.
    TrackGroup(const TrackGroup&) = delete;
    TrackGroup& operator=(const TrackGroup&) = delete;

    static TrackGroupRef create(Rectf* tracksArea, Rectf* timelineView);
    static TrackGroupRef create(Rectf* tracksArea, Rectf* timelineView, TrackRef firstTrack);

    // Cloned lanes and elements, the same name, configuration and selection; never active.
    TrackGroupRef clone() const;

    // Lanes and configuration.
    void addTrack(TrackRef track);
    // One lane per segment: extra lanes go, missing ones are clones of the last lane.
    void setDeviceConfig(const DeviceConfig& deviceConfig);
    DeviceConfig& getDeviceConfig() { return config; }
    const DeviceConfig& getDeviceConfig() const { return config; }
    int getTrackCount() const { return int(tracks.size()); }
    const std::vector<TrackRef>& getTracks() const { return tracks; }
    TrackRef getTrack(int index) const;
    TrackRef getFirstTrack() const;
    TrackRef getSecondTrack() const;
    void clearTracks();
    // The lane to export for the segment, prepared: the only lane, or all lanes merged.
    TrackRef getExportTrack(const DeviceSegment& segment);
    // The only lane, or the cached merge of all lanes for the whole configuration.
    TrackRef getMergedTrack();

    void setName(const std::string& newName);
    const std::string& getName() const { return name; }

    // Selection.
    void setSelected(bool s);
    bool isSelected() const { return selected; }
    void activate();
    void clearActiveTrack();
    bool isActive() const { return active; }
    // The active flag alone; lanes and the selected flag are left as they are.
    void setActive(bool a);
    // Moves whenever a group of the process becomes active or stops being so.
    static uint64_t getActiveRevision();
    void selectAll();
    void deselectAll();

    // Geometry.
    void layoutTracks(bool animate);
    // Stacks the lanes from tracksArea.y1 + y down and moves the header to their top-left.
    void setY(float y);
    void offset(const glm::vec2& delta);
    const Rectf& getBounds() const { return bounds; }
    bool contains(const glm::vec2& point) const;
    float getHeight() const;
    bool isAnimating() const;

    const std::shared_ptr<TrackHandle>& getHandle() const { return handle; }
    DataCacheList& getDataCaches() { return caches; }

    // Per frame and change tracking.
    void update();
    bool consumeChanged();
    // As consumeChanged; lanes whose look alone changed add their rects to lookRect and leave
    // lookOnly true when nothing else changed.
    bool consumeChanged(Rectf& lookRect, bool& lookOnly);
    void setChanged() { changed = true; }
    bool hasPendingChange() const { return changed; }
    bool commitChanges();
    // Run by commitChanges after the lanes changed, and by the preview when it refreshes.
    void setChangeHook(std::function<void()> hook) { changeHook = std::move(hook); }
    void runChangeHook() const {
        if (changeHook) changeHook();
    }
    // The merged lane is made again on its next use.
    void dropMergedTrack() { mergedTrack.reset(); }

private:
    // Lets go of a lane that another group is taking over.
    void releaseTrack(Track* track);
    void adopt(const TrackRef& track);
    void disown(const TrackRef& track);
    void updateBounds();

    std::vector<TrackRef> tracks;
    DataCacheList caches;
    std::shared_ptr<TrackHandle> handle;
    std::string name;
    std::string committedName;
    DeviceConfig config;
    DeviceConfig committedConfig;
    Rectf* timelineView;
    Rectf* tracksArea;
    Rectf bounds;
    bool active = false;
    bool selected = false;
    bool committedSelected = false;
    bool changed = false;
    TrackRef mergedTrack;
    std::function<void()> changeHook;
};

} // namespace gm
