/*
 * Runs two kinds of arrow key action around the shared timeCursor: walking, which moves the cursor
 * and the selection, and editing, which changes the main element. Apart from a swap with a
 * touching neighbour, an edit calls liftMainElement first, which moves the element from its lane
 * into lifted. Further presses change lifted, sourceRow and targetRow, and draw() paints the
 * element from these because its lane no longer holds it. placeLifted ends the edit by adding
 * clones to the lanes from source to target. Lifting holds the change checks and placing releases
 * them, so the two must stay paired.
 */
#include "timeline/ElementKeyMoving.h"

#include <algorithm>
#include <utility>

#include "core/Actions.h"
#include "core/Draw.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Focusable.h"
#include "core/Globals.h"
#include "core/TimeUtils.h"
#include "platform/KeyCodes.h"

namespace gm {

namespace {

// Serves liftMainElement when no lane is selected. The search is linear and gives -1 when none of
// the lanes holds the element.
int laneIndexOf(const std::vector<TrackRef>& lanes, const AbstractElementRef& element) {
    for (size_t i = 0; i < lanes.size(); ++i)
        for (const AbstractElementRef& e : lanes[i]->getElements())
            if (e == element) return int(i);
    return -1;
}

} // namespace

ElementKeyMoving::ElementKeyMoving(std::shared_ptr<TrackList> list, SelectionOriginRef origin)
    : EditingElementsManager(std::move(list)), origin(std::move(origin)) {}

std::vector<AbstractElementRef> ElementKeyMoving::editedElements() {
    if (!lifted) return {};
    return {lifted};
}

// ---- snap times ----

std::optional<int> ElementKeyMoving::lastSnapTimeBefore(int before, int lo) const {
    std::optional<int> best;
    // Keeps the largest time offered inside [lo, before), so the order of the calls does not
    // matter. With lo 0 and before 500, the offers 200, 500 and 350 leave 350.
    auto consider = [&](int t) {
        if (t >= lo && t < before && (!best || t > *best)) best = t;
    };
    consider(startMark);
    consider(endMark);
    if (markersVisible)
        for (const Marker& marker : markers) consider(marker.time);
    // Starts and ends of a lane both rise with its index: the last of each below the bound is
    // found by bisection.
    for (const TrackRef& lane : trackList->getTracks(false)) {
        const std::vector<AbstractElementRef>& elements = lane->getElements();
        // Finds the first element that starts at or after the bound, so the one in front of it has
        // the last earlier start. For starts 0, 100, 200 and a bound of 150 this is index 2, and
        // element 1 offers 100. The lane must be sorted by start.
        auto s = std::partition_point(elements.begin(), elements.end(),
                                      [before](const AbstractElementRef& e) { return e->getStartTime() < before; });
        if (s != elements.begin()) consider((*(s - 1))->getStartTime());
        // Ends need their own search, because the element with the last earlier start may end past
        // the bound. With elements 0-80 and 100-200 and a bound of 150, the second offers its
        // start 100 and the first its end 80.
        auto e = std::partition_point(elements.begin(), elements.end(),
                                      [before](const AbstractElementRef& x) { return x->getEndTime() < before; });
        if (e != elements.begin()) consider((*(e - 1))->getEndTime());
    }
    return best;
}

// Mirror image of lastSnapTimeBefore. The predicates use <= so that an edge exactly at the given
// time is passed over: for starts 0, 100, 200 and after = 100 the search offers 200. Without that,
// a cursor resting on an edge would find the same edge again.
std::optional<int> ElementKeyMoving::firstSnapTimeAfter(int after, int hi) const {
    std::optional<int> best;
    auto consider = [&](int t) {
        if (t > after && t <= hi && (!best || t < *best)) best = t;
    };
    consider(startMark);
    consider(endMark);
    if (markersVisible)
        for (const Marker& marker : markers) consider(marker.time);
    for (const TrackRef& lane : trackList->getTracks(false)) {
        const std::vector<AbstractElementRef>& elements = lane->getElements();
        auto s = std::partition_point(elements.begin(), elements.end(),
                                      [after](const AbstractElementRef& e) { return e->getStartTime() <= after; });
        if (s != elements.end()) consider((*s)->getStartTime());
        auto e = std::partition_point(elements.begin(), elements.end(),
                                      [after](const AbstractElementRef& x) { return x->getEndTime() <= after; });
        if (e != elements.end()) consider((*e)->getEndTime());
    }
    return best;
}

// ---- keys ----

void ElementKeyMoving::keyDown(KeyEvent& e) {
    // Any focusedId other than -1 leaves the arrow keys to whatever has the focus.
    if (e.isHandled() || Focusable::focusedId != -1) return;
    const int code = e.getCode();
    const bool vertical = code == platform::Key::Up || code == platform::Key::Down;
    const bool horizontal = code == platform::Key::Left || code == platform::Key::Right;
    if (!vertical && !horizontal) return;
    const bool cmd = e.isCmdDown();
    const bool shift = e.isShiftDown();
    const bool alt = e.isAltDown();
    // Alt+Up/Down zooms the timeline; it must not also carry a lifted element to another lane.
    if (vertical && alt) return;

    switch (code) {
    case platform::Key::Left:
        if (!cmd) {
            if (alt)
                nudgeCursor(-1);
            else
                stepInTime(false, shift);
        } else if (!shift) {
            moveLeft();
        } else {
            resizeEdge(false);
        }
        break;
    case platform::Key::Right:
        if (!cmd) {
            if (alt)
                nudgeCursor(1);
            else
                stepInTime(true, shift);
        } else if (!shift) {
            moveRight();
        } else {
            resizeEdge(true);
        }
        break;
    case platform::Key::Up:
        if (!cmd)
            selectAbove(shift);
        else if (!shift)
            moveUp();
        else
            spreadUp();
        break;
    case platform::Key::Down:
        if (!cmd)
            selectBelow(shift);
        else if (!shift)
            moveDown();
        else
            spreadDown();
        break;
    default:
        break;
    }
    // Reached even when the key changed nothing, such as a plain Down on the last lane.
    postEvent(EventCode::scrollToSelection);
}

void ElementKeyMoving::keyUp(KeyEvent& e) {
    // Tests the modifier rather than the released key: letting go of an arrow with Ctrl still down
    // keeps the element lifted, so several presses form one edit.
    if (!e.isCmdDown() && lifted) placeLifted();
}

void ElementKeyMoving::mouseDown(MouseEvent&) {
    if (lifted) placeLifted();
}

void ElementKeyMoving::nudgeCursor(int direction) {
    // At least 1 ms, since a step of 0 would leave the cursor stuck.
    const int step = std::max(1, utils::pixelsToMs(1.0f));
    timeCursor = std::max(0, timeCursor + direction * step);
}

// ---- walking the cursor and the selection ----

AbstractElementRef ElementKeyMoving::selectElementAtCursor(const TrackRef& lane) {
    // The old selection goes even if nothing is found, so an empty result also means that no
    // element is selected.
    trackList->deselectAllElements();
    const std::vector<AbstractElementRef>& elements = lane->getElements();
    // The last element starting at or before the cursor is the last one that can hold it.
    auto it = std::partition_point(elements.begin(), elements.end(),
                                   [](const AbstractElementRef& e) { return e->getStartTime() <= timeCursor; });
    if (it == elements.begin()) return {};
    const AbstractElementRef found = *(it - 1);
    // The end still counts as inside: a cursor at 200 finds an element 100-200, unless another one
    // starts at 200, which the search above then returns instead.
    if (found->getEndTime() < timeCursor) return {};
    trackList->selectElement(found);
    postEvent(EventCode::previewSelection);
    return found;
}

AbstractElementRef ElementKeyMoving::cursorToPreviousTime() {
    const AbstractElementRef main = trackList->getMainElement();
    // A cursor outside the main element first jumps to its start, and the step is measured from
    // there. With a main element 1000-2000 and the cursor at 5000, the search looks for a time
    // before 1000.
    if (main && (timeCursor < main->getStartTime() || timeCursor > main->getEndTime()))
        timeCursor = main->getStartTime();
    // The latest time that may be chosen. During playback the cursor runs on, and without the
    // margin each press would fall back to the snap time it has just passed. At 3000 while playing
    // this is 2499; when stopped it is 2999.
    const int last = playing ? timeCursor - (playingMargin + 1) : timeCursor - 1;
    // One press moves by at most the visible time span, so the cursor can stop between snap times:
    // from 9000 with 4000 ms visible and the previous snap time at 2000, it lands on 5000.
    if (const std::optional<int> t = lastSnapTimeBefore(last + 1, startMark))
        timeCursor = std::max(*t, timeCursor - (visibleEndTime - visibleStartTime));
    const TrackRef lane = trackList->getMainElementTrack();
    return lane ? selectElementAtCursor(lane) : AbstractElementRef();
}

AbstractElementRef ElementKeyMoving::cursorToNextTime() {
    const AbstractElementRef main = trackList->getMainElement();
    // Walking forward starts from the end of the main element, where cursorToPreviousTime uses the
    // start.
    if (main && (timeCursor < main->getStartTime() || timeCursor > main->getEndTime()))
        timeCursor = main->getEndTime();
    // The earliest time that may be chosen: 3501 for a cursor at 3000 while playing, 3001 when
    // stopped. The search excludes its bound, hence the - 1 in the call.
    const int first = playing ? timeCursor + (playingMargin + 1) : timeCursor + 1;
    if (const std::optional<int> t = firstSnapTimeAfter(first - 1, endMark))
        timeCursor = std::min(*t, timeCursor + (visibleEndTime - visibleStartTime));
    const TrackRef lane = trackList->getMainElementTrack();
    return lane ? selectElementAtCursor(lane) : AbstractElementRef();
}

void ElementKeyMoving::updateOrigin(const AbstractElementRef& found, bool shift) {
    const int row = trackList->getSelectedTrackIndex();
    if (row == -1) return;
    // Without an element the origin shrinks to the cursor time alone.
    int start = timeCursor, end = timeCursor, middle = timeCursor;
    if (found) {
        start = found->getStartTime();
        end = found->getEndTime();
        middle = start + found->getDuration() / 2;
    }
    // Shift needs an origin to extend from; if there is none yet, the press sets one just as it
    // would without Shift.
    if (shift && origin->isValid())
        origin->selectToRange(row, start, end);
    else
        origin->set(row, middle, start, end);
}

void ElementKeyMoving::stepInTime(bool forward, bool shift) {
    const AbstractElementRef found = forward ? cursorToNextTime() : cursorToPreviousTime();
    updateOrigin(found, shift);
    trackList->setEdited(false);
    if (playing) seekAction.invoke(timeCursor);
}

void ElementKeyMoving::selectAbove(bool shift) {
    const int row = trackList->getSelectedTrackIndex();
    // With no lane selected, Up enters at the last lane and selectBelow at the first.
    selectTrackAt(row == -1 ? int(trackList->getTrackCount()) - 1 : row - 1, shift);
}

void ElementKeyMoving::selectBelow(bool shift) {
    const int row = trackList->getSelectedTrackIndex();
    selectTrackAt(row == -1 ? 0 : row + 1, shift);
}

void ElementKeyMoving::selectTrackAt(int row, bool shift) {
    const std::vector<TrackRef> lanes = trackList->getTracks(false);
    // The callers pass rows unchecked: Up on lane 0 asks for -1, and the selection and cursor stay
    // as they are.
    if (row < 0 || row >= int(lanes.size())) return;
    const AbstractElementRef main = trackList->getMainElement();
    // The end counts as outside here, unlike in the time steps. With a main element 1000-2000 and
    // the cursor at 2000, the cursor returns to 1000 before the other lane is searched.
    if (main && !(main->getStartTime() <= timeCursor && timeCursor < main->getEndTime()))
        timeCursor = main->getStartTime();
    // Must come before updateOrigin, which reads the row back from the track list.
    trackList->selectTrack(row);
    trackList->deselectAllElements();
    const AbstractElementRef found = selectElementAtCursor(lanes[size_t(row)]);
    updateOrigin(found, shift);
    trackList->setEdited(false);
}

// ---- editing the main element ----

void ElementKeyMoving::liftMainElement() {
    // Repeated calls do nothing, so each edit can begin with this one. Callers must test lifted
    // afterwards, because it stays empty when there is no main element or its lane cannot be
    // found.
    if (lifted) return;
    const AbstractElementRef main = trackList->getMainElement();
    if (!main) return;
    int row = trackList->getSelectedTrackIndex();
    if (row == -1) row = laneIndexOf(trackList->getTracks(false), main);
    if (row == -1) return;
    sourceRow = targetRow = row;
    trackList->deselectAllElements();
    // The main element has to be the whole selection at this point, since the next call deletes
    // whatever is selected. The local reference keeps the element alive after it has left the
    // lane.
    trackList->selectElement(main);
    trackList->deleteSelectedElements(true);
    lifted = main;
    active = true;
    // The key-ups while Ctrl is held must not record the show without the lifted element.
    trackList->holdChangeChecks(this, true);
}

bool ElementKeyMoving::swapWithNeighbour(bool forward) {
    // A lifted element is no longer in a lane and has no neighbour there. False tells moveLeft and
    // moveRight to use the snap times instead.
    if (lifted) return false;
    const TrackRef lane = trackList->getMainElementTrack();
    if (!lane) return false;
    const int index = Track::getMainElementIndex(lane->getElements());
    const AbstractElementRef main = lane->getElement(index);
    const AbstractElementRef other = lane->getElement(forward ? index + 1 : index - 1);
    if (!main || !other) return false;
    const bool touching =
        forward ? main->getEndTime() == other->getStartTime() : other->getEndTime() == main->getStartTime();
    if (!touching) return false;
    const int ms = main->getStartTime(), me = main->getEndTime();
    // The slots are exchanged, so the lengths go with them: main 0-100 and other 100-400 become
    // main 100-400 and other 0-100.
    main->setTimes(other->getStartTime(), other->getEndTime());
    other->setTimes(ms, me);
    std::vector<AbstractElementRef>& elements = lane->editElements();
    // The new times leave the two out of order in the vector, while the bisections in this class
    // need rising starts.
    std::stable_sort(elements.begin(), elements.end(), [](const AbstractElementRef& a, const AbstractElementRef& b) {
        return a->getStartTime() < b->getStartTime();
    });
    lane->checkNeighbors();
    lane->setChanged();
    trackList->setEdited(false);
    timeCursor = main->getStartTime();
    return true;
}

void ElementKeyMoving::moveLeft() {
    if (!swapWithNeighbour(false)) {
        liftMainElement();
        if (lifted) {
            const int s = lifted->getStartTime();
            const int e = lifted->getEndTime();
            // The nearer of the start's and the end's previous snap time; the start on a tie.
            const std::optional<int> forStart = lastSnapTimeBefore(s, startMark);
            // The search for the end stops at the element's own start, and above the start mark so
            // that the element cannot end up wholly before it. For 1000-1500 with snap times 700
            // and 1400, the start is 300 away and the end 100, so the element moves to 900-1400.
            const std::optional<int> forEnd = lastSnapTimeBefore(e, std::max(startMark + 1, s));
            const int duration = lifted->getDuration();
            if (forEnd && (!forStart || e - *forEnd < s - *forStart))
                lifted->moveTo(*forEnd - duration);
            else if (forStart)
                lifted->moveTo(*forStart);
            // A cursor that was on the end stays on the end, so a following resizeEdge still takes
            // the same edge.
            timeCursor = timeCursor == e ? lifted->getEndTime() : lifted->getStartTime();
        }
    }
    trackList->setChanged();
}

void ElementKeyMoving::moveRight() {
    if (!swapWithNeighbour(true)) {
        liftMainElement();
        if (lifted) {
            const int s = lifted->getStartTime();
            const int e = lifted->getEndTime();
            // Limited to the old end, as the search from the end covers what lies beyond. For
            // 1000-1500 with snap times 1200 and 1600, the start is 200 away and the end 100, so
            // the element moves to 1100-1600. Equal distances favour the start.
            const std::optional<int> forStart = firstSnapTimeAfter(s, e);
            const std::optional<int> forEnd = firstSnapTimeAfter(e, endMark);
            const int duration = lifted->getDuration();
            if (forEnd && (!forStart || *forEnd - e < *forStart - s))
                lifted->moveTo(*forEnd - duration);
            else if (forStart)
                lifted->moveTo(*forStart);
            timeCursor = timeCursor == e ? lifted->getEndTime() : lifted->getStartTime();
        }
    }
    trackList->setChanged();
}

void ElementKeyMoving::resizeEdge(bool forward) {
    liftMainElement();
    if (!lifted) {
        // With no main element to resize, the key acts as a plain step in time.
        stepInTime(forward, false);
        return;
    }
    const int s = lifted->getStartTime();
    const int e = lifted->getEndTime();
    // The cursor tells which edge is being moved. When it is on neither, forward takes the end and
    // backward the start, so the first press lengthens the element. A cursor already on the start
    // makes a forward press shorten it.
    if (timeCursor != s && timeCursor != e) timeCursor = forward ? e : s;
    const bool onStart = timeCursor == s;
    const int edge = onStart ? s : e;
    auto next = [&](int from) { return forward ? firstSnapTimeAfter(from, endMark) : lastSnapTimeBefore(from, startMark); };
    std::optional<int> to = next(edge);
    // Landing on the other edge would leave a zero-length element, which the lane refuses:
    // the edge passes over it to the next snap time.
    if (to && *to == (onStart ? e : s)) to = next(*to);
    if (to) {
        // Written directly: a start moved past the end gives a reversed element, which the
        // lane normalises when the element is put back.
        if (onStart)
            lifted->setTimes(*to, e);
        else
            lifted->setTimes(s, *to);
        // Keeps the cursor on the moved edge, so the next press picks the same one.
        timeCursor = *to;
    }
    trackList->setChanged();
}

void ElementKeyMoving::moveUp() {
    // Without a selected lane the key only selects one, as a plain Up would; the edit begins with
    // a later press.
    if (!lifted && trackList->getSelectedTrackIndex() == -1) {
        selectAbove(false);
        return;
    }
    liftMainElement();
    if (lifted) moveRows(-1);
}

void ElementKeyMoving::moveDown() {
    if (!lifted && trackList->getSelectedTrackIndex() == -1) {
        selectBelow(false);
        return;
    }
    liftMainElement();
    if (lifted) moveRows(1);
}

void ElementKeyMoving::spreadUp() {
    liftMainElement();
    if (!lifted) {
        selectAbove(false);
        return;
    }
    const int row = trackList->getSelectedTrackIndex();
    // Only the target moves and the source stays, which widens or narrows the range of copies. The
    // step starts from the selected lane, with targetRow standing in when none is selected.
    setTargetRow((row == -1 ? targetRow : row) - 1);
    updateRowSelection();
}

void ElementKeyMoving::spreadDown() {
    liftMainElement();
    if (!lifted) {
        selectBelow(false);
        return;
    }
    const int row = trackList->getSelectedTrackIndex();
    setTargetRow((row == -1 ? targetRow : row) + 1);
    updateRowSelection();
}

void ElementKeyMoving::moveRows(int delta) {
    const std::vector<TrackRef> lanes = trackList->getTracks(false);
    if (lanes.empty()) return;
    const int last = int(lanes.size()) - 1;
    // Taken before sourceRow changes, because the repeats below must be measured on the lane the
    // element is leaving.
    const int oldSource = std::clamp(sourceRow, 0, last);
    sourceRow = std::clamp(sourceRow + delta, 0, last);
    // Each row is limited on its own, so a spread shrinks at the border: source 0 and target 2
    // moved up by one become 0 and 1.
    targetRow = std::clamp(targetRow + delta, 0, last);
    // A lock-sized element keeps its number of repeats rather than its duration when it changes to
    // another lane's segment.
    if (lifted->isLockSizing()) {
        const double repeats = lifted->getRepeats(lanes[size_t(oldSource)]->getDeviceSegment());
        lifted->setRepeats(lanes[size_t(sourceRow)]->getDeviceSegment(), repeats);
    }
    updateRowSelection();
}

void ElementKeyMoving::setTargetRow(int row) {
    const int last = int(trackList->getTrackCount()) - 1;
    // With no lanes last is -1; the inner max keeps the upper limit from falling below 0, which
    // std::clamp does not allow.
    targetRow = std::clamp(row, 0, std::max(0, last));
}

void ElementKeyMoving::updateRowSelection() {
    const std::vector<TrackRef> lanes = trackList->getTracks(false);
    // The target may lie on either side of the source: a spread from row 4 up to row 2 covers rows
    // 2 to 4.
    const int lo = std::min(sourceRow, targetRow);
    const int hi = std::max(sourceRow, targetRow);
    for (int i = 0; i < int(lanes.size()); ++i) {
        Track& lane = *lanes[size_t(i)];
        if (i < lo || i > hi)
            lane.deselect();
        else if (i == targetRow)
            lane.select();
        else
            lane.setSelected(false);
    }
    trackList->updateActiveGroups();
    trackList->setChanged();
}

void ElementKeyMoving::placeLifted() {
    const AbstractElementRef element = std::move(lifted);
    lifted.reset();
    active = false;
    trackList->holdChangeChecks(this, false);
    if (!element) return;
    // Cleared before cloning so that no copy can inherit the flag; the copy on the target lane is
    // selected on its own below.
    element->setMain(false);
    const std::vector<TrackRef> lanes = trackList->getTracks(false);
    if (!lanes.empty()) {
        const int last = int(lanes.size()) - 1;
        // Limited again because the number of shown lanes can differ from what it was at the last
        // key press.
        const int source = std::clamp(sourceRow, 0, last);
        const int target = std::clamp(targetRow, 0, last);
        // Measured once on the source lane, so each copy gets the same number of repeats on its
        // own lane's segment.
        const double repeats = element->isLockSizing() ? element->getRepeats(lanes[size_t(source)]->getDeviceSegment()) : 0.0;
        AbstractElementRef main;
        // With source 3 and target 1, lanes 1, 2 and 3 each get a clone and the one on lane 1 is
        // selected. The lifted object itself is not inserted, so references to it do not lead to
        // the placed elements.
        for (int i = std::min(source, target); i <= std::max(source, target); ++i) {
            const TrackRef& lane = lanes[size_t(i)];
            AbstractElementRef copy = element->clone();
            if (element->isLockSizing()) copy->setRepeats(lane->getDeviceSegment(), repeats);
            lane->addElement(copy, true);
            if (i == target) main = copy;
        }
        if (main) trackList->selectElement(main);
        trackList->setEdited(false);
        trackList->selectGroupsOfSelection();
        lanes[size_t(target)]->select();
    }
    trackList->setChanged();
}

// ---- drawing ----

void ElementKeyMoving::draw() {
    if (!lifted) return;
    const std::vector<TrackRef> lanes = trackList->getTracks(false);
    if (lanes.empty()) return;
    const int last = int(lanes.size()) - 1;
    const int source = std::clamp(sourceRow, 0, last);
    const int lo = std::clamp(std::min(sourceRow, targetRow), 0, last);
    const int hi = std::clamp(std::max(sourceRow, targetRow), 0, last);
    for (int i = lo; i <= hi; ++i) {
        const Track& lane = *lanes[size_t(i)];
        // The length of a lock-sized element still fits the source lane, since the copies are
        // adapted to their own segments only when placed. The preview therefore uses the source
        // segment on every row.
        const DeviceSegment& segment =
            lifted->isLockSizing() ? lanes[size_t(source)]->getDeviceSegment() : lane.getDeviceSegment();
        lifted->draw(segment, lane.getRect(), lane.getLeft(), 1.0f);
        Draw::strokedRectInner(lifted->getRect(lane.getRect(), lane.getLeft()), ColorA(1.0f, 1.0f, 1.0f, 1.0f), 1.0f);
    }
}

} // namespace gm
