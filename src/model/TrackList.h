#pragma once
// The show model: the ordered track groups with their lanes and elements, the named views,
// the project's image store, and the listeners and filters through which the editing managers,
// the history and the panels follow and steer it.
//
// "Shown" groups are the active view's groups, or all groups when no view is active. Every
// query and command without an `all` argument works on the shown groups; lane indices count
// over the shown lanes, group by group, top to bottom.
//
// No lock of its own: main thread, or a project loading thread holding the project lock.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "core/Rect.h"
#include "model/AbstractElement.h"
#include "model/DeviceConfig.h"
#include "model/ImageBuffer.h"
#include "model/Track.h"
#include "model/TrackFilter.h"
#include "model/TrackGroup.h"

namespace platform {
class Fbo;
}

namespace gm {

class ImgThumbnail;
class TrackList;
using TrackListRef = std::shared_ptr<TrackList>;

class TrackList {
public:
    using Callback = std::function<void()>;
    using UsedImagesCallback = std::function<std::set<int>(std::set<int>)>;
    using MainElementFilter = std::function<AbstractElementRef(AbstractElementRef)>;
    using SelectedTrackFilter = std::function<TrackRef(TrackRef)>;
    using TimeFilter = std::function<int(int)>;
    using GroupsFunction = std::function<void(std::vector<TrackGroupRef>&)>;
    using MapFunction = std::function<std::vector<TrackGroupRef>(TrackGroupRef)>;

    // A callback of an ordered list; lists are kept sorted by ascending priority.
    template <typename F>
    struct Prioritized {
        F callback;
        int priority = 0;
    };

    TrackList();
    ~TrackList();
    // Groups, views and listeners point into the list; there is one per run.
    TrackList(const TrackList&) = delete;
    TrackList& operator=(const TrackList&) = delete;

    // ---- set-up and reset ----

    // The rectangles belong to the timeline window and must outlive the list's use of them.
    void setup(Rectf* tracksArea, Rectf* timelineView);
    // Records the change counters; the model's own listeners and action subscriptions are
    // registered on the first call only.
    void init();
    // A new, empty show.
    void reset();
    // Drops all groups and views (history restore).
    void clearGroups();
    Rectf* getTracksArea() const { return tracksArea; }
    Rectf* getTimelineView() const { return timelineView; }

    // ---- counts and collections ----

    uint32_t getGroupCount(bool all = false) const;
    size_t getGroupsSize(bool all = false) const;
    // For writing: counts as a change of the lanes shown (LaneRevision).
    std::vector<TrackGroupRef>& editGroups(bool all = false);
    const std::vector<TrackGroupRef>& getGroups(bool all = false) const;
    // The shown group at the index, or empty.
    TrackGroupRef getGroup(unsigned index) const;
    std::vector<TrackRef> getTracks(bool all = false) const;
    size_t getTrackCount() const;
    size_t getElementCount() const;
    bool isEmpty() const;
    std::vector<AbstractElementRef> getElements(bool all = false) const;
    // Shown lanes whose rectangle meets the timeline view.
    std::vector<TrackRef> getVisibleTracks() const;
    // Elements of the visible lanes that overlap the visible time window.
    std::vector<AbstractElement*> getVisibleElements() const;
    // The first active shown group's configuration, else device type 136.
    DeviceConfig getActiveDeviceConfig() const;

    ImageBuffer& getImages() { return images; }
    const DeviceConfig& getNewTrackConfig() const { return newTrackConfig; }

    // ---- hit tests (timeline pixels; rectangles contain their edges) ----

