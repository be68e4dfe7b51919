/*
 * Keeps the timeline's track groups and the filter views over them, stacks the groups vertically,
 * answers what lies under a point, and paints the lanes. Counts, hit tests, layout and drawing
 * read through shownGroups(), which yields the active view's groups or else the full list. After
 * the shown groups or their heights change, relayout() must run before positions can be relied on,
 * and updateFocusGroup() when the set or order of headers changes. The changed flag asks for a
 * redraw, while edited is raised together with a historyChanged event. draw() splits the visible
 * lanes between direct drawing and drawLaneRows(), which reuses a small texture until its key
 * differs.
 */
#include "model/TrackList.h"

#include <algorithm>
#include <cstring>

#include "core/Actions.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/FocusGroup.h"
#include "core/Globals.h"
#include "core/Palette.h"
#include "core/TimeUtils.h"
#include "model/LaneRevision.h"
#include "model/PreviewCache.h"
#include "core/DrawStack.h"
#include "platform/Gl.h"
#include "platform/GlFbo.h"
#include "platform/GlScoped.h"

namespace gm {

namespace {

// The device type reported when no shown group is active.
constexpr DeviceTypeId fallbackDeviceType = 136;

// Edges count as inside, so a point on an edge shared by two rectangles is in both; the hit tests
// then return the first in display order.
bool rectContains(const Rectf& r, const glm::vec2& p) { return r.x1 <= p.x && p.x <= r.x2 && r.y1 <= p.y && p.y <= r.y2; }

// Touching is enough: a lane ending at y = 100 still meets a view that starts at y = 100.
bool rectsIntersect(const Rectf& a, const Rectf& b) {
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

// The lanes are opaque and drawn next: the background goes only where no lane spans the whole
// width of the view, so that the software renderer fills each of those pixels once.
template <typename ForEachLane>
void drawBackgroundBesideLanes(const Rectf& view, ForEachLane&& forEachLane) {
    // Keeps its capacity between frames, so a steady number of lanes needs no allocation here;
    // hence the clear before use.
    thread_local std::vector<std::pair<float, float>> covered;
    covered.clear();
    forEachLane([&](Track& track, size_t) {
        const Rectf& r = track.getRect();
        // A lane that leaves part of the view's width free is not recorded, so the background is
        // painted beneath it as well. The vertical test is strict, unlike rectsIntersect(),
        // because a lane that merely touches the view covers none of it.
        if (r.x1 <= view.x1 && r.x2 >= view.x2 && r.y1 < view.y2 && r.y2 > view.y1) covered.emplace_back(r.y1, r.y2);
    });
    // The sweep below goes down once and needs the spans ordered by their top edge.
    std::sort(covered.begin(), covered.end());
    const ColorA background(colTimelineBackground, 1.0f);
    float y = view.y1;
    // For a view from 0 to 100 and lanes at 10..25 and 26..41 this fills 0..10 and 25..26, and the
    // last call after the loop fills 41..100.
    for (const auto& [top, bottom] : covered) {
        if (top > y) Draw::rect(Rectf(view.x1, y, view.x2, std::min(top, view.y2)), background);
        // The maximum keeps y from moving back up when a span lies within an earlier one, which
        // would fill covered pixels again.
        y = std::max(y, bottom);
        if (y >= view.y2) return;
    }
    if (y < view.y2) Draw::rect(Rectf(view.x1, y, view.x2, view.y2), background);
}

} // namespace

TrackList::TrackList() = default;

TrackList::~TrackList() {
    // Views hold the groups too; dropping them first keeps the lanes' group links valid.
    LaneRevision::touch();
    views.clear();
    activeView = nullptr;
}

// ---- set-up and reset ----

void TrackList::setup(Rectf* tracksAreaRect, Rectf* timelineViewRect) {
    // Both rectangles are kept by pointer and read on later calls, so they must outlive the list.
    // Groups receive these pointers when they are created, so call this before adding any.
    tracksArea = tracksAreaRect;
    timelineView = timelineViewRect;
    init();
}

// Takes the present counts, marks and modes as the last known state. The list starts out needing a
// redraw but not counting as edited.
void TrackList::init() {
    lastTrackCount = getTrackCount();
    lastShownGroupCount = getGroupsSize();
    lastMarkerCount = markers.size();
    changed = true;
    edited = false;
    lastRealtimePreview = realtimePreview;
    lastStartMark = startMark;
    lastEndMark = endMark;
    lastRepeatShow = repeatShow;
    // Once per list: a second set would double every relayout and undo step after a reset.
    if (!ownListenersRegistered) {
        // reset() comes through init() again, and this flag is what keeps the listeners from being
        // added a second time.
        ownListenersRegistered = true;
        registerOwnListeners();
    }
}

void TrackList::registerOwnListeners() {
    // Positions come first, then the Tab order. The action invoked last also reaches the callback
    // registered below, which sets changed once more without harm.
    addGroupsChangedListener([this] {
        relayout();
        updateFocusGroup();
        changed = true;
        removeUnusedImages();
        edited = true;
        postEvent(EventCode::historyChanged);
        trackListChangedAction.invoke();
    });
    addElementsChangedListener([this] {
        edited = true;
        postEvent(EventCode::historyChanged);
    });
    // The callbacks hold a raw this and may be called after the list is gone; they then find the
    // token expired and do nothing. The token is captured weakly because a shared copy inside a
    // callback would keep it alive and defeat the test.
    std::weak_ptr<int> alive = aliveToken;
    trackListChangedAction.registerCallback([this, alive] {
        if (alive.lock()) changed = true;
    });
    replaceSelectedAction.registerCallback([this, alive](ImgThumbnail* tile) {
        if (alive.lock()) replaceSelectedElements(tile);
    });
}

// Groups and filters are emptied before init(), so that the track and group counts it records are
// those of the cleared list.
void TrackList::reset() {
    timeCursor = 0;
    startMark = 0;
    endMark = 0;
    LaneRevision::touch();
    groups.clear();
    clearFilters();
    init();
    images.clear();
    newTrackConfig = DeviceConfig();
    viewFilterAction.invoke(-1);
    changed = true;
}

// Contains no relayout(), focus update or redraw request of its own, so a caller that goes on
// showing the list has to see to these.
void TrackList::clearGroups() {
    LaneRevision::touch();
    groups.clear();
    clearFilters();
}

// ---- counts and collections ----

std::vector<TrackGroupRef>& TrackList::editShownGroups() {
    LaneRevision::touch();
    return activeView ? activeView->groups : groups;
}

// Returns a reference into the list or the active view; do not hold it across a change of view or
// an edit of the groups.
const std::vector<TrackGroupRef>& TrackList::shownGroups() const { return activeView ? activeView->groups : groups; }

uint32_t TrackList::getGroupCount(bool all) const { return uint32_t(getGroupsSize(all)); }

size_t TrackList::getGroupsSize(bool all) const { return getGroups(all).size(); }

// The revision is raised when the reference is fetched, not when it is written through. Fetch it
// anew for each round of edits; changes made later through a kept reference would go unannounced.
std::vector<TrackGroupRef>& TrackList::editGroups(bool all) {
    LaneRevision::touch();
    return all ? groups : editShownGroups();
}

std::list<TrackFilter>& TrackList::editFilters() {
    LaneRevision::touch();
    return views;
}

const std::vector<TrackGroupRef>& TrackList::getGroups(bool all) const { return all ? groups : shownGroups(); }

// An index past the end gives an empty reference. A -1 from the index lookups does too, as it
// converts to 4294967295.
TrackGroupRef TrackList::getGroup(unsigned index) const {
    const std::vector<TrackGroupRef>& shown = shownGroups();
    if (index >= shown.size()) return {};
    return shown[index];
}

// Builds a new list that shares the lanes, so the caller may change the groups while walking it.
std::vector<TrackRef> TrackList::getTracks(bool all) const {
    std::vector<TrackRef> tracks;
    for (const TrackGroupRef& group : getGroups(all))
        for (const TrackRef& track : group->getTracks())
            tracks.push_back(track);
    return tracks;
}

size_t TrackList::getTrackCount() const {
    size_t n = 0;
    for (const TrackGroupRef& group : shownGroups())
        n += size_t(group->getTrackCount());
    return n;
}

size_t TrackList::getElementCount() const {
    size_t n = 0;
    for (const TrackGroupRef& group : shownGroups())
        for (const TrackRef& track : group->getTracks())
            n += track->getElementCount();
    return n;
}

bool TrackList::isEmpty() const { return shownGroups().empty(); }

std::vector<AbstractElementRef> TrackList::getElements(bool all) const {
    std::vector<AbstractElementRef> elements;
    for (const TrackGroupRef& group : getGroups(all))
        for (const TrackRef& track : group->getTracks())
            elements.insert(elements.end(), track->getElements().begin(), track->getElements().end());
    return elements;
}

// Empty until setup() has supplied a view. Lanes that merely touch the view's edge are included.
std::vector<TrackRef> TrackList::getVisibleTracks() const {
    std::vector<TrackRef> visible;
    if (!timelineView) return visible;
    for (const TrackGroupRef& group : shownGroups())
        for (const TrackRef& track : group->getTracks())
            if (rectsIntersect(track->getRect(), *timelineView)) visible.push_back(track);
    return visible;
}

// The pointers do not own the elements, so use them before any edit that could remove one.
std::vector<AbstractElement*> TrackList::getVisibleElements() const {
    std::vector<AbstractElement*> visible;
    for (const TrackRef& track : getVisibleTracks()) {
        std::vector<AbstractElement*> elements = track->getVisibleElements();
        visible.insert(visible.end(), elements.begin(), elements.end());
    }
    return visible;
}

DeviceConfig TrackList::getActiveDeviceConfig() const {
    if (const TrackGroupRef group = getActiveGroup()) return group->getDeviceConfig();
    return DeviceConfig(fallbackDeviceType);
}

// Numbers the lanes straight through the shown groups: after a group of two lanes, the next
// group's first lane is 2. getTrackIndexAtY() and draw() count the same way. A lane hidden by the
// active view gives -1.
int TrackList::shownTrackIndex(const Track* track) const {
    int index = 0;
    for (const TrackGroupRef& group : shownGroups())
        for (const TrackRef& t : group->getTracks()) {
            if (t.get() == track) return index;
            ++index;
        }
    return -1;
}

// Searches the full list even while a view is active, so a group that the view hides is still
// found.
bool TrackList::isInGroups(const TrackGroupRef& group) const {
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// ---- hit tests ----

int TrackList::getGroupIndexAt(const glm::vec2& point) const {
    // Tests the lanes rather than the group's own bounds, which getGroupAt() uses, so the two may
    // differ for a point beside the lanes. The index refers to the shown groups.
    const std::vector<TrackGroupRef>& shown = shownGroups();
    for (size_t i = 0; i < shown.size(); ++i)
        for (const TrackRef& track : shown[i]->getTracks())
            if (track->contains(point)) return int(i);
    return -1;
}

TrackGroupRef TrackList::getGroupAt(const glm::vec2& point) const {
    for (const TrackGroupRef& group : shownGroups())
        if (group->contains(point)) return group;
    return {};
}

int TrackList::getHandleIndexAt(const glm::vec2& point) const {
    const std::vector<TrackGroupRef>& shown = shownGroups();
    for (size_t i = 0; i < shown.size(); ++i) {
        const TrackHandle& handle = *shown[i]->getHandle();
        // A header whose name is being edited is passed over, so getGroupAtHandle() and
        // isOverHandle() do not report it either.
        if (!handle.isEditing() && rectContains(handle.getRect(), point)) return int(i);
    }
    return -1;
}

TrackGroupRef TrackList::getGroupAtHandle(const glm::vec2& point) const {
    const int index = getHandleIndexAt(point);
    return index < 0 ? TrackGroupRef() : shownGroups()[size_t(index)];
}

bool TrackList::isOverHandle(const glm::vec2& point) const {
    // Headers scrolled out of the view keep their rectangles, so the point must also lie inside
    // the view.
    return timelineView && rectContains(*timelineView, point) && getHandleIndexAt(point) >= 0;
}

bool TrackList::isInsideTracks(const glm::vec2& point) const {
    for (const TrackGroupRef& group : shownGroups())
        for (const TrackRef& track : group->getTracks())
            if (track->contains(point)) return true;
    return false;
}

// Ignores x, so a point to the left or right of a lane still finds it. A point in the gap between
// two groups gives -1.
int TrackList::getTrackIndexAtY(const glm::vec2& point) const {
    int index = 0;
    for (const TrackGroupRef& group : shownGroups())
        for (const TrackRef& track : group->getTracks()) {
            if (track->getRect().y1 <= point.y && point.y <= track->getRect().y2) return index;
            ++index;
        }
    return -1;
}

TrackRef TrackList::getTrackAt(const glm::vec2& point) const {
    for (const TrackGroupRef& group : shownGroups())
        for (const TrackRef& track : group->getTracks())
            if (track->contains(point)) return track;
    return {};
}

bool TrackList::hasElementAt(const glm::vec2& point) const {
    for (const TrackGroupRef& group : shownGroups())
        for (const TrackRef& track : group->getTracks())
            if (track->hasElementAt(point)) return true;
    return false;
}

AbstractElementRef TrackList::getElementAt(const glm::vec2& point) const {
    for (const TrackGroupRef& group : shownGroups())
        for (const TrackRef& track : group->getTracks()) {
            const int index = track->getElementIndexAt(point);
            if (index >= 0) return track->getElement(index);
        }
    return {};
}

// Without a tracks area the point comes back unchanged.
glm::vec2 TrackList::toLocal(const glm::vec2& point) const {
    if (!tracksArea) return point;
    return point - tracksArea->getUpperLeft();
}

// Measures from the left edge of the tracks area, the same origin that draw() adds when it places
// the start and end marks.
int TrackList::timeAt(const glm::vec2& point) const { return utils::pixelsToMs(toLocal(point).x); }

// ---- creation ----

TrackGroupRef TrackList::addGroup() {
    // Adds to the full list only: an active view does not take the group in, and nothing is laid
    // out until the caller does so.
    TrackGroupRef group = TrackGroup::create(tracksArea, timelineView);
    LaneRevision::touch();
    groups.push_back(group);
    return group;
}

TrackGroupRef TrackList::addGroup(const DeviceConfig& config, const std::string& name) {
    TrackGroupRef group = addGroup();
    // The configuration and name are set before the layout and before trackAddedAction, so its
    // listeners find the finished group.
    group->setDeviceConfig(config);
    group->setName(name);
    relayout();
    layout();
    trackAddedAction.invoke();
    return group;
}

TrackGroupRef TrackList::addGroup(const DeviceConfig& config) {
    TrackGroupRef group = TrackGroup::create(tracksArea, timelineView);
    LaneRevision::touch();
    groups.push_back(group);
    group->setDeviceConfig(config);
    // With no view active, the third group is named after its family followed by 3. The number is
    // a count and not an identifier, so after a removal a name may occur twice.
    const std::string family = config.getFamilyName();
    // With no view active the new group already counts; a view takes it in only below.
    if (!family.empty()) group->setName(family + " " + std::to_string(getGroupsSize()));
    newTrackConfig = config;
    // Clears the selection in the shown groups before the new one is activated.
    for (const TrackGroupRef& shown : shownGroups())
        shown->deselectAll();
    group->activate();
    // relayout() and updateFocusGroup() below walk the shown groups, so the view must have the new
    // group before they run.
    if (activeView) {
        LaneRevision::touch();
        activeView->groups.push_back(group);
        cleanFilters();
    }
    edited = true;
    postEvent(EventCode::historyChanged);
    relayout();
    updateFocusGroup();
    layout();
    trackListChangedAction.invoke();
    showOptionsAction.invoke(ElementType(1000));
    trackAddedAction.invoke();
    return group;
}

TrackRef TrackList::addTrack(bool newGroup) {
    // getHeight() is read before the lane joins a group, so it is the height of the existing
    // content.
    auto track = std::make_shared<Track>(tracksArea, timelineView, getHeight());
    if (newGroup || groups.empty()) {
        // The group is named before it is added, so numbering starts at zero: in an empty list the
        // first one is "Track 0".
        TrackGroupRef group = TrackGroup::create(tracksArea, timelineView, track);
        group->setName("Track " + std::to_string(getGroupsSize()));
        LaneRevision::touch();
        groups.push_back(group);
    } else {
        // The lane goes to the last group of the full list, which an active view need not show.
        groups.back()->addTrack(track);
    }
    // The group arranges its own lanes first, since relayout() then stacks whole groups by their
    // heights.
    groups.back()->layoutTracks(false);
    relayout();
    updateFocusGroup();
    return track;
}

// ---- layout and drawing ----

float TrackList::getHeight() const {
    // Each group brings a 1 px gap and the last gap is taken off again: heights 30 and 45 give 31
    // + 46 - 1 = 76. An empty list would give -1, which the maximum turns into 0.
    float h = 0.0f;
    for (const TrackGroupRef& group : shownGroups())
        h += group->getHeight() + 1.0f;
    return std::max(0.0f, h - 1.0f);
}

void TrackList::updateHeight() {
    // Only the bottom edge moves; the top stays wherever scrolling or the owner put it.
    if (tracksArea) tracksArea->y2 = tracksArea->y1 + getHeight();
}

// Stacks from zero, then pushes a stack shorter than the view down to its bottom. Heights 30 and
// 45 start at 0 and 31; in a view 100 high they move by 100 - 76 = 24 to 24 and 55, and the stack
// ends at 100.
void TrackList::layout() {
    float y = 0.0f;
    for (const TrackGroupRef& group : shownGroups()) {
        group->setY(y);
        y += group->getHeight() + 1.0f;
    }
    const float h = getHeight();
    const float viewHeight = timelineView ? timelineView->getHeight() : 0.0f;
    if (h < viewHeight)
        for (const TrackGroupRef& group : shownGroups())
            group->offset(glm::vec2(0.0f, viewHeight - h));
    changed = true;
}

// layout() alone leaves the height of the tracks area as it was, so use this after a change of
// group heights or of the shown groups.
void TrackList::relayout() {
    updateHeight();
    layout();
}

bool TrackList::isAnimating() const {
    for (const TrackGroupRef& group : shownGroups())
        if (group->isAnimating()) return true;
    return false;
}

// Starts a new group each time, because joining appends: headers added to the old one would come
// last whatever their place, and removed headers would linger. Call it after the shown groups or
// their order change.
void TrackList::updateFocusGroup() {
    // The headers share one group in display order; the header widget takes part in it.
    FocusGroupRef focus = FocusGroup::create();
    for (const TrackGroupRef& group : shownGroups())
        group->getHandle()->setFocusGroup(focus);
}

void TrackList::draw() {
    if (!timelineView || !tracksArea) return;
    // Runs every frame: walks the groups in place rather than copying the lanes into lists.
    auto forEachLane = [this](auto&& f) {
        // Lanes outside the view are counted too, so a lane keeps its colour while scrolling and
        // its index always matches its entry in isRow.
        size_t index = 0;
        for (const TrackGroupRef& group : shownGroups())
            for (const TrackRef& track : group->getTracks())
                f(*track, index++);
    };
    auto forEachVisibleLane = [this, &forEachLane](auto&& f) {
        forEachLane([this, &f](Track& track, size_t) {
            if (rectsIntersect(track.getRect(), *timelineView)) f(track);
        });
    };
    // drawLaneRows() makes the same choice for its rows; change both together, or a lane would
    // change colour when it switches between the two ways of drawing.
    auto laneColour = [](size_t index) { return index % 2 == 0 ? colLaneEven : colLaneOdd; };
    drawBackgroundBesideLanes(*timelineView, forEachLane);
    // A lane full of elements that each paint whole columns is drawn once as a row of pixels
    // (lane colour and elements) and stretched over the lane as one quad: the software renderer
    // then fills each of its pixels once, not under and again inside thin element quads.
    thread_local std::vector<LaneRow> rowLanes;
    thread_local std::vector<char> isRow;
    rowLanes.clear();
    isRow.clear();
    const bool rowsPossible = platform::glContextToken() != 0;
    forEachLane([&](Track& track, size_t i) {
        bool uniform = false;
        uint64_t fingerprint = 0;
        // The order of the conditions matters: lanes out of view are not counted, and uniform is
        // read after the call that sets it. Placed earlier it would still be false and no lane
        // would become a row.
        const bool row = rowsPossible && rectsIntersect(track.getRect(), *timelineView) &&
                         track.countVisibleUniform(uniform, fingerprint) >= minRowElements && uniform;
        isRow.push_back(row ? 1 : 0);
        if (row)
            rowLanes.push_back({&track, i, fingerprint});
        else
            Draw::rect(track.getRect(), ColorA(laneColour(i), 1.0f));
    });
    Draw::flush();

    // The elements make their previews within one frame's budget; those left over draw a
    // placeholder now and are made in the next frames, which the change flag asks for.
    PreviewCache& previews = PreviewCache::get();
    // Rows and directly drawn lanes lie between the same beginFrame() and endFrame(), so they
    // share one budget.
    previews.beginFrame();
    if (!rowLanes.empty()) drawLaneRows(rowLanes);
    forEachLane([&](Track& track, size_t i) {
        if (!isRow[i] && rectsIntersect(track.getRect(), *timelineView)) track.drawElements();
    });
    previews.endFrame();
    if (previews.takeDeferred()) changed = true;
    DrawRealtime::flush();

    // Marks are times; adding the left edge of the tracks area gives their place in the window.
    // With that edge at 100, a start mark 40 px in lies at 140.
    const float xs = tracksArea->x1 + utils::msToPixels(startMark);
    const float xe = tracksArea->x1 + utils::msToPixels(endMark);
    forEachLane([&](Track& track, size_t i) {
        const Rectf& r = track.getRect();
        // The lane's own colour at 0.8 opacity fades the elements outside the marks into the lane.
        // A side whose mark is scrolled beyond the view's edge needs no quad.
        const ColorA dim(laneColour(i), 0.8f);
        if (xs > timelineView->x1) Draw::rect(Rectf(r.x1, r.y1, xs, r.y2), dim);
        if (timelineView->x2 > xe) Draw::rect(Rectf(xe, r.y1, r.x2, r.y2), dim);
    });

    // Drawn after the dimming, so selected elements outside the marks keep a clear outline.
    forEachVisibleLane([](Track& track) { track.drawSelection(); });
    Draw::flush();

    // Callbacks paint above lanes and selections, but below the group headers drawn last.
    for (const Callback& callback : drawCallbacks)
        callback();
    DrawRealtime::flush();

    for (const TrackGroupRef& group : shownGroups())
        group->getHandle()->drawHandle(group->isSelected(), group->isActive());
}

// Covers the list, its shown groups and their lanes. drawLaneRows() also relies on it to avoid
// keeping rows that are still changing.
bool TrackList::hasPendingChange() const {
    if (changed) return true;
    for (const TrackGroupRef& group : shownGroups()) {
        if (group->hasPendingChange()) return true;
        for (const TrackRef& track : group->getTracks())
            if (track->hasPendingChange()) return true;
    }
    return false;
}

// Paints each lane into one pixel row of a texture, then stretches that row over the lane's
// rectangle. Must run between the preview cache's beginFrame() and endFrame(), as it draws
// elements.
void TrackList::drawLaneRows(const std::vector<LaneRow>& lanes) {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2];
    if (width <= 0) return;
    const int count = int(lanes.size());
    // The width must match exactly, one texel per column, while spare rows do no harm. Five lanes
    // get a texture of 8 rows, and a ninth lane makes a new one of 9.
    if (!laneRows || laneRows->getWidth() != width || laneRows->getHeight() < count) {
        platform::Fbo::Format format;
        format.colorTexture(
            platform::TextureFormat().internal(GL_RGBA8).wrap(GL_CLAMP_TO_EDGE).filter(GL_NEAREST));
        laneRows = platform::Fbo::create(width, std::max(count, 8), format);
        // A new texture holds no rows yet, so an unchanged key must not pass for a match.
        rowsKey.clear();
    }
    // The frame's columns map to the row's pixels as to the target's, so every column is
    // rasterised as it would be there; the lane's height shrinks to the row's one pixel.
    const glm::vec2 size = DrawStack::getSize(), offset = DrawStack::getOffset();

    // The rows are drawn again only when something they show may differ: the lanes' elements,
    // places and sizes, the view, or the previews they sample. Drawing them costs the software
    // renderer about a fill of the window, for a frame that often changed only the selection.
    PreviewCache& previews = PreviewCache::get();
    // Compares floats by their exact bits, two to a word. Converting to an integer would make
    // 10.25 and 10.5 look alike and leave an outdated row in place.
    const auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return uint64_t(u);
    };
    thread_local std::vector<uint64_t> key;
    // Ten leading words, then five for each lane. The preview revision must stay second, because
    // key[1] is replaced after drawing.
    key.assign({contentRevision, previews.getContentRevision(), platform::glContextToken(), uint64_t(width),
                uint64_t(count), bits(size.x) << 32 | bits(size.y), bits(offset.x) << 32 | bits(offset.y),
                uint64_t(uint32_t(realtimePreview)), bits(timelineZoom) << 32 | bits(tracksArea->x1),
                uint64_t(uint32_t(visibleStartTime)) << 32 | uint32_t(visibleEndTime)});
    for (const LaneRow& lane : lanes) {
        const Rectf& r = lane.track->getRect();
        key.push_back(uint64_t(reinterpret_cast<uintptr_t>(lane.track)));
        // The index matters here only through the lane colour, so its parity is enough.
        key.push_back(uint64_t(lane.index % 2));
        key.push_back(bits(r.x1) << 32 | bits(r.y1));
        key.push_back(bits(r.x2) << 32 | bits(r.y2));
        key.push_back(lane.fingerprint);
    }
    // What is queued so far belongs to the current target and must be drawn before the row texture
    // is bound.
    Draw::flush();
    DrawRealtime::flush();
    const bool pending = hasPendingChange();
    if (pending || key != rowsKey) {
        // The scissor box is set for the window and would cut off rows in the texture.
        platform::ScopedState scissorOff(GL_SCISSOR_TEST, false);
        platform::ScopedFramebuffer bound(laneRows);
        // Opaque: the blending keeps the alpha the buffer holds, and the rows are drawn over
        // the target as they are.
        Draw::clear(Color(0.0f, 0.0f, 0.0f));
        for (int k = 0; k < count; ++k) {
            Track& track = *lanes[size_t(k)].track;
            const Rectf& r = track.getRect();
            // Row k is one pixel high, and the pushed size and offset map the lane's full height
            // onto it. A lane from 40 to 70 uses height 30 and offset 40, while the horizontal
            // mapping stays that of the window.
            platform::ScopedViewport row(0, k, width, 1);
            DrawStack::push(glm::vec2(size.x, r.getHeight()), glm::vec2(offset.x, r.y1));
            const size_t i = lanes[size_t(k)].index;
            Draw::rect(r, ColorA(i % 2 == 0 ? colLaneEven : colLaneOdd, 1.0f));
            track.drawElements();
            DrawStack::pop();
        }
        // Rows with placeholders are drawn again next time. Previews made meanwhile were made
        // for these rows, and the strips drawn in this frame kept their places.
        if (!pending && !previews.hasDeferred()) {
            // Drawing the rows may itself have raised the revision, say from 7 to 9. Keeping 7
            // would cause a needless redraw in the next frame.
            key[1] = previews.getContentRevision();
            rowsKey = key;
        } else {
            // An empty key cannot equal a built one, which has at least its ten leading words, so
            // the next frame draws the rows again.
            rowsKey.clear();
        }
    }
    const TextureRef& rows = laneRows->getColorTexture();
    const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);
    for (int k = 0; k < count; ++k) {
        const Rectf& r = lanes[size_t(k)].track->getRect();
        // Aims at the middle of the row, and the same v at top and bottom keeps neighbouring rows
        // out: row 2 of 8 gives 2.5 / 8 = 0.3125.
        const float v = (float(k) + 0.5f) / float(laneRows->getHeight());
        // A lane may reach beyond the window: from -200 to 1000 in a width of 800 with offset 0, u
        // runs from -0.25 to 1.25, and x = 400 still samples 0.5, its own column.
        const Rectf uv((r.x1 - offset.x) / size.x, v, (r.x2 - offset.x) / size.x, v);
        Draw::quad(r, white, white, rows, uv, 0.0f);
    }
    Draw::flush();
}

// Callbacks run in the order they were added. Do not add one from inside a callback, since draw()
// is then iterating over the list.
void TrackList::addDrawCallback(Callback callback) { drawCallbacks.push_back(std::move(callback)); }

} // namespace gm
