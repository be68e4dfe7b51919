/*
 * Lifts the selected elements off their lanes, lets them follow the pointer and adds them to the
 * lanes under it on release; the clipboard commands feed the same path. A press arms the drag, the
 * first drag event runs takeSelection and startDrag, updatePositions then sets moveTime and
 * targetLane for the groups, and drop or cancel ends it through reset. paste enters at startDrag
 * with clones from the clipboard instead of the selection. Lists of lanes hold one entry per lane
 * in lane order, since an entry's index serves as its row.
 */
#include "timeline/ElementMouseMoving.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "core/Actions.h"
#include "core/Draw.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/ExtendedMouseEvent.h"
#include "core/Globals.h"
#include "core/ScopedClip.h"
#include "core/TimeUtils.h"
#include "model/PlaceElement.h"
#include "platform/App.h"
#include "platform/KeyEvent.h"
#include "timeline/ElementListUtils.h"

namespace gm {

namespace {

// Height of a group that is not on a lane. updateTargetLane counts rows outside the lanes in steps
// of the same 40 pixels, so the two have to change together.
constexpr float rowHeight = 40.0f;

// The lane holding a selected element whose row lies nearest to the row; the lower row on a tie.
TrackRef nearestSelectedTrack(const std::vector<TrackRef>& lanes, int row) {
    TrackRef best;
    int bestDistance = INT_MAX;
    for (int i = 0; i < int(lanes.size()); ++i) {
        if (!lanes[size_t(i)]->hasSelected()) continue;
        const int distance = std::abs(i - row);
        // The strict comparison keeps the first of two equal distances: for row 2 with selections
        // on rows 1 and 3, row 1 wins.
        if (distance < bestDistance) {
            best = lanes[size_t(i)];
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

ElementMouseMoving::ElementMouseMoving(std::shared_ptr<TrackList> list)
    : TrackEventManager(std::move(list)), clock(&platform::App::getElapsedSeconds) {
    addKeyCallback(KeyShortcut(KeyMod::cmd, 'd'), [this] { duplicate(); });
    addKeyCallback(KeyShortcut(KeyMod::cmd, 'c'), [this] { copy(); });
    addKeyCallback(KeyShortcut(KeyMod::cmd, 'x'), [this] { cut(); });
    addKeyCallback(KeyShortcut(KeyMod::cmd, 'v'), [this] { paste(); });

    // The callbacks below are handed to the track list and capture this. The weak pointer expires
    // together with aliveToken, so a callback that runs after this object is gone returns before
    // touching a member.
    std::weak_ptr<int> alive = aliveToken;
    // A picture the clipboard still uses must survive the removal of unused pictures.
    trackList->addUsedImagesCallback([this, alive](std::set<int> used) {
        if (alive.expired()) return used;
        const std::set<int> ids = utils::getImageIds(clipboard);
        used.insert(ids.begin(), ids.end());
        return used;
    });
    // The sources of a copy stay visible on their lanes while their copies are dragged.
    trackList->addDrawCallback([this, alive] {
        if (!alive.expired() && active && copyFlag) drawSources();
    });
    addFilterMainElement();
    addFilterStartTime();
    addFilterDuration();
}

ElementMouseMoving::~ElementMouseMoving() = default;

void ElementMouseMoving::addFilterMainElement() {
    std::weak_ptr<int> alive = aliveToken;
    trackList->addMainElementFilter([this, alive](AbstractElementRef element) {
        if (alive.expired() || !active) return element;
        // The dragged elements are in no lane during a drag, so the main element has to be looked
        // up in the groups.
        for (const ElementDragGroup& group : groups)
            for (const AbstractElementRef& dragged : group.getElements())
                if (dragged->isMain()) return dragged;
        return element;
    });
}

void ElementMouseMoving::addFilterStartTime() {
    std::weak_ptr<int> alive = aliveToken;
    trackList->addStartTimeFilter([this, alive](int start) {
        if (alive.expired() || !active) return start;
        // The selection's start moved by as much as the pointer's time: a start of 1000 grabbed at
        // 1200 and now at 1500 gives 1300.
        return moveTime + selectionStart - grabTime;
    });
}

void ElementMouseMoving::addFilterDuration() {
    std::weak_ptr<int> alive = aliveToken;
    trackList->addDurationFilter([this, alive](int duration) {
        if (alive.expired() || !active) return duration;
        return mainDuration;
    });
}

void ElementMouseMoving::setActive(bool value) {
    active = value;
    // Key-ups during a drag must not record the show with the dragged elements lifted (a
    // paste lifts nothing).
    trackList->holdChangeChecks(this, value && !sources.empty());
    // The ruler's mouse line gives way to the two guides while a drag runs.
    snapGuideColorAction.invoke(value ? hiddenColour : normalColour);
    startSnapped = endSnapped = false;
    refreshGuideTargets();
}

void ElementMouseMoving::refreshGuideTargets() {
    auto target = [this](bool snapped) {
        // The order sets the priority: no drag hides the guides, and a locked time shows its
        // colour even when an edge is snapped.
        if (!active) return hiddenColour;
        if (timeLock) return lockedColour;
        return snapped ? snappedColour : normalColour;
    };
    startGuide.setTarget(target(startSnapped));
    endGuide.setTarget(target(endSnapped));
}

void ElementMouseMoving::setSnapped(bool start, bool end) {
    startSnapped = start;
    endSnapped = end;
    refreshGuideTargets();
}

std::vector<int> ElementMouseMoving::getSnapTimes() const {
    if (!active || !copyFlag) return {};
    return {selectionStart, selectionStart + mainDuration};
}

void ElementMouseMoving::applyModifiers(unsigned modifiers) {
    const bool shift = (modifiers & platform::Mod::Shift) != 0;
    // Each flag is acted on just when it changes. The time lock decides moveTime, so the positions
    // are worked out again at once; without a running drag that call returns without effect.
    if (shift != timeLock) {
        timeLock = shift;
        updatePositions(pointer);
    }
    const bool cmd = (modifiers & platform::Mod::Cmd) != 0;
    if (cmd != copyFlag) {
        copyFlag = cmd;
        // Cmd decides whether the draw callback paints the sources, so the lanes need a redraw
        // when it changes.
        trackList->setChanged();
    }
    refreshGuideTargets();
}

// ---- events ----

void ElementMouseMoving::mouseDown(MouseEvent& e) {
    // Noted before the handled check, because the drag starts from this point and a paste from the
    // keyboard uses it too.
    pointer = utils::getEventPos(e);
    if (e.isHandled() || !e.isLeft()) return;
    const Rectf* view = trackList->getTimelineView();
    if (view && view->contains(pointer)) {
        const AbstractElementRef element = trackList->getElementAt(pointer);
        if (!element)
            armed = false;
        else if (!e.isCmdDown())
            armed = true;
        else
            // Cmd+press on an unselected element adds it to the selection; it does not drag.
            armed = element->isSelected() || !trackList->hasSelectedElements();
        applyModifiers(e.getModifiers());
    }
    // While pasted copies follow the pointer, the click that drops them is ours alone.
    if (active) e.setHandled();
}

void ElementMouseMoving::mouseDrag(MouseEvent& e) {
    if (e.isHandled()) return;
    if (armed) {
        const std::vector<TrackElements> lanes = takeSelection();
        // pointer still holds the position from before this event, normally that of the press.
        // Starting there keeps the elements under the spot that was grabbed and counts the
        // distance already moved. startDrag clears armed, so this block runs once per press.
        startDrag(pointer, lanes);
        setActive(true);
    }
    pointer = utils::getEventPos(e);
    if (active) updatePositions(pointer);
}

void ElementMouseMoving::mouseMove(MouseEvent& e) {
    pointer = utils::getEventPos(e);
    if (!e.isHandled() && active) updatePositions(pointer);
}

void ElementMouseMoving::mouseUp(MouseEvent&) {
    // The handled flag is not looked at: a running drag has to end on the release, whoever else
    // took the event. This release also drops pasted copies.
    if (active) drop();
    armed = false;
}

void ElementMouseMoving::keyDown(KeyEvent& e) {
    TrackEventManager::keyDown(e);
    if (!e.isHandled() && active) applyModifiers(e.getModifiers());
}

void ElementMouseMoving::keyUp(KeyEvent& e) {
    if (!e.isHandled() && active) applyModifiers(e.getModifiers());
}

void ElementMouseMoving::update() {
    // Groups and guide colours move towards their targets one step per update; the mouse handlers
    // set just the targets.
    for (ElementDragGroup& group : groups) group.ease();
    startGuide.step();
    endGuide.step();
    if (consumeEvent(EventCode::copyElements)) copy();
    if (consumeEvent(EventCode::cutElements)) cut();
    if (consumeEvent(EventCode::pasteElements)) paste();
}

bool ElementMouseMoving::cancel() {
    if (!active) return false;
    timeLock = true;
    // Putting the elements back must not move the end mark past elements that lay beyond it.
    const int mark = endMark;
    if (!copyFlag) {
        // With the time locked and the pointer back at the grab, every row maps onto its own
        // lane at its own time.
        updatePositions(grabPoint);
        drop();
    } else {
        // In a copy the groups hold extra elements, so they are thrown away and the sources return
        // to their lanes. A paste has no sources, and its copies simply vanish.
        putSourcesBack();
        groups.clear();
        // The drag took the groups' selection; the sources bring theirs back.
        trackList->selectGroupsOfSelection();
    }
    // Restored after the elements are back in their lanes, since adding them is what could move
    // the mark.
    endMark = mark;
    reset();
    return true;
}

// ---- the drag ----

std::vector<TrackElements> ElementMouseMoving::takeSelection() {
    sources.clear();
    std::vector<TrackElements> taken;
    for (const TrackRef& lane : trackList->getTracks(false)) {
        std::vector<AbstractElementRef> clones = lane->cloneSelectedElements();
        // Two sets of clones are made: one is dragged and may be changed by the drop, the other
        // stays as it was for putting back and for drawing the sources. Lanes without a selection
        // get an empty entry too, so that the index remains the row.
        taken.push_back({lane, utils::cloneElements(clones)});
        sources.push_back({lane, std::move(clones)});
    }
    // The originals go last, since the clones are taken from the lanes' selection.
    trackList->deleteSelectedElements(true);
    return taken;
}

void ElementMouseMoving::startDrag(const glm::vec2& point, const std::vector<TrackElements>& lanes) {
    groups.clear();
    grabTime = trackList->timeAt(point);
    selectionStart = utils::getElementsTimeRange(lanes).first;
    mainDuration = utils::getMainElementDuration(lanes);
    grabStamp = clock();
    grabPoint = point;
    // A negative index, for a point on no lane, becomes row 0, so the row offsets start from a
    // real row.
    const int firstRow = std::max(0, trackList->getTrackIndexAtY(point));
    // The span of what is grabbed. Not seeded with the end mark: elements may lie after it,
    // and the guides and the snapping must see the true span.
    int earliest = INT_MAX;
    int latest = INT_MIN;
    for (size_t i = 0; i < lanes.size(); ++i) {
        const TrackElements& entry = lanes[i];
        const Rectf& laneRect = entry.track->getRect();
        ElementDragGroup group(entry.elements, grabTime, entry.track->getDeviceSegment(), laneRect.y1, point.y,
                               laneRect.getHeight());
        if (!group.isEmpty()) {
            earliest = std::min(earliest, group.getSpanStart());
            latest = std::max(latest, group.getSpanEnd());
        }
        // The offset is the distance from the grabbed row: grabbed on row 2, lane 0 gets -2 and
        // lane 3 gets 1. Adding targetLane gives the group's row during the drag and on the drop.
        group.setRowOffset(int(i) - firstRow);
        groups.push_back(std::move(group));
    }
    // With all groups empty the two limits still hold their start values; subtracting from those
    // would overflow, so both offsets become 0.
    if (earliest > latest) earliest = latest = grabTime;
    // Relative to the grab, so the guides need just moveTime: grabbed at 1200, a span from 1000 to
    // 3000 gives -200 and 1800.
    startOffset = earliest - grabTime;
    endOffset = latest - grabTime;
    armed = false;
    trackList->setChanged();
}

void ElementMouseMoving::updateTargetLane(const glm::vec2& point) {
    const std::vector<TrackRef> lanes = trackList->getTracks(false);
    if (lanes.empty()) return;
    overLanes = true;
    const int py = int(point.y);
    const int top = int(lanes.front()->getRect().y1);
    const int bottom = int(lanes.back()->getRect().y2);
    const int n = int(lanes.size());
    // Rows go on beyond the lanes in steps of 40 pixels. With top at 100, a pointer at 90 gives 10
    // / -40 - 1 = -1 and one at 55 gives -2. With four lanes ending at 260, a pointer at 300 gives
    // 4 + 1 = 5.
    if (py < top)
        targetLane = (top - py) / -40 - 1;
    else if (py > bottom)
        targetLane = n + (py - bottom) / 40;
    // A lane that contains the point wins over the estimate. In a gap between two lanes neither
    // applies, and targetLane keeps its last value.
    for (int i = 0; i < n; ++i) {
        const Rectf& r = lanes[size_t(i)]->getRect();
        if (r.y1 <= point.y && point.y <= r.y2) {
            targetLane = i;
            return;
        }
    }
    const Rectf* view = trackList->getTimelineView();
    // More than 65 pixels above the visible timeline the groups stop lining up in rows and float
    // freely with the pointer.
    if (view && float(py) < view->y1 - 65.0f) overLanes = false;
}

void ElementMouseMoving::updatePositions(const glm::vec2& point) {
    if (!active) return;
    // Groups lose their selection while elements are dragged; once is enough, and sparing the
    // repeat keeps the lanes from redrawing on every move.
    if (trackList->hasSelectedGroup() || trackList->hasActiveGroup()) trackList->deselectAllGroups();
    // Has to run before the rows are computed below, which read targetLane and overLanes.
    updateTargetLane(point);
    const std::vector<TrackRef> lanes = trackList->getTracks(false);

    const glm::vec2 d = point - grabPoint;
    // Within the first 0.3 seconds a move of less than 10 pixels does not change the time, so a
    // short click with a shaky hand leaves the elements where they were. A move by (6, 7) gives 85
    // and stays inside the zone.
    const bool deadZone = d.x * d.x + d.y * d.y < 100.0f && clock() - grabStamp < 0.3;
    moveTime = deadZone || timeLock ? grabTime : timeUnderMouse;

    // Half of rowHeight, so that the grabbed row is centred on the pointer.
    const float y = point.y - 20.0f;
    if (lanes.empty()) {
        for (ElementDragGroup& group : groups) group.setTarget(moveTime, dragFree, y, rowHeight);
        return;
    }
    const float top = lanes.front()->getRect().y1;
    const float bottom = lanes.back()->getRect().y2;
    const int n = int(lanes.size());
    for (ElementDragGroup& group : groups) {
        const int k = group.getRowOffset();
        const float own = y + rowHeight * float(k);
        if (!overLanes) {
            group.setTarget(moveTime, dragFree, own, rowHeight);
            continue;
        }
        const int row = targetLane + k;
        if (row < 0) {
            const float stacked = rowHeight * float(row) + top - 20.0f;
            // Groups above the lanes stack upwards with a gap of 20 pixels. Once the pointer
            // itself is above them, the lower of the two positions follows it: with top at 100 and
            // the pointer at 90, row -1 has stacked at 40 and own at 70, and 70 is used.
            group.setTarget(moveTime, dragAbove, targetLane < 0 ? std::max(stacked, own) : stacked, rowHeight);
        } else if (row < n) {
            const TrackRef& lane = lanes[size_t(row)];
            group.setTarget(moveTime, dragOnLane, lane->getRect().y1, lane->getRect().getHeight());
            group.setTargetSegment(lane->getDeviceSegment());
        } else {
            const float stacked = rowHeight * float(row - n) + bottom + 20.0f;
            // The mirror image below the lanes: the smaller y is the one nearer to them, so min
            // takes the place of max.
            group.setTarget(moveTime, dragBelow, targetLane >= n ? std::min(stacked, own) : stacked, rowHeight);
        }
    }
}

void ElementMouseMoving::putSourcesBack() {
    for (const TrackElements& entry : sources) {
        if (entry.elements.empty()) continue;
        // The list is copied but the elements in it are shared, so the lanes receive the very
        // clones that takeSelection kept.
        entry.track->addElements(std::vector<AbstractElementRef>(entry.elements));
    }
}

void ElementMouseMoving::drop() {
    if (!active) return;
    if (groups.empty()) {
        reset();
        return;
    }
    const std::vector<TrackRef> lanes = trackList->getTracks(false);
    const int n = int(lanes.size());
    if (copyFlag) {
        // The sources go back and lose their selection before the copies are added, so the
        // deselection does not reach the copies.
        putSourcesBack();
        trackList->deselectAllElements();
    }
    for (ElementDragGroup& group : groups) {
        const int row = group.getRowOffset() + targetLane;
        // A row off the lanes is not placed: its elements leave the show.
        if (row >= 0 && row < n) lanes[size_t(row)]->addElements(group.apply(moveTime));
    }
    AbstractElementRef main;
    for (const ElementDragGroup& group : groups)
        for (const AbstractElementRef& element : group.getElements())
            if (element->isMain()) main = element;
    // Without a main element among the dragged ones, the first selected element on the lane
    // nearest to the drop takes the role, unless a group is active.
    if (!main && trackList->hasSelectedElements() && !trackList->hasActiveGroup()) {
        if (const TrackRef lane = nearestSelectedTrack(lanes, targetLane)) {
            const std::vector<AbstractElementRef> selected = lane->getSelectedElements();
            if (!selected.empty()) main = selected.front();
        }
    }
    if (main) trackList->selectElement(main);
    // Ends the drag before the change is announced: the filters pass values through again and the
    // hold on change checks is lifted. The main element has to be found earlier, because this
    // empties the groups.
    reset();
    trackList->notifyElementsChanged();
    trackList->selectGroupsOfSelection();
    // Runs when the elements are back in the lanes; pictures that just the clipboard needs are
    // reported by the callback from the constructor.
    trackList->removeUnusedImages();
    snapGuidesAction.invoke({});
}

void ElementMouseMoving::reset() {
    groups.clear();
    sources.clear();
    armed = false;
    copyFlag = false;
    setActive(false);
}

// ---- clipboard ----

bool ElementMouseMoving::findMainElement(const std::vector<TrackElements>& lanes, TrackRef& lane,
                                         AbstractElementRef& element) {
    for (const TrackElements& entry : lanes)
        for (const AbstractElementRef& clone : entry.elements)
            if (clone->isMain()) {
                lane = entry.track;
                element = clone;
                return true;
            }
    // No clone has the main flag: the first one found is taken and selected, so the clipboard has
    // a main element whenever it holds any element.
    for (const TrackElements& entry : lanes)
        if (!entry.elements.empty()) {
            lane = entry.track;
            element = entry.elements.front();
            trackList->selectElement(element);
            return true;
        }
    return false;
}

void ElementMouseMoving::copy() {
    std::vector<TrackElements> lanes;
    for (const TrackRef& lane : trackList->getTracks(false)) lanes.push_back({lane, lane->cloneSelectedElements()});
    TrackRef lane;
    AbstractElementRef main;
    if (!findMainElement(lanes, lane, main)) {
        // Copying with nothing selected empties the clipboard; cut and paste rely on this to stop
        // early.
        clipboard.clear();
        clipboardLane.reset();
        clipboardMain.reset();
        return;
    }
    clipboard = std::move(lanes);
    clipboardLane = std::move(lane);
    clipboardMain = std::move(main);
}

void ElementMouseMoving::cut() {
    copy();
    if (clipboard.empty()) return;
    trackList->deleteSelectedElements(false);
    // Its own undo step, also when the cut comes from the menu after the click was noted.
    trackList->setEdited(true);
}

void ElementMouseMoving::paste() {
    trackList->deselectAllElements();
    if (clipboard.empty() || !clipboardMain || !clipboardLane) return;
    const Rectf* area = trackList->getTracksArea();
    // The place where the main element was copied. If the pointer is inside, it grabs right there
    // and the copy starts on top of the original; otherwise the copy is held by its centre and
    // jumps to the pointer.
    const Rectf r = clipboardMain->getRect(clipboardLane->getRect(), area ? area->x1 : 0.0f);
    const glm::vec2 grab =
        r.contains(pointer) ? pointer : glm::vec2((r.x1 + r.x2) / 2.0f, (r.y1 + r.y2) / 2.0f);
    startDrag(grab, clipboard);
    setActive(true);
    // Switches the dead zone off, as the copies should go to the pointer at once. It has to come
    // after startDrag, which sets the stamp, and before updatePositions, which reads it.
    grabStamp = -1.0;
    updatePositions(pointer);
    // The groups own the pasted objects now; the clipboard keeps fresh copies for the next paste.
    for (TrackElements& entry : clipboard) entry.elements = utils::cloneElements(entry.elements);
    // A clone of its own, no longer one of the objects in clipboard; the next paste uses it for
    // its rectangle.
    clipboardMain = clipboardMain->clone();
    // Marks the drag as a copy, so that cancel discards the groups instead of dropping them.
    copyFlag = true;
    refreshGuideTargets();
}

void ElementMouseMoving::duplicate() {
    // Goes through the clipboard and replaces its content. With nothing selected, copy empties it
    // and paste then just clears the selection.
    copy();
    paste();
}

// ---- drawing ----

void ElementMouseMoving::draw() {
    if (!active) return;
    const Rectf* area = trackList->getTracksArea();
    const float left = area ? area->x1 : 0.0f;
    if (const Rectf* view = trackList->getTimelineView()) {
        // The overlay pass covers the whole window: held to the lanes' columns and nothing below
        // them, the copies neither cover the music row nor the scroll bar. Above the lanes they
        // still follow a pointer that left them.
        utils::ScopedClip clip(Rectf(view->x1, view->y1 - 100000.0f, view->x2, view->y2));
        for (ElementDragGroup& group : groups) group.draw(left);
    } else {
        for (ElementDragGroup& group : groups) group.draw(left);
    }
    if (!groups.empty()) drawGuides();
}

void ElementMouseMoving::drawGuides() {
    const Rectf* area = trackList->getTracksArea();
    const Rectf* view = trackList->getTimelineView();
    if (!area || !view) return;
    const float top = view->y1;
    const float bottom = view->y2 + 51.0f;
    // Time becomes x from the left edge of the tracks area. With moveTime 1500 and offsets of -200
    // and 1800, the guides stand at 1300 and 3300.
    const float xs = area->x1 + utils::msToPixels(moveTime + startOffset);
    const float xe = area->x1 + utils::msToPixels(moveTime + endOffset);
    Draw::line(glm::vec2(xs, top), glm::vec2(xs, bottom), startGuide.get(), 1.0f);
    Draw::line(glm::vec2(xe, top), glm::vec2(xe, bottom), endGuide.get(), 1.0f);
}

void ElementMouseMoving::drawSources() {
    for (const TrackElements& entry : sources) {
        const Track& lane = *entry.track;
        // Just the sources that touch the visible time span are drawn; the result is a half-open
        // range of indices.
        const auto [first, last] = utils::elementsInSpan(entry.elements, visibleStartTime, visibleEndTime);
        for (size_t i = first; i < last; ++i)
            entry.elements[i]->draw(lane.getDeviceSegment(), lane.getRect(), lane.getLeft(), 1.0f);
    }
}

} // namespace gm