    int getGroupIndexAt(const glm::vec2& point) const;
    TrackGroupRef getGroupAt(const glm::vec2& point) const;
    // Headers whose name is being edited do not count.
    int getHandleIndexAt(const glm::vec2& point) const;
    TrackGroupRef getGroupAtHandle(const glm::vec2& point) const;
    bool isOverHandle(const glm::vec2& point) const;
    bool isInsideTracks(const glm::vec2& point) const;
    int getTrackIndexAtY(const glm::vec2& point) const;
    TrackRef getTrackAt(const glm::vec2& point) const;
    // Both use the global timeUnderMouse for the time (Track::hasElementAt).
    bool hasElementAt(const glm::vec2& point) const;
    AbstractElementRef getElementAt(const glm::vec2& point) const;
    glm::vec2 toLocal(const glm::vec2& point) const;
    int timeAt(const glm::vec2& point) const;

    // ---- creation ----

    // An empty group appended to all groups; no listener runs (project reader, history).
    TrackGroupRef addGroup();
    // A group of the configuration with the name, laid out; invokes trackAddedAction.
    TrackGroupRef addGroup(const DeviceConfig& config, const std::string& name);
    // The new-track command: named after the device family and numbered, activated, added to
    // the active view, an undo step.
    TrackGroupRef addGroup(const DeviceConfig& config);
    // One new lane, in a new group or appended to the last group.
    TrackRef addTrack(bool newGroup);

    // ---- layout and drawing ----

    float getHeight() const;
    void updateHeight();
    // Stacks the shown groups with a one-pixel gap; a stack lower than the timeline view
    // ends at its bottom edge.
    void layout();
    void relayout();
    bool isAnimating() const;
    // Tab order of the headers, in display order of the shown groups.
    void updateFocusGroup();
    void draw();
    // Lanes with fewer elements in view are drawn plainly: there the lane colour under them
    // costs less than a row's textured quad over the whole lane.
    static constexpr size_t minRowElements = 8;
    void addDrawCallback(Callback callback);

    // ---- selection ----

    std::vector<AbstractElementRef> getSelectedElements() const;
    bool hasSelectedElements() const;
    bool isAllSelected() const;
    AbstractElementRef getMainElement() const;
    TrackRef getMainElementTrack() const;
    int getMainElementIndex() const;
    int getFilteredStartTime() const;
    int getFilteredDuration() const;
    int getSelectedTrackIndex() const;
    TrackGroupRef getActiveGroup() const;
    int getActiveGroupIndex() const;
    bool hasActiveGroup() const;
    std::vector<TrackGroupRef> getSelectedGroups() const;
    bool hasSelectedGroup() const;
    bool updateCurrentElements();
    bool updateMainElementIndices();
    // For the monitors: each keeps its own mark of the last change it saw, so that a change
    // found by the first one to ask in a frame is still news to the others.
    bool updateCurrentElements(uint64_t& seen);
    bool updateMainElementIndices(uint64_t& seen);

    void selectElement(const AbstractElementRef& element);
    void pickMainElement();
    void selectAll();
    void deselectAllElements();
    void clearMainElements();
    // Lane indices over the shown lanes (clamped); times in ms, the open interval counts.
    void selectRange(int laneA, int laneB, int timeA, int timeB);
    void selectInRect(const glm::vec2& cornerA, const glm::vec2& cornerB);
    void selectElementAt(int laneIndex, int elementIndex);

    void deselectAllGroups();
    void clearActiveTracks();
    void selectGroup(int index);
    void activateGroup(const TrackGroupRef& group, bool exclusive);
    void selectGroupRange(int anchor, int index);
    void selectTrack(int index);
    void updateActiveGroups();
    void updateGroupSelection();
    void selectGroupsOfSelection();

    // ---- views ----

    // For writing: counts as a change of the lanes shown (LaneRevision).
    std::list<TrackFilter>& editFilters();
    const std::list<TrackFilter>& getFilters() const { return views; }
    TrackFilter* getFilter() const { return activeView; }
    bool hasFilter() const { return activeView != nullptr; }
    // A view of getFilters(), or null for all groups. Not an edit by itself.
    void setFilter(TrackFilter* view);
    void clearFilters();
    // Appends a copy at the end of the views and returns the stored one. Not an edit by itself.
    TrackFilter* addFilter(const TrackFilter& view);
    // Does not touch the active view: a caller removing it calls setFilter(nullptr) next.
    void removeFilter(const TrackFilter* view);
    void removeEmptyFilters();
    // Drops from every view the groups that are no longer in the list.
    void cleanFilters();
    void updateFilterIndices();
    // Runs the function on the shown group vector, then brings the list, the views' indices
    // and the listeners up to date. The function must not be empty.
    void modifyGroups(const GroupsFunction& function);
    void addGroups(const std::vector<TrackGroupRef>& newGroups);
    void removeEmptyGroups();

