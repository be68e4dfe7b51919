/*
 * Changes element times by dragging their edges, or by a double-click that extends them to the
 * next boundary. Hovering finds an edge and stores its lane and time, mouseDown picks which edges
 * move, and the first drag lifts the affected elements out of their lanes into resizeTracks. Each
 * drag step then computes the new times from the stored ones. While lifted, the elements are
 * missing from their lanes, so both mouseUp and cancel must put them back before reset clears
 * resizeTracks. overEdge has a second role during a press: it stays true until the elements have
 * been lifted.
 */
#include "timeline/ElementResizing.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "core/Actions.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/Globals.h"
#include "core/TimeUtils.h"
#include "model/TrackHandle.h"
#include "platform/Log.h"
#include "timeline/ElementListUtils.h"

namespace gm {

namespace {
constexpr unsigned altBit = 16;
constexpr float edgeGrip = 6.0f;
// Subtracts in 64 bits, because the difference of two int times can exceed the int range.
unsigned distance(int a, int b) { return unsigned(std::abs((long long)a - (long long)b)); }
void setSpan(const AbstractElementRef& e, int s, int t) { e->setTimes(s, t); }
} // namespace

ElementResizing::ElementResizing(const std::shared_ptr<TrackList>& trackList) : EditingElementsManager(trackList) {}

// ---- hover ----

void ElementResizing::mouseMove(MouseEvent& e) {
    const Rectf* view = trackList->getTimelineView();
    if (!e.isHandled() && view && view->contains(glm::vec2(e.getPos())) && findEdgeAt(e)) {
        Cursor::setKind(cursorResizeHorizontal);
        overEdge = true;
        e.setHandled();
        return;
    }
    setOverEdge(false);
}

void ElementResizing::setOverEdge(bool value) {
    // Restores the cursor only when leaving an edge, so moves elsewhere do not overwrite a cursor
    // that was set by other code.
    if (overEdge && !value) Cursor::setKind(cursorSystem);
    overEdge = value;
}

bool ElementResizing::findEdgeAt(const MouseEvent& e) {
    const glm::vec2 pos(e.getPos());
    for (const TrackGroupRef& group : trackList->getGroups(false)) {
        const Rectf* handleRect = group->getHandle() ? &group->getHandle()->getRect() : nullptr;
        for (const TrackRef& lane : group->getTracks()) {
            Rectf grip = lane->getRect();
            // Widens the lane sideways, so an edge lying right at its left or right end can be
            // gripped from just outside. The height shrinks by 3 at both sides instead, which
            // leaves a strip between neighbouring lanes where no edge is found.
            grip.x1 -= edgeGrip;
            grip.x2 += edgeGrip;
            grip.y1 += 3.0f;
            grip.y2 -= 3.0f;
            // The group's handle wins where it overlaps the widened lane.
            if (!grip.contains(pos) || (handleRect && handleRect->contains(pos)) || lane->getElements().empty()) continue;
            if (findEdgeOnTrack(lane, pos)) return true;
        }
    }
    return false;
}

bool ElementResizing::findEdgeOnTrack(const TrackRef& lane, const glm::vec2& pos) {
    const int x = int(pos.x - lane->getLeft());
    const int minDuration = utils::pixelsToMs(20.0f);
    // Only the elements near the pointer can offer an edge.
    const int margin = utils::pixelsToMs(edgeGrip) + 1;
    // Turns the pixel offset inside the lane into a time. The margin around it covers the grip
    // width plus 1 for rounding, so the exact pixel test below does not miss an edge that
    // elementsInSpan left out.
    const int t0 = int(std::floor(float(x) / timelineZoom));
    const std::vector<AbstractElementRef>& elements = lane->getElements();
    const auto span = utils::elementsInSpan(elements, t0 - margin, t0 + margin);
    // A value far below any real time, so the first edge within reach replaces it. If it is still
    // negative after the loop, no edge was in reach.
    int candidate = -1073741824;
    for (size_t i = span.first; i < span.second; ++i) {
        const AbstractElement& element = *elements[i];
        // Elements narrower than 20 pixels at the current zoom offer no edge.
        if (element.getDuration() < minDuration) continue;
        for (int t : {element.getStartTime(), element.getEndTime()}) {
            if (std::fabs(utils::msToPixels(t) - float(x)) >= edgeGrip) continue;
            if (distance(t, timeUnderMouse) < distance(t, candidate)) candidate = t;
        }
    }
    if (candidate < 0) return false;
    hoverTrack = lane;
    // Moves the time under the pointer exactly onto the edge. mouseDown copies it to pressTime,
    // and pickEdges and isTaken compare element times with that by equality, so a time that is
    // only close would find nothing.
    timeUnderMouse = candidate;
    return true;
}

// ---- press ----

void ElementResizing::mouseDown(MouseEvent& e) {
    if (e.isHandled() || !e.isLeft() || !overEdge) return;
    pressTime = timeUnderMouse;
    resizeMode = pickEdges();
    if (resizeMode != modeNone) {
        altDown = (e.getModifiers() & altBit) != 0;
        setActive(true);
        // Key-ups during the drag must not record the show with the edited elements lifted.
        trackList->holdChangeChecks(this, true);
    }
    e.setHandled();
}

// Selected elements decide first: two of their edges at the press time make a junction, one gives
// its own mode. If none is there, the selection is replaced by an element of the hovered lane.
// With 0 to 500 and 500 to 900 and a press at 500, nothing selected gives a junction, but if only
// the second is selected, just its start moves.
int ElementResizing::pickEdges() {
    if (!hoverTrack) return modeNone;
    const int t = pressTime;
    const std::vector<AbstractElementRef>& elements = hoverTrack->getElements();
    int count = 0;
    int mode = modeNone;
    for (const AbstractElementRef& e : elements) {
        if (!e->isSelected()) continue;
        if (e->getEndTime() == t) {
            ++count;
            mode = modeEnds;
        }
        if (e->getStartTime() == t) {
            ++count;
            mode = modeStarts;
        }
    }
    if (count == 2) return modeJunction;
    if (count == 1) return mode;
    trackList->deselectAllElements();
    for (const AbstractElementRef& e : elements) {
        if (e->getEndTime() == t) {
            trackList->selectElement(e);
            ++count;
            mode = modeEnds;
        }
        if (e->getStartTime() == t) {
            // At a junction the element that ends here is already selected, so the one that starts
            // here is only counted. isTaken still takes it along, because its edge matches.
            if (count == 0) trackList->selectElement(e);
            ++count;
            mode = modeStarts;
        }
    }
    return count == 2 ? int(modeJunction) : mode;
}

// ---- drag ----

void ElementResizing::mouseDrag(MouseEvent& e) {
    if (!isActive()) return;
    dragTime = timeUnderMouse;
    // True only for the first drag after a press, since prepareResizing clears it. A press without
    // a drag therefore lifts nothing, and the release has nothing to insert.
    if (overEdge) prepareResizing();
    applyResize();
    trackList->setChanged();
    e.setHandled();
}

void ElementResizing::prepareResizing() {
    resizeTracks.clear();
    LW_LOG_I("Prepare elements for resizing.");
    collectItems();
    computeRange();
    overEdge = false;
}

// Selected elements are taken on any lane. Unselected ones are taken only on the hovered lane and
// only if the edge being moved is theirs, such as the second element of a junction.
bool ElementResizing::isTaken(const AbstractElementRef& element, bool onHoverTrack) const {
    if (element->isSelected()) return true;
    if (!onHoverTrack) return false;
    switch (resizeMode) {
    case modeEnds: return element->getEndTime() == pressTime;
    case modeStarts: return element->getStartTime() == pressTime;
    case modeJunction: return element->getEndTime() == pressTime || element->getStartTime() == pressTime;
    default: return false;
    }
}

// Splits the elements of each lane into those that stay and those that are edited, and groups the
// edited ones into runs that touch without a gap. Taken elements at 0 to 100, 100 to 250 and 300
// to 400 form the runs 0 to 250 and 300 to 400. This needs the lane's elements in time order.
void ElementResizing::collectItems() {
    for (const TrackRef& lane : trackList->getTracks(false)) {
        ResizeTrack track{lane, {}};
        const bool onHover = lane == hoverTrack;
        std::vector<AbstractElementRef>& elements = lane->editElements();
        std::vector<AbstractElementRef> kept;
        kept.reserve(elements.size());
        int lastEnd = INT_MIN;
        bool anyTaken = false;
        for (const AbstractElementRef& element : elements) {
            if (resizeMode == modeNone || !isTaken(element, onHover)) {
                kept.push_back(element);
                continue;
            }
            // Keeps the times and repeats from before the drag; applyResize, restoreRepeats and
            // cancel all start from them.
            ResizeItem item{element, element->getStartTime(), element->getEndTime(), -1.0, -1.0,
                            element->getRepeats(lane->getDeviceSegment())};
            if (anyTaken && !track.runs.empty() && element->getStartTime() == lastEnd) {
                track.runs.back().end = element->getEndTime();
                track.runs.back().items.push_back(item);
            } else {
                track.runs.push_back(ResizeRun{element->getStartTime(), element->getEndTime(), {item}});
            }
            lastEnd = element->getEndTime();
            anyTaken = true;
        }
        if (anyTaken) elements.swap(kept);
        // Lanes without edited elements are stored too, with no runs, so code that reads the runs
        // of a lane has to allow for none.
        resizeTracks.push_back(std::move(track));
    }
}

// Finds the time range that Alt scaling stretches and stores the position of the elements in it as
// fractions, 0 at its start and 1 at its end.
void ElementResizing::computeRange() {
    rangeStart = INT_MAX;
    rangeEnd = INT_MIN;
    for (const ResizeTrack& track : resizeTracks)
        for (const ResizeRun& run : track.runs)
            for (const ResizeItem& item : run.items) {
                rangeStart = std::min(rangeStart, item.startTime);
                rangeEnd = std::max(rangeEnd, item.endTime);
            }
    // The pressed edge becomes the end of the range even when other elements reach past it. With 0
    // to 1000 and 200 to 500 pressed at 500, the range is 0 to 500 and the first element's relEnd
    // is 2. A drag by 250 then gives 0 to 1500 and 300 to 750.
    if (resizeMode == modeEnds) rangeEnd = pressTime;
    if (resizeMode == modeStarts) rangeStart = pressTime;
    const double length = double(rangeEnd) - double(rangeStart);
    for (ResizeTrack& track : resizeTracks)
        for (ResizeRun& run : track.runs)
            for (ResizeItem& item : run.items) {
                item.relStart = (double(item.startTime) - rangeStart) / length;
                item.relEnd = (double(item.endTime) - rangeStart) / length;
            }
}

int ElementResizing::getDragDirection() const { return dragTime > pressTime ? modeEnds : modeStarts; }

void ElementResizing::applyResize() {
    const int delta = dragTime - pressTime;
    for (ResizeTrack& track : resizeTracks) {
        // Begins each step from the stored times. Clipping and rounding therefore do not add up
        // over a drag, and moving the pointer back brings the old times back.
        for (ResizeRun& run : track.runs)
            for (ResizeItem& item : run.items) setSpan(item.element, item.startTime, item.endTime);
        if (altDown) {
            scaleProportionally(track);
        } else {
            for (ResizeRun& run : track.runs) {
                if (resizeMode == modeEnds) resizeEnds(run, delta);
                else if (resizeMode == modeStarts) resizeStarts(run, delta);
                else if (resizeMode == modeJunction) moveJunctions(run, delta, track.lane->getDeviceSegment());
            }
        }
        separateRuns(track);
        restoreRepeats(track);
    }
}

void ElementResizing::scaleProportionally(ResizeTrack& track) {
    const int delta = dragTime - pressTime;
    // In starts mode the end of the range stays fixed and the start follows the pointer. In the
    // other modes, a junction included, the start is fixed and the end follows.
    const double newStart = resizeMode == modeStarts ? double(rangeStart) + delta : double(rangeStart);
    const double newEnd = resizeMode == modeStarts ? double(rangeEnd) : double(rangeEnd) + delta;
    const double length = newEnd - newStart;
    for (ResizeRun& run : track.runs)
        for (ResizeItem& item : run.items) {
            setSpan(item.element, int(item.relStart * length + newStart), int(item.relEnd * length + newStart));
            // When the pointer passes the fixed end of the range, length is negative and the
            // computed starts lie after the ends, hence this call.
            item.element->normalizeTimes();
        }
}

// Moves the end of a run by the drag distance. To the right only its last element grows. To the
// left the run is cut at the new end: 0 to 100 and 100 to 250 cut at 60 become 0 to 60 and an
// empty 60 to 60.
void ElementResizing::resizeEnds(ResizeRun& run, int delta) {
    const int e = run.end + delta;
    if (dragTime > pressTime) {
        const AbstractElementRef& last = run.items.back().element;
        setSpan(last, last->getStartTime(), e);
        return;
    }
    // Dragged past its own start, the run flips over. All elements collapse onto the new time and
    // the first one then fills the gap: a run from 100 to 250 with its end at 40 leaves 40 to 100.
    if (e < run.start) {
        for (ResizeItem& item : run.items) setSpan(item.element, e, e);
        setSpan(run.items.front().element, e, run.start);
        return;
    }
    for (ResizeItem& item : run.items) {
        const int s = item.startTime, t = item.endTime;
        if (e < s) setSpan(item.element, e, e);
        else if (e < t) setSpan(item.element, s, e);
    }
}

// The mirror image of resizeEnds: to the left only the first element grows, to the right the run
// is cut from its start. The run 300 to 500 and 500 to 600 cut at 550 becomes an empty 550 to 550
// and 550 to 600.
void ElementResizing::resizeStarts(ResizeRun& run, int delta) {
    const int b = run.start + delta;
    if (dragTime <= pressTime) {
        const AbstractElementRef& first = run.items.front().element;
        setSpan(first, b, first->getEndTime());
        return;
    }
    // Past its own end the run flips as well, now onto its last element: with an end at 600 and
    // the start dragged to 700, that element becomes 600 to 700.
    if (run.end < b) {
        for (ResizeItem& item : run.items) setSpan(item.element, b, b);
        setSpan(run.items.back().element, run.end, b);
        return;
    }
    for (ResizeItem& item : run.items) {
        const int s = item.startTime, t = item.endTime;
        if (t < b) setSpan(item.element, b, b);
        else if (s < b) setSpan(item.element, b, t);
    }
}

// Keeps the outer edges of a run and shifts everything between them. For 0 to 100, 100 to 250 and
// 250 to 400 with a delta of 30, the first ends at 130, the middle one moves to 130 and the last
// starts at 280. A run of one element has no junction and stays as it is.
void ElementResizing::moveJunctions(ResizeRun& run, int delta, const DeviceSegment& segment) {
    if (run.items.size() < 2) return;
    run.items.front().element->setEndTime(run.items.front().endTime + delta, segment);
    for (size_t i = 1; i + 1 < run.items.size(); ++i) run.items[i].element->moveTo(run.items[i].startTime + delta);
    run.items.back().element->setStartTime(run.items.back().startTime + delta, segment);
}

// Keeps runs of a lane from overlapping after they were moved one by one. The run on the side the
// drag came from wins: 0 to 100 and 150 to 300 with both ends moved by 80 give 0 to 180 and 150 to
// 380, and the second is then cut to 180 to 380. Elements wholly behind the limit become empty.
void ElementResizing::separateRuns(ResizeTrack& track) {
    if (dragTime > pressTime) {
        int limit = -1;
        for (ResizeRun& run : track.runs) {
            for (ResizeItem& item : run.items) {
                const AbstractElementRef& e = item.element;
                if (e->getEndTime() <= limit) setSpan(e, limit, limit);
                else if (e->getStartTime() < limit) setSpan(e, limit, e->getEndTime());
            }
            int largest = -1;
            for (ResizeItem& item : run.items) largest = std::max(largest, item.element->getEndTime());
            // Set only after the whole run is done, so elements are cut against the run before
            // them and not against others of their own run.
            limit = largest;
        }
    } else {
        // A drag to the left walks the runs backwards with the earliest start as the limit. With
        // starts moved by -80, 100 to 200 and 250 to 400 become 20 to 200 and 170 to 400, and the
        // first is then cut to 20 to 170.
        int limit = INT_MAX;
        for (auto run = track.runs.rbegin(); run != track.runs.rend(); ++run) {
            for (ResizeItem& item : run->items) {
                const AbstractElementRef& e = item.element;
                if (e->getStartTime() >= limit) setSpan(e, limit, limit);
                else if (e->getEndTime() > limit) setSpan(e, e->getStartTime(), limit);
            }
            int smallest = INT_MAX;
            for (ResizeItem& item : run->items) smallest = std::min(smallest, item.element->getStartTime());
            limit = smallest;
        }
    }
}

// Gives elements with locked sizing the repeats they had before the drag, and runs after all time
// changes of the step so that it has the last word.
void ElementResizing::restoreRepeats(ResizeTrack& track) {
    const DeviceSegment& segment = track.lane->getDeviceSegment();
    for (ResizeRun& run : track.runs)
        for (ResizeItem& item : run.items)
            if (item.element->getLockSizing()) item.element->setRepeats(segment, item.repeats);
    for (ResizeRun& run : track.runs)
        for (ResizeItem& item : run.items) item.element->normalizeTimes();
}

// ---- release ----

void ElementResizing::mouseUp(MouseEvent& e) {
    if (!isActive()) return;
    finishResizing();
    setActive(false);
    // Released only after finishResizing has put the elements back, so a check that follows sees
    // complete lanes.
    trackList->holdChangeChecks(this, false);
    e.setHandled();
}

// Time order after a drag to the left, reversed after one to the right. drawElements uses the same
// order, so during the drag the elements are painted in the sequence in which they will be
// inserted.
std::vector<AbstractElementRef> ElementResizing::getInsertOrder(const ResizeTrack& track) const {
    std::vector<AbstractElementRef> list;
    for (const ResizeRun& run : track.runs)
        for (const ResizeItem& item : run.items) list.push_back(item.element);
    if (dragTime > pressTime) std::reverse(list.begin(), list.end());
    return list;
}

void ElementResizing::finishResizing() {
    for (ResizeTrack& track : resizeTracks)
        for (ResizeRun& run : track.runs)
            for (ResizeItem& item : run.items) item.element->normalizeTimes();
    const std::vector<AbstractElementRef> edited = editedElements();
    bool hasMain = false;
    for (const AbstractElementRef& e : edited) {
        e->setSelected(true);
        hasMain = hasMain || e->isMain();
    }
    // The selection needs a main element. If none of the edited ones is it, the earliest on the
    // first lane that has any takes the role, and its options are shown.
    if (!hasMain && !edited.empty()) {
        edited.front()->setMain(true);
        showOptionsAction(edited.front()->getType());
    }
    for (ResizeTrack& track : resizeTracks) {
        if (track.runs.empty()) continue;
        track.lane->addElements(getInsertOrder(track));
        trackList->setChanged();
    }
    reset();
    trackList->removeUnusedImages();
    snapGuidesAction(std::vector<int>{});
}

void ElementResizing::reset() {
    resizeTracks.clear();
    altDown = false;
    // The pointer still rests on the edge after a release, so a new press without a move can start
    // another resize. The next mouse move checks again.
    overEdge = true;
    resizeMode = modeNone;
    pressTime = -1;
}

// ---- double-click ----

void ElementResizing::mouseDoubleClick(MouseEvent& e) {
    if (e.isHandled() || !e.isLeft() || !overEdge) return;
    pressTime = timeUnderMouse;
    resizeMode = pickEdges();
    // Returns before anything is lifted. A junction has no free side to extend into, as the
    // neighbour begins right there.
    if (resizeMode == modeNone || resizeMode == modeJunction) return;
    prepareResizing();
    fitToBoundaries();
    finishResizing();
    reset();
    e.setHandled();
}

// Collects the start and end times that occur on all lanes with edited elements: edges 0 and 500
// on one lane and 200 and 500 on another leave 500. The first flag is needed because intersecting
// with the empty starting set would give nothing.
std::set<int> ElementResizing::getCommonEdges() const {
    std::set<int> common;
    bool first = true;
    for (const ResizeTrack& track : resizeTracks) {
        if (track.runs.empty()) continue;
        std::set<int> edges;
        for (const ResizeRun& run : track.runs)
            for (const ResizeItem& item : run.items) {
                edges.insert(item.element->getStartTime());
                edges.insert(item.element->getEndTime());
            }
        if (first) {
            common = std::move(edges);
            first = false;
        } else {
            std::set<int> both;
            std::set_intersection(common.begin(), common.end(), edges.begin(), edges.end(),
                                  std::inserter(both, both.begin()));
            common = std::move(both);
        }
    }
    return common;
}

// Lists the times at which a moving edge may stop. In ends mode these are starts of elements, both
// lifted ones and those still on the lane, and in starts mode their ends; markers and the start
// and end marks count in both.
std::vector<int> ElementResizing::getFitBoundaries(const ResizeTrack& track, const std::set<int>& commonEdges) const {
    const bool ends = resizeMode == modeEnds;
    std::vector<int> list;
    std::set<int> movingCommon;
    for (const ResizeRun& run : track.runs)
        for (const ResizeItem& item : run.items) {
            const AbstractElementRef& e = item.element;
            list.push_back(ends ? e->getStartTime() : e->getEndTime());
            const int moving = ends ? e->getEndTime() : e->getStartTime();
            if (commonEdges.count(moving)) movingCommon.insert(moving);
        }
    // An edge that already sits on a boundary stays there in fitToBoundaries. Leaving out a marker
    // under an edge common to all edited lanes lets that edge go on to the next boundary.
    for (const Marker& marker : markers)
        if (!movingCommon.count(marker.time)) list.push_back(marker.time);
    for (const AbstractElementRef& e : track.lane->getElements()) list.push_back(ends ? e->getStartTime() : e->getEndTime());
    list.push_back(startMark);
    list.push_back(endMark);
    return list;
}

void ElementResizing::fitToBoundaries() {
    const std::set<int> common = getCommonEdges();
    const bool ends = resizeMode == modeEnds;
    for (ResizeTrack& track : resizeTracks) {
        if (track.runs.empty()) continue;
        std::vector<int> bounds = getFitBoundaries(track, common);
        std::sort(bounds.begin(), bounds.end());
        std::vector<ResizeItem*> items;
        for (ResizeRun& run : track.runs)
            for (ResizeItem& item : run.items) items.push_back(&item);
        // For starts, both lists are turned round, so the search below runs outwards from the
        // latest element to the left.
        if (!ends) {
            std::reverse(bounds.begin(), bounds.end());
            std::reverse(items.begin(), items.end());
        }
        const DeviceSegment& segment = track.lane->getDeviceSegment();
        // Carries on from element to element, which works because bounds and items are sorted in
        // the same direction. In ends mode with bounds 0, 600 and 1000, an element from 0 to 400
        // is extended to 600, and one that ends at 600 keeps its end.
        size_t pos = 0;
        for (ResizeItem* item : items) {
            const AbstractElementRef& e = item->element;
            if (ends) {
                while (pos < bounds.size() && bounds[pos] < e->getEndTime()) ++pos;
                // No boundary is left beyond this edge, and the elements still to come lie further
                // out, so the loop can stop.
                if (pos == bounds.size()) break;
                if (bounds[pos] > e->getEndTime()) e->setEndTime(bounds[pos], segment);
            } else {
                while (pos < bounds.size() && bounds[pos] > e->getStartTime()) ++pos;
                if (pos == bounds.size()) break;
                if (bounds[pos] < e->getStartTime()) e->setStartTime(bounds[pos], segment);
            }
        }
    }
}

// ---- keys, cancel ----

void ElementResizing::setAltDown(bool down) {
    // Applies the change at once from the stored times, so pressing or releasing Alt during a drag
    // switches between scaling and plain resizing without a mouse move. Before the first drag
    // there are no tracks and only the flag changes.
    altDown = down;
    applyResize();
}

void ElementResizing::keyDown(KeyEvent& e) {
    TrackEventManager::keyDown(e);
    if (isActive()) setAltDown((e.getModifiers() & altBit) != 0);
}

void ElementResizing::keyUp(KeyEvent& e) {
    if (isActive()) setAltDown((e.getModifiers() & altBit) != 0);
}

bool ElementResizing::cancel() {
    if (!isActive()) return false;
    // The elements return where they were, without moving the end mark past them.
    const int mark = endMark;
    for (ResizeTrack& track : resizeTracks) {
        if (track.runs.empty()) continue;
        for (ResizeRun& run : track.runs)
            for (ResizeItem& item : run.items) {
                // Uses the times stored by collectItems, whatever the drag made of them, and only
                // then returns the element to its lane.
                item.element->moveTo(item.startTime);
                item.element->setEndTime(item.endTime, track.lane->getDeviceSegment());
                track.lane->addElement(item.element, true);
            }
        trackList->setChanged();
    }
    endMark = mark;
    reset();
    setActive(false);
    trackList->holdChangeChecks(this, false);
    Cursor::setKind(cursorSystem);
    return true;
}

// ---- drawing ----

std::vector<AbstractElementRef> ElementResizing::editedElements() {
    std::vector<AbstractElementRef> list;
    for (const ResizeTrack& track : resizeTracks)
        for (const ResizeRun& run : track.runs)
            for (const ResizeItem& item : run.items) list.push_back(item.element);
    return list;
}

void ElementResizing::drawEdited() {
    if (!isActive()) return;
    drawElements();
    drawOutlines();
}

// The lifted elements are in no lane at this point, so this manager has to draw them.
void ElementResizing::drawElements() {
    for (const ResizeTrack& track : resizeTracks)
        for (const AbstractElementRef& e : getInsertOrder(track))
            e->draw(track.lane->getDeviceSegment(), track.lane->getRect(), track.lane->getLeft(), 1.0f);
    // Flushes the elements before drawOutlines adds its rectangles, so the outlines come on top of
    // them.
    DrawRealtime::flush();
    Draw::flush();
}

void ElementResizing::drawOutlines() {
    for (const ResizeTrack& track : resizeTracks)
        for (const ResizeRun& run : track.runs)
            for (const ResizeItem& item : run.items)
                Draw::strokedRectInner(item.element->getRect(track.lane->getRect(), track.lane->getLeft()),
                                       ColorA(1.0f, 1.0f, 1.0f, 1.0f), 1.0f);
}

} // namespace gm
