/*
 * Copies a lifted selection from lane to lane while its top or bottom edge is dragged. Hovering
 * picks the edge (zone 1 for top, 2 for bottom) and its lane. The press moves the selection into
 * sources, one entry per lane, and each rebuild clears working and fills it again with clones, so
 * no drag step builds on the one before. Release gives working to the lanes, while a cancel gives
 * back just the clones at the original place. During the drag, filters on the track list answer
 * from sources, because the lanes no longer hold the selection.
 */
#include "timeline/ElementVerticalResizing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/Actions.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/Globals.h"
#include "core/TimeUtils.h"
#include "effects/ImgElement.h"
#include "timeline/ElementListUtils.h"

namespace gm {

namespace {
constexpr unsigned shiftBit = 8;
// Height in pixels of one imaginary lane above the first or below the last real one. rebuild
// counts in these steps when the mouse is past the ends.
constexpr float laneBeyond = 40.0f;
const ColorA hiddenColor(1.0f, 1.0f, 1.0f, 0.0f);
const ColorA normalColor(1.0f, 1.0f, 1.0f, 0.3f);
const ColorA fixedColor(1.0f, 0.0f, 0.8f, 0.5f);

// Resolution divided by LED density gives a length, so spreadImage weighs lanes by extent and not
// by resolution alone: 60 at a density of 30 counts as 2.
double laneLength(const TrackRef& t) {
    const DeviceSegment& s = t->getDeviceSegment();
    return double(s.resolution) / double(s.hardware.ledDensity);
}
} // namespace

// The callbacks given to the track list capture this, so each first checks a weak copy of
// aliveToken, which expires with this object. Without that check, a call after destruction would
// go through a dangling pointer.
ElementVerticalResizing::ElementVerticalResizing(const std::shared_ptr<TrackList>& trackList)
    : TrackEventManager(trackList) {
    startLine.set(normalColor);
    endLine.set(normalColor);
    std::weak_ptr<int> alive = aliveToken;
    this->trackList->addDrawCallback([this, alive] {
        if (!alive.expired() && isActive()) drawEditedElements();
    });
    addFilterMainElement();
    addFilterStartTime();
    addFilterDuration();
}

// The selection is out of its lanes during the gesture, so its main element is looked up in
// sources. If there is none, the value passed in goes through unchanged.
void ElementVerticalResizing::addFilterMainElement() {
    std::weak_ptr<int> alive = aliveToken;
    trackList->addMainElementFilter([this, alive](AbstractElementRef element) {
        if (alive.expired() || !isActive()) return element;
        const AbstractElementRef main = utils::getMainElement(sources);
        return main ? main : element;
    });
}

// Keeps the reported start at the value begin saved before it lifted the selection, however far a
// cascade shifts the copies.
void ElementVerticalResizing::addFilterStartTime() {
    std::weak_ptr<int> alive = aliveToken;
    trackList->addStartTimeFilter([this, alive](int start) {
        return alive.expired() || !isActive() ? start : originStart;
    });
}

void ElementVerticalResizing::addFilterDuration() {
    std::weak_ptr<int> alive = aliveToken;
    trackList->addDurationFilter([this, alive](int duration) {
        return alive.expired() || !isActive() ? duration : mainDuration;
    });
}

// The flag has to change before updateLineTargets runs, which reads it to decide whether the lines
// are hidden or coloured. On activation downTime must be set already too, as it decides which line
// is the moving one.
void ElementVerticalResizing::setActive(bool value) {
    active = value;
    // Key-ups during the drag must not record the show with the selection lifted.
    trackList->holdChangeChecks(this, value);
    snapGuideColorAction(value ? hiddenColor : normalColor);
    updateLineTargets(false);
}

// ---- hover ----

void ElementVerticalResizing::mouseMove(MouseEvent& e) {
    const glm::vec2 pos(e.getPos());
    const Rectf* view = trackList->getTimelineView();
    if (!e.isHandled() && view && view->contains(pos)) {
        hoverTest(pos);
        if (zone != 0) {
            Cursor::setKind(cursorResizeVertical);
            hovering = true;
            e.setHandled();
            return;
        }
    } else {
        zone = 0;
    }
    // The system cursor comes back only if this object had set the resize cursor, so a cursor
    // chosen elsewhere is not overwritten on each move.
    if (hovering) {
        Cursor::setKind(cursorSystem);
        hovering = false;
    }
}

// Selected elements are tried first and any element second, so an edge of the selection wins over
// an unselected one close by. grabLane and hovered are meaningful only while zone is not 0, as a
// miss leaves their old values.
void ElementVerticalResizing::hoverTest(const glm::vec2& pos) {
    zone = 0;
    const std::vector<TrackRef> lanes = trackList->getTracks(false);
    for (int pass = 0; pass < 2; ++pass) {
        const float topLimit = pass == 0 ? 7.0f : 6.0f;
        AbstractElementRef found;
        int foundLane = -1;
        int foundZone = 0;
        for (size_t i = 0; i < lanes.size(); ++i) {
            const Rectf& r = lanes[i]->getRect();
            const Rectf grown(r.x1, r.y1 - 7.0f, r.x2, r.y2 + 7.0f);
            const Rectf shrunk(r.x1, r.y1 + 6.0f, r.x2, r.y2 - 6.0f);
            // The grab band reaches from 7 pixels outside a lane to 6 inside it. For a lane from
            // 100 to 140, y = 95 is within the grown 93 to 147 and not within the shrunk 106 to
            // 134, so it counts; y = 120 is in both and is skipped.
            if (!grown.contains(pos) || shrunk.contains(pos)) continue;
            // Only the elements at the time under the mouse can be under it.
            const std::vector<AbstractElementRef>& elements = lanes[i]->getElements();
            const auto span = utils::elementsInSpan(elements, timeUnderMouse, timeUnderMouse);
            for (size_t k = span.first; k < span.second; ++k) {
                const AbstractElementRef& element = elements[k];
                if ((pass == 0 && !element->isSelected()) || !element->isUnderMouse()) continue;
                // A second candidate in the same pass makes the edge ambiguous, so the search
                // gives up and nothing can be grabbed here.
                if (found) {
                    zone = 0;
                    grabLane = -1;
                    hovered.reset();
                    return;
                }
                found = element;
                foundLane = int(i);
                foundZone = std::fabs(pos.y - r.y1) < topLimit ? 1 : 2;
            }
        }
        if (found) {
            hovered = found;
            grabLane = foundLane;
            zone = foundZone;
            return;
        }
    }
}

// ---- gesture ----

void ElementVerticalResizing::begin() {
    endMarkAtBegin = endMark;
    sources.clear();
    working.clear();
    // Grabbing an unselected element makes it the whole selection, with a history snapshot of that
    // change before anything is lifted. After a reset hovered is empty, and the current selection
    // is used as it is.
    if (hovered && !hovered->isSelected()) {
        trackList->deselectAllElements();
        trackList->selectElement(hovered);
        historySnapshotAction();
    }
    // Both lists get one entry for every lane in the same order, so an index into sources or
    // working is also a lane index. copyWithOffset relies on this when it adds an offset to it.
    for (const TrackRef& lane : trackList->getTracks(false)) {
        sources.push_back({lane, lane->getSelectedElements()});
        working.push_back({lane, {}});
    }
    // Start and duration are taken before the lift, and sources keeps the elements alive once the
    // lanes have dropped them.
    originStart = utils::getElementsTimeRange(sources).first;
    mainDuration = utils::getMainElementDuration(sources);
    trackList->deleteSelectedElements(true);
}

// Finds the far side of the selected block at the pressed time: the lowest lane for a grabbed top
// edge, the highest for a bottom edge. With selected elements at that time in lanes 2, 3 and 4,
// grabbing the top of lane 2 gives 4. If no element covers the time, -1 stays and the users of the
// value fall back to grabLane.
void ElementVerticalResizing::findOppositeLane() {
    oppositeLane = -1;
    auto holds = [&](const TrackElements& entry) {
        for (const AbstractElementRef& e : entry.elements)
            if (e->getStartTime() <= downTime && downTime <= e->getEndTime()) return true;
        return false;
    };
    if (zone == 1) {
        for (int i = int(sources.size()) - 1; i >= 0; --i)
            if (holds(sources[size_t(i)])) {
                oppositeLane = i;
                return;
            }
    } else {
        for (size_t i = 0; i < sources.size(); ++i)
            if (holds(sources[i])) {
                oppositeLane = int(i);
                return;
            }
    }
}

// Rebuilds only when the state of the key changes, so key repeats cost nothing. The last mouse
// position is used again because key events bring none.
void ElementVerticalResizing::takeShift(unsigned modifiers) {
    const bool down = (modifiers & shiftBit) != 0;
    if (down == shiftDown) return;
    shiftDown = down;
    rebuild(lastPos.y);
    trackList->setChanged();
}

void ElementVerticalResizing::mouseDown(MouseEvent& e) {
    if (e.isHandled() || !e.isLeft() || !hovering) return;
    downPos = lastPos = glm::vec2(e.getPos());
    // The order counts: begin fills sources, findOppositeLane searches them at downTime, and
    // takeShift may rebuild at once, which needs both lanes. Activation comes last, when the
    // values read by the filters and lines are set.
    begin();
    downTime = timeUnderMouse;
    targetLane = grabLane;
    findOppositeLane();
    takeShift(e.getModifiers());
    setActive(true);
    hovering = false;
    e.setHandled();
}

void ElementVerticalResizing::mouseDrag(MouseEvent& e) {
    if (!isActive()) return;
    lastPos = glm::vec2(e.getPos());
    // Sideways movement must pass 20 pixels, or 50 with Shift, before the copies are staggered. It
    // is tested on each drag, so moving back under the limit ends the cascade.
    cascade = utils::msToPixels(std::abs(timeUnderMouse - downTime)) > (shiftDown ? 50.0f : 20.0f);
    rebuild(lastPos.y);
    trackList->setChanged();
}

void ElementVerticalResizing::rebuild(float y) {
    const std::vector<TrackRef> lanes = trackList->getTracks(false);
    const int count = int(lanes.size());
    if (grabLane < 0 || grabLane >= count) return;
    const int opposite = oppositeLane >= 0 && oppositeLane < count ? oppositeLane : grabLane;
    const Rectf& grab = lanes[size_t(grabLane)]->getRect();
    const Rectf& other = lanes[size_t(opposite)]->getRect();
    // The block runs from the grabbed edge to the far edge of the opposite lane. A mouse inside it
    // asks for no extra copies; past either side it extends that way, whichever edge was grabbed.
    const float a = zone == 1 ? grab.y1 : grab.y2;
    const float c = zone == 1 ? other.y2 : other.y1;
    const float lo = std::min(a, c), hi = std::max(a, c);
    if (lo <= y && y <= hi) {
        // -1 is also the index of the first imaginary lane above, so the sign of extension, and
        // not targetLane, tells whether and where the drag extends.
        targetLane = -1;
        extension = 0.0f;
    } else if (y < lo) {
        extension = y - lo;
        targetLane = -1;
        for (int i = count - 1; i >= 0; --i)
            if (lanes[size_t(i)]->getRect().y1 < y) {
                targetLane = i;
                break;
            }
        if (targetLane == -1 && count > 0) {
            const float top = lanes.front()->getRect().y1;
            // Imaginary lanes above count down from -1: with the mouse 90 pixels over the first
            // lane, int(90 / 40) is 2 and the target becomes -3.
            targetLane = -1 - int((top - y) / laneBeyond);
        }
    } else {
        extension = y - hi;
        targetLane = count;
        bool found = false;
        for (int i = 0; i < count; ++i)
            if (lanes[size_t(i)]->getRect().y2 > y) {
                targetLane = i;
                found = true;
                break;
            }
        // Below the last lane the count goes on upwards from the number of lanes. Without these
        // indexes the last lane could never be passed, and so never filled.
        if (!found && count > 0) targetLane = count + int((y - lanes.back()->getRect().y2) / laneBeyond);
    }
    for (TrackElements& entry : working) entry.elements.clear();
    // Offset 0 puts the selection itself back into view, and it goes first so that later copies
    // are placed into lanes that already hold it.
    copyWithOffset(0);
    if (extension > 0.0f) {
        const int m = std::max(grabLane, opposite);
        // A lane gets its copy once the mouse has gone past it; the lane under the mouse shows
        // just the stretched rectangle of drawEditedElements. With the block ending at lane 2 and
        // the mouse in lane 5, k runs over 1 and 2, so a source in lane 2 is copied to lanes 3 and
        // 4.
        for (int k = 1; k <= targetLane - m - 1; ++k) copyWithOffset(k);
    } else if (extension < 0.0f) {
        const int m = std::min(grabLane, opposite);
        for (int k = -1; k >= targetLane - m + 1; --k) copyWithOffset(k);
    }
    if (!cascade) {
        const std::pair<int, int> range = utils::getElementsTimeRange(sources);
        snapGuidesAction(std::vector<int>{range.first, range.second});
    }
}

// Clones every source element into the lane k places away and skips targets outside the lanes. The
// clones keep sources untouched, so this can run again for each offset and each mouse move.
void ElementVerticalResizing::copyWithOffset(int k) {
    const int count = int(working.size());
    const int opposite = oppositeLane >= 0 ? oppositeLane : grabLane;
    for (int i = 0; i < int(sources.size()); ++i) {
        const int target = i + k;
        if (target < 0 || target >= count) continue;
        const TrackElements& source = sources[size_t(i)];
        TrackElements& dest = working[size_t(target)];
        for (const AbstractElementRef& element : source.elements) {
            AbstractElementRef copy = element->clone();
            if (shiftDown)
                if (auto image = std::dynamic_pointer_cast<ImgElement>(copy)) spreadImage(*image, i, target);
            if (k != 0 && cascade) {
                // d is the distance from the nearer side of the block to the target, and d - 1 the
                // number of copies in that direction. The time distance is shared so that the last
                // copy gets all of it: with d = 4 and 300 ms the copies move by 100, 200 and 300.
                // A d of 1 would divide by zero, hence the other branch.
                const int d = std::min(std::abs(opposite - targetLane), std::abs(grabLane - targetLane));
                if (d > 1)
                    copy->moveTo(copy->getStartTime() +
                                 int(double(timeUnderMouse - downTime) / double(d - 1) * std::abs(k)));
                else
                    copy->moveTo(copy->getStartTime() + (timeUnderMouse - downTime));
            }
            // The copy is told about the new segment before it is placed, as source and
            // destination lanes can have different ones.
            copy->onDeviceSegmentChanged(source.track->getDeviceSegment(), dest.track->getDeviceSegment());
            utils::placeElement(copy, dest.elements, dest.track->getDeviceSegment(), true);
        }
    }
}

void ElementVerticalResizing::spreadImage(ImgElement& image, int sourceLane, int targetIndex) {
    const int count = int(working.size());
    const int opposite = oppositeLane >= 0 ? oppositeLane : grabLane;
    const bool below = extension >= 0.0f;
    const int e = below ? std::max(grabLane, opposite) : std::min(grabLane, opposite);
    // While the drag extends, the picture covers l lanes counted from its own lane in the drag
    // direction, the same lanes its copies fill. A source in lane 2 with the target at 5 covers 2,
    // 3 and 4.
    const int l = std::abs(e - targetLane);
    int first = below ? sourceLane : sourceLane - l + 1;
    int last = below ? sourceLane + l - 1 : sourceLane;
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    double before = 0.0, own = 0.0, after = 0.0;
    for (int j = first; j <= last; ++j) {
        const double len = laneLength(working[size_t(j)].track);
        if (j < targetIndex) before += len;
        else if (j == targetIndex) own = len;
        else after += len;
    }
    // A target lane outside the covered range has no length here; leaving now keeps its offsets
    // and avoids a division by zero.
    if (own <= 0.0) return;
    const double total = before + own + after;
    const DeviceSegment& segment = working[size_t(targetIndex)].track->getDeviceSegment();
    // Offsets are turned from shares of the whole covered length into shares of this lane, and a
    // negative one lets the picture start or end outside it. With two lanes of equal length and
    // both offsets 0, the upper lane gets top 0 and bottom -1, the lower one top -1 and bottom 0,
    // so each shows its half.
    image.setOffsetTop(segment,
                       float(std::min(1.0, (std::floor(double(image.getOffsetTop()) * total) - before) / own)));
    image.setOffsetBottom(segment,
                          float(std::min(1.0, (std::floor(double(image.getOffsetBottom()) * total) - after) / own)));
}

void ElementVerticalResizing::mouseUp(MouseEvent& e) {
    if (!isActive()) return;
    // The copies have to be in their lanes before setActive(false) releases the change checks.
    commit();
    setActive(false);
    Cursor::setKind(cursorSystem);
    e.setHandled();
}

void ElementVerticalResizing::commit() {
    // The main mark is cleared on every copy before pickMainElement chooses, as clones of one main
    // element could otherwise leave several marked.
    for (TrackElements& entry : working)
        for (const AbstractElementRef& copy : entry.elements) copy->setMain(false);
    for (TrackElements& entry : working) entry.track->addElements(entry.elements);
    trackList->pickMainElement();
    trackList->selectGroupsOfSelection();
    trackList->setChanged();
    trackList->setEdited(true);
    reset();
}

// Clears the state of one gesture, so it must run after working has been handed to the lanes. The
// active flag, zone, grabLane and shiftDown are left alone; callers that activated the gesture end
// it through setActive.
void ElementVerticalResizing::reset() {
    hovering = false;
    cascade = false;
    hovered.reset();
    downTime = -1;
    oppositeLane = -1;
    targetLane = -1;
    extension = 0.0f;
    originStart = -1;
    mainDuration = -1;
    sources.clear();
    working.clear();
    trackList->setChanged();
    snapGuidesAction(std::vector<int>{});
}

// ---- double-click ----

void ElementVerticalResizing::mouseDoubleClick(MouseEvent& e) {
    // zone is tested instead of hovering, because a press clears hovering and leaves zone in
    // place.
    if (e.isHandled() || zone == 0) return;
    begin();
    fillFreeLanes();
    trackList->setChanged();
    reset();
    e.setHandled();
}

void ElementVerticalResizing::fillFreeLanes() {
    std::vector<TrackRef> lanes = trackList->getTracks(false);
    std::vector<TrackElements> order = sources;
    // For a top edge both lists are reversed, so that a larger index means further along the fill
    // direction in either case.
    if (zone == 1) {
        std::reverse(lanes.begin(), lanes.end());
        std::reverse(order.begin(), order.end());
    }
    auto conflict = [](const AbstractElement& a, const AbstractElement& b) {
        // The comparisons are strict, so elements that just touch do not conflict: 0 to 100 and
        // 100 to 200 can share a lane.
        const bool aInB = b.getStartTime() < a.getStartTime() && a.getStartTime() < b.getEndTime();
        const bool bInA = a.getStartTime() < b.getStartTime() && b.getStartTime() < a.getEndTime();
        return aInB || bInA || (a.getStartTime() == b.getStartTime() && a.getEndTime() == b.getEndTime());
    };
    // The whole selection moves by the same offsets, so the nearest obstacle of any source limits
    // all of them. An obstacle in lane 5 for a source in lane 2 gives 5 - 2 - 1 = 2 copies, in
    // lanes 3 and 4. With no obstacle the number of lanes remains, and copyWithOffset skips the
    // targets outside. The selection cannot block itself, as begin has lifted it.
    int count = int(lanes.size());
    for (size_t p = 0; p < order.size(); ++p) {
        if (order[p].elements.empty()) continue;
        for (size_t j = p + 1; j < lanes.size(); ++j) {
            const std::vector<AbstractElementRef>& onLane = lanes[j]->getElements();
            for (const AbstractElementRef& source : order[p].elements) {
                // Only the lane's elements near the source can conflict with it.
                const auto span = utils::elementsInSpan(onLane, source->getStartTime(), source->getEndTime());
                for (size_t k = span.first; k < span.second; ++k)
                    if (conflict(*source, *onLane[k])) count = std::min(count, int(j - p) - 1);
            }
        }
    }
    for (TrackElements& entry : working) entry.elements.clear();
    // The clones at the original place are made while the sources still have their main mark; it
    // is cleared before the further clones are made, so the main element stays where it was.
    copyWithOffset(0);
    for (TrackElements& entry : sources)
        for (const AbstractElementRef& e : entry.elements) e->setMain(false);
    for (int k = 1; k <= count; ++k) copyWithOffset(zone == 2 ? k : -k);
    for (TrackElements& entry : working) entry.track->addElements(entry.elements);
    // A new main element is picked only if none came back with the copies.
    if (!trackList->getMainElement()) trackList->pickMainElement();
    trackList->selectGroupsOfSelection();
    trackList->setEdited(true);
}

// ---- keys, cancel ----

void ElementVerticalResizing::keyDown(KeyEvent& e) {
    TrackEventManager::keyDown(e);
    if (!e.isHandled() && isActive()) takeShift(e.getModifiers());
}

void ElementVerticalResizing::keyUp(KeyEvent& e) {
    if (!e.isHandled() && isActive()) takeShift(e.getModifiers());
}

bool ElementVerticalResizing::cancel() {
    // False tells the caller that there was no gesture to cancel.
    if (!isActive()) return false;
    for (TrackElements& entry : working) entry.elements.clear();
    const bool wasCascade = cascade;
    cascade = false;
    // Only the clones at offset 0 return to the lanes. Unlike commit, this leaves their main marks
    // alone and picks no new main element.
    copyWithOffset(0);
    cascade = wasCascade;
    // The copies followed by the drag may have raised the end mark; it goes back too.
    for (TrackElements& entry : working) entry.track->addElements(entry.elements);
    endMark = endMarkAtBegin;
    reset();
    setActive(false);
    return true;
}

// ---- lines and drawing ----

std::pair<int, int> ElementVerticalResizing::rangeNow() const {
    const std::pair<int, int> origin = utils::getElementsTimeRange(sources);
    const int shift = timeUnderMouse - downTime;
    if (!cascade) return origin;
    // In a cascade the range grows towards the mouse and the other end stays. From 1000 to 2000, a
    // shift of -300 gives 700 to 2000, and +300 gives 1000 to 2300.
    return {origin.first + std::min(0, shift), origin.second + std::max(0, shift)};
}

int ElementVerticalResizing::getEdgeTime() const {
    const std::pair<int, int> range = rangeNow();
    // The edge on the mouse's side of the press is the moving one; with no sideways movement it is
    // the end.
    return timeUnderMouse < downTime ? range.first : range.second;
}

void ElementVerticalResizing::setSnapped(bool snapped) { updateLineTargets(snapped); }

void ElementVerticalResizing::updateLineTargets(bool snapped) {
    if (!isActive()) {
        startLine.setTarget(hiddenColor);
        endLine.setTarget(hiddenColor);
        return;
    }
    const bool left = timeUnderMouse < downTime;
    // Only the moving line of a cascade that is not snapped gets the normal colour. The standing
    // line, and both lines without a cascade, use the fixed one. These are just targets, which
    // update steps towards.
    startLine.setTarget(cascade && left && !snapped ? normalColor : fixedColor);
    endLine.setTarget(cascade && !left && !snapped ? normalColor : fixedColor);
}

void ElementVerticalResizing::update() {
    startLine.step();
    endLine.step();
}

void ElementVerticalResizing::draw() {
    if (!isActive()) return;
    const Rectf* view = trackList->getTimelineView();
    const Rectf* area = trackList->getTracksArea();
    if (!view || !area) return;
    const std::pair<int, int> range = rangeNow();
    const float top = view->y1, bottom = view->y2 + 51.0f;
    const float xs = area->x1 + utils::msToPixels(range.first);
    const float xe = area->x1 + utils::msToPixels(range.second);
    Draw::line({xs, top}, {xs, bottom}, startLine.get(), 1.0f);
    Draw::line({xe, top}, {xe, bottom}, endLine.get(), 1.0f);
}

void ElementVerticalResizing::drawEditedElements() {
    const int count = int(working.size());
    // The translucent rectangles follow the mouse by the pixel, while the copies appear lane by
    // lane.
    const float shift = cascade ? utils::msToPixels(timeUnderMouse - downTime) : 0.0f;
    const int opposite = oppositeLane >= 0 ? oppositeLane : grabLane;
    int offset = 0;
    if (extension > 0.0f) offset = targetLane - std::max(grabLane, opposite);
    else if (extension < 0.0f) offset = targetLane - std::min(grabLane, opposite);
    for (int i = 0; i < int(sources.size()); ++i) {
        const int target = i + offset;
        if (target < 0 || target >= count) continue;
        const TrackRef& lane = sources[size_t(i)].track;
        const Rectf& targetRect = working[size_t(target)].track->getRect();
        for (const AbstractElementRef& e : sources[size_t(i)].elements) {
            Rectf r = e->getRect(lane->getRect(), lane->getLeft());
            r.x1 += shift;
            r.x2 += shift;
            if (extension > 0.0f) r.y2 += extension;
            if (extension < 0.0f) r.y1 += extension;
            // The stretched rectangle is cut to the target lane, so only the part that has entered
            // it shows. An element from 100 to 140, extended by 20 into a lane from 140 to 180, is
            // drawn from 140 to 160.
            r.y1 = std::max(r.y1, targetRect.y1);
            r.y2 = std::min(r.y2, targetRect.y2);
            if (r.y2 > r.y1) Draw::rect(r, ColorA(1.0f, 1.0f, 1.0f, 0.3f));
        }
    }
    // Flushed here so that the rectangles are drawn before the copies and do not cover them.
    Draw::flush();
    for (const TrackElements& entry : working)
        for (const AbstractElementRef& copy : entry.elements) {
            copy->draw(entry.track->getDeviceSegment(), entry.track->getRect(), entry.track->getLeft(), 1.0f);
            Draw::strokedRectInner(copy->getRect(entry.track->getRect(), entry.track->getLeft()),
                                   ColorA(1.0f, 1.0f, 1.0f, 1.0f), 1.0f);
        }
    DrawRealtime::flush();
    Draw::flush();
}

} // namespace gm