    // ---- registration ----

    void addGroupsChangedListener(Callback listener);
    void addElementsChangedListener(Callback listener);
    void notifyElementsChanged();
    void addUsedImagesCallback(UsedImagesCallback callback);
    void addMainElementFilter(MainElementFilter filter);
    void addSelectedTrackFilter(SelectedTrackFilter filter);
    void addStartTimeFilter(TimeFilter filter);
    void addDurationFilter(TimeFilter filter);

    // ---- editing commands ----

    // Removes the selected shown groups; a group hidden by the active view is never removed.
    void deleteSelectedGroups();
    void deleteSelectedElements(bool silent);
    // Drops the pictures no image element and no registered callback uses.
    void removeUnusedImages();
    void duplicateSelectedGroups(bool deselectOriginals);
    // Merges the selected shown groups into one group "Merged".
    void groupSelected();
    // Each selected shown group is replaced in place by the groups the function makes of it.
    void mapSelected(const MapFunction& function);
    void splitSelected();
    // One group per lane; a group with fewer than two lanes comes back unchanged.
    std::vector<TrackGroupRef> splitGroup(const TrackGroupRef& group);
    void setDeviceConfigOfSelected(const DeviceConfig& config);
    std::vector<TrackGroupRef> applyDeviceConfig(const DeviceConfig& config, const TrackGroupRef& group);
    // Splits at the play cursor: the selected elements under it when there are any, else every
    // element under it; at most one per lane.
    void splitOnCursor();
    void moveSelectedTo(int timeMs);
    void setSelectedDuration(int durationMs);
    void clearDataCaches();
    // Replaces every selected element of the shown lanes by one the tile makes, over the same
    // time; a selected image element keeps all its settings and takes only the new picture.
    // The observer of replaceSelectedAction; runs no listener (the next change check finds it).
    void replaceSelectedElements(ImgThumbnail* tile);
    // The same with the tile's element already made; an empty template changes nothing.
    void replaceSelectedElements(const AbstractElementRef& templ);
    // Developer aid: renders the main element's texture and writes it to "texture.png" in the
    // "debugKpoi" folder of the application data folder when that folder exists. Main thread.
    void debugSaveMainElementTexture();

    // ---- per frame and change tracking ----

    // Takes the model's event codes and steps the groups; once per frame.
    void update();
    void setChanged() { changed = true; }
    // Whether the track area needs a redraw; clears the request.
    bool consumeChanged();
    // As consumeChanged; when only lanes whose look changed need it (Track::setLookChanged),
    // lanesOnly is true and lanes bounds them.
    bool consumeChanged(Rectf& lanes, bool& lanesOnly);
    // true: an unsaved edit; false: an undo step that leaves the saved state alone. Posts 26.
    void setEdited(bool makesUnsaved);
    // Commits pending values and compares counters; true when an undo step is due.
    bool checkChanges();
    // While any holder holds them, checkChanges finds nothing and commits nothing, so that a
    // gesture spanning several key presses becomes one undo step when it ends. Each gesture
    // holds and releases under its own key, so one ending does not release another's hold.
    void holdChangeChecks(const void* holder, bool hold) {
        if (hold)
            changeCheckHolders.insert(holder);
        else
            changeCheckHolders.erase(holder);
    }
    bool isModified() const { return modified; }

private:
    template <typename F>
    static void addSorted(std::vector<Prioritized<F>>& list, F callback, int priority);
    void registerOwnListeners();
    void runGroupsChangedListeners();
    void runElementsChangedListeners();
    std::vector<TrackGroupRef>& editShownGroups();
    const std::vector<TrackGroupRef>& shownGroups() const;
    // Lane index over the shown lanes, or -1.
    int shownTrackIndex(const Track* track) const;
    bool isInGroups(const TrackGroupRef& group) const;

    std::list<TrackFilter> views;
    TrackFilter* activeView = nullptr;
    Rectf* tracksArea = nullptr;
    Rectf* timelineView = nullptr;
    ImageBuffer images;
    std::vector<TrackGroupRef> groups;
    std::vector<Callback> elementsChangedListeners;
    std::vector<Callback> groupsChangedListeners;
    std::vector<Callback> drawCallbacks;
    std::vector<Prioritized<UsedImagesCallback>> usedImagesCallbacks;
    std::vector<Prioritized<MainElementFilter>> mainElementFilters;
    std::vector<Prioritized<SelectedTrackFilter>> selectedTrackFilters;
    std::vector<Prioritized<TimeFilter>> startTimeFilters;
    std::vector<Prioritized<TimeFilter>> durationFilters;
    struct LaneRow {
        Track* track;
        size_t index; // among the shown lanes
        uint64_t fingerprint; // of the elements in view (Track::countVisibleUniform)
    };
    void drawLaneRows(const std::vector<LaneRow>& lanes);
    // Whether a lane, its group or the list asked for a redraw that no one has taken yet.
    bool hasPendingChange() const;
    // One row of pixels per lane drawn as a row (see draw), kept while what it was drawn from
    // stays the same: rowsKey holds that (empty: draw them again).
    std::shared_ptr<platform::Fbo> laneRows;
    std::vector<uint64_t> rowsKey;
    // Counts the changes taken by consumeChanged and checkChanges, the looks of the selection
    // aside: the lanes' elements may have changed in place.
    uint64_t contentRevision = 0;
    bool changed = false;
    bool edited = false;
    bool silentEdited = false;
    bool modified = false;
    std::set<const void*> changeCheckHolders;
    uint64_t lastTrackCount = 0;
    int lastStartMark = 0;
    int lastEndMark = 0;
    uint64_t lastMarkerCount = 0;
    uint64_t lastShownGroupCount = 0;
    uint64_t currentElementsVersion = 0;
    uint64_t mainElementsVersion = 0;
    // What the frame's selection queries were last answered from: the lane revision (0: not
    // kept), the elements' selection and end-time revisions and the play cursor. Under the same
    // key, no lane's answer can have changed since.
    struct LaneKey {
        uint64_t lanes = 0, selection = 0, endTimes = 0;
        int cursor = 0;
        bool operator==(const LaneKey& other) const {
            return lanes == other.lanes && selection == other.selection && endTimes == other.endTimes &&
                   cursor == other.cursor;
        }
    };
    LaneKey laneKey() const;
    // The shown lanes holding a selected or a main element, top to bottom: most frames of a large
    // show look at none of its lanes, or at the one being previewed.
    const std::vector<const Track*>& selectionLanes() const;
    mutable LaneKey selectionLanesKey;
    mutable std::vector<const Track*> selectionLaneList;
    LaneKey mainIndicesKey;
    LaneKey currentElementsKey;
    // The first active shown group's index (-1: none), asked by the monitors every frame, with
    // the lane and the groups' active revisions it was found under (lanes 0: not kept).
    struct ActiveGroupKept {
        uint64_t lanes = 0, active = 0;
        int index = -1;
    };
    mutable ActiveGroupKept activeGroupKept;
    bool lastRepeatShow = false;
    int lastRealtimePreview = 0;
    DeviceConfig newTrackConfig;
    bool ownListenersRegistered = false;
    // The global action lists never drop a callback; theirs check this token so that a
    // destroyed list is never called.
    std::shared_ptr<int> aliveToken = std::make_shared<int>(0);
};

} // namespace gm
