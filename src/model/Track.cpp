/*
 * Keeps one lane's elements in time order and edits, searches and draws them. Edits of the
 * selection take elements out, change them and put them back through addElement, which places each
 * one, relinks the neighbors and raises flags that consumeChanged and commitChanges later report
 * and clear. The selection summary and the element at the cursor are kept between calls and worked
 * out again once the edit count, a global revision or the list's storage differs, so code that
 * changes the list must pass through editElements, elementsEdited or checkNeighbors. Searches by
 * time rely on the lane's time order.
 */
#include "model/Track.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "core/Draw.h"
#include "core/Globals.h"
#include "core/Palette.h"
#include "model/DeviceConfig.h"
#include "model/LaneRevision.h"
#include "model/PlaceElement.h"

namespace gm {

namespace {

// The segment of a group's lane until the group hands it the real one.
DeviceSegment defaultLaneSegment() {
    DeviceSegment segment;
    segment.resolution = -1;
    segment.hardware.scaleOne = 1000.0;
    segment.hardware.defaultLimitMicroS = 1000.0;
    segment.hardware.limitMicroS = -1.0;
    segment.hardware.ledDensity = 1.0f;
    segment.hardware.hwType = DeviceHardware::HW_ZO1;
    return segment;
}

// The elements meeting the visible time span, found by binary search in the time-ordered
// lane: per-frame work follows the visible elements, not the length of the show.
template <class F>
void forEachVisible(const std::vector<AbstractElementRef>& elements, F&& f) {
    const auto [first, last] = utils::elementsInSpan(elements, visibleStartTime, visibleEndTime);
    for (size_t i = first; i < last; ++i) f(*elements[i]);
}

} // namespace

Track::Track(Rectf* tracksArea, Rectf* timelineView, float y)
    : timelineView(timelineView), tracksArea(tracksArea), height(80.0f), targetHeight(80.0f), easeFactor(0.2f) {
    // A clone of a lane outside any group has no rectangles to take its place from.
    if (timelineView && tracksArea)
        rect = Rectf(timelineView->x1, tracksArea->y1 + y, timelineView->x2, tracksArea->y1 + y + 80.0f);
    setDeviceSegment(defaultLaneSegment());
}

// Starts from the first segment of a default device config, so that config must have at least one;
// no rectangles are set, and getLeft then answers 0.
Track::Track() : deviceSegment(DeviceConfig().getSegments().front()) {}

TrackRef Track::clone() const {
    auto copy = std::make_shared<Track>(tracksArea, timelineView, -1.0f);
    // Set while the copy is still empty: the cloned elements already fit this segment, and setting
    // it afterwards would send each of them through onDeviceSegmentChanged.
    copy->setDeviceSegment(deviceSegment);
    copy->cloneElementsFrom(elements);
    copy->selected = selected;
    copy->height = height;
    // The target is the current height, not the original's target, so a lane cloned in the middle
    // of easing stays at the height it was copied with.
    copy->targetHeight = height;
    return copy;
}

void Track::cloneElementsFrom(const std::vector<AbstractElementRef>& source) {
    for (const AbstractElementRef& element : source)
        elements.push_back(element->clone());
    elementsEdited();
}

// The edit is counted when the list is handed out, before the caller changes it. Fetch the list
// again for a later round of edits rather than keeping the reference, as changes made through a
// kept one are not counted.
std::vector<AbstractElementRef>& Track::editElements() {
    elementsEdited();
    return elements;
}

void Track::elementsEdited() {
    // The lane's own count makes refreshSelection and updateCurrentElement drop what they kept.
    ++edits;
    LaneRevision::touch();
}

std::vector<AbstractElementRef> Track::cloneElements() const {
    std::vector<AbstractElementRef> copies;
    copies.reserve(elements.size());
    for (const AbstractElementRef& element : elements)
        copies.push_back(element->clone());
    return copies;
}

std::vector<AbstractElementRef> Track::cloneSelectedElements() const {
    std::vector<AbstractElementRef> copies;
    for (const AbstractElementRef& element : elements)
        if (element->isSelected()) copies.push_back(element->clone());
    return copies;
}

void Track::setDeviceSegment(const DeviceSegment& segment) {
    // A copy, because the member is overwritten before the elements are told, and they are given
    // both the old and the new segment.
    const DeviceSegment old = deviceSegment;
    deviceSegment = segment;
    for (const AbstractElementRef& element : elements)
        element->onDeviceSegmentChanged(old, deviceSegment);
    changed = true;
}

void Track::prepareExport(const DeviceSegment& segment) {
    for (const AbstractElementRef& element : elements)
        element->prepareExport(segment);
}

float Track::getLeft() const { return tracksArea ? tracksArea->x1 : 0.0f; }

// All four edges count as inside, so a point exactly on a border shared by two lanes is in both.
bool Track::contains(const glm::vec2& point) const {
    return rect.x1 <= point.x && point.x <= rect.x2 && rect.y1 <= point.y && point.y <= rect.y2;
}

// The point only decides whether the lane is hit at all; which element it is comes from each
// element's own isUnderMouse. The first hit in lane order wins, and -1 means none.
int Track::getElementIndexAt(const glm::vec2& point) const {
    if (!contains(point)) return -1;
    for (size_t i = 0; i < elements.size(); ++i)
        if (elements[i]->isUnderMouse()) return int(i);
    return -1;
}

bool Track::hasElementAt(const glm::vec2& point) const { return getElementIndexAt(point) >= 0; }

// Each call covers a fixed share of the remaining way. With the factor 0.2, going from 80 to 180
// gives 100, then 116, then 128.8. The steps would never quite arrive, so once the distance before
// the step is under the threshold the height is set to the target, which also makes the early
// return work.
void Track::updateHeight() {
    if (height == targetHeight) return;
    const float d = targetHeight - height;
    height += easeFactor * d;
    if (snapThreshold > std::fabs(d)) height = targetHeight;
}

// Any index outside the list gives an empty reference, so the -1 of the index searches can be
// passed in directly.
AbstractElementRef Track::getElement(int index) const {
    if (index < 0 || size_t(index) >= elements.size()) return {};
    return elements[size_t(index)];
}

// The lane is in time order: only the elements meeting the time can hold it.
AbstractElementRef Track::getElementAt(int timeMs) const {
    // The span only narrows the candidates; the test below decides. It includes the start and
    // leaves out the end, so with elements at 0-1000 and 1000-2000 the time 1000 gives the second
    // one.
    const auto [first, last] = utils::elementsInSpan(elements, timeMs, timeMs);
    for (size_t i = first; i < last; ++i)
        if (elements[i]->getStartTime() <= timeMs && timeMs < elements[i]->getEndTime()) return elements[i];
    return {};
}

AbstractElementRef Track::getElementAtCursor() const { return getElementAt(timeCursor); }

// The pointers do not own the elements: they are good only while the lane or someone else still
// holds them.
std::vector<AbstractElement*> Track::getVisibleElements() const {
    std::vector<AbstractElement*> visible;
    forEachVisible(elements, [&](AbstractElement& element) { visible.push_back(&element); });
    return visible;
}

std::vector<AbstractElementRef> Track::getSelectedElements() const {
    std::vector<AbstractElementRef> list;
    for (const AbstractElementRef& element : elements)
        if (element->isSelected()) list.push_back(element);
    return list;
}

// Finds the main element, the number of selected ones and the earliest selected one in a single
// walk, and keeps them as lane positions. The walk is repeated only when something that could
// change the answer has moved, so the small getters below can be called often.
const Track::SelectionSummary& Track::refreshSelection() const {
    ++selectionReads;
    const uint64_t revision = AbstractElement::getSelectionRevision();
    // Storage and size are compared besides the counters to notice a list that was replaced or
    // resized without being counted. The equal size also keeps the stored positions in range for
    // the checks that follow.
    if (selection.revision == revision && selection.edits == edits && selection.storage == elements.data() &&
        selection.size == elements.size()) {
        // The list may still have been rearranged in place behind the lane's back; the kept
        // elements must still carry what they were kept for.
        const bool mainHolds = selection.mainIndex < 0 || elements[size_t(selection.mainIndex)]->isMain();
        const bool earliestHolds =
            selection.earliestIndex < 0 || elements[size_t(selection.earliestIndex)]->isSelected();
        if (mainHolds && earliestHolds) return selection;
    }
    SelectionSummary fresh;
    fresh.revision = revision;
    fresh.edits = edits;
    fresh.storage = elements.data();
    fresh.size = elements.size();
    for (size_t i = 0; i < elements.size(); ++i) {
        const AbstractElement& element = *elements[i];
        if (fresh.mainIndex < 0 && element.isMain()) fresh.mainIndex = int(i);
        if (!element.isSelected()) continue;
        ++fresh.selectedCount;
        // Strictly earlier, so among selected elements with the same start the first in the lane
        // stays.
        if (fresh.earliestIndex < 0 || element.getStartTime() < elements[size_t(fresh.earliestIndex)]->getStartTime())
            fresh.earliestIndex = int(i);
    }
    selection = fresh;
    return selection;
}

AbstractElementRef Track::getMainElement() const {
    const int index = refreshSelection().mainIndex;
    return index < 0 ? AbstractElementRef() : elements[size_t(index)];
}

bool Track::hasMainElement() const { return refreshSelection().mainIndex >= 0; }

bool Track::hasSelected() const { return refreshSelection().selectedCount > 0; }

// An empty lane counts as all selected, since 0 equals 0.
bool Track::isAllSelected() const { return refreshSelection().selectedCount == elements.size(); }

// Without a selection startMs is left as the caller set it, so it may be read only after a true
// result.
bool Track::getSelectedStart(int& startMs) const {
    const int index = refreshSelection().earliestIndex;
    if (index < 0) return false;
    startMs = elements[size_t(index)]->getStartTime();
    return true;
}

int Track::findMainElementIndex() const { return refreshSelection().mainIndex; }

int Track::getMainElementIndex(const std::vector<AbstractElementRef>& list) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->isMain()) return int(i);
    return -1;
}

// The element at index itself is a candidate and wins with distance 0 if selected. With 2 and 6
// selected, index 4 gives 2; with nothing selected the result is -1.
int Track::getNearestSelectedIndex(int index) const {
    int best = -1;
    int bestDistance = 0;
    for (size_t i = 0; i < elements.size(); ++i) {
        if (!elements[i]->isSelected()) continue;
        const int distance = std::abs(int(i) - index);
        // Ascending indices: on equal distance the lower one stays.
        if (best < 0 || distance < bestDistance) {
            best = int(i);
            bestDistance = distance;
        }
    }
    return best;
}

bool Track::currentElementHolds() const {
    // Any element made, copied, assigned or given other times moves one of the revisions.
    const CurrentSearch& c = currentSearch;
    return c.valid && c.cursor == timeCursor && c.edits == edits && c.storage == elements.data() &&
           c.size == elements.size() && c.revision == AbstractElement::getSelectionRevision() &&
           c.endRevision == AbstractElement::getEndTimeRevision();
}

bool Track::updateCurrentElement() {
    // Per frame for each monitor and every lane: searched again only when the cursor or the lane
    // changed, as a show of many lanes would otherwise be searched every frame for nothing.
    if (currentElementHolds()) return false;
    ++currentElementSearches;
    currentElementIndex = -1;
    const auto [first, last] = utils::elementsInSpan(elements, timeCursor, timeCursor);
    for (size_t i = first; i < last; ++i) {
        if (elements[i]->containsCursor()) {
            currentElementIndex = int(i);
            break;
        }
    }
    currentSearch = {true,
                     timeCursor,
                     AbstractElement::getSelectionRevision(),
                     AbstractElement::getEndTimeRevision(),
                     edits,
                     elements.data(),
                     elements.size()};
    // The return value tells about a change of position, not about a search: a moved cursor that
    // is still in the same element searches again but returns false.
    if (currentElementIndex == reportedCurrentIndex) return false;
    reportedCurrentIndex = currentElementIndex;
    return true;
}

uint64_t Track::currentElementSearches = 0;
uint64_t Track::selectionReads = 0;

bool Track::updateMainElementIndex() {
    const int index = findMainElementIndex();
    if (index == mainElementIndex) return false;
    mainElementIndex = index;
    return true;
}

// The element has to be in its place before the neighbors are linked, as the links follow from the
// final times. commitPending makes the next commitChanges report a change even if the number of
// elements ends up the same.
void Track::addElement(AbstractElementRef element, bool raiseEndMark) {
    utils::placeElement(std::move(element), elements, deviceSegment, raiseEndMark);
    elementsEdited();
    checkNeighbors();
    changed = true;
    commitPending = true;
}

void Track::addElements(const std::vector<AbstractElementRef>& list) {
    for (const AbstractElementRef& element : list)
        addElement(element, true);
}

// Splits the lane in two, both parts in their former order. The references are moved out, so the
// old list holds empty ones until it is replaced. Neighbors are not relinked here: the caller does
// it, through addElement or checkNeighbors.
std::vector<AbstractElementRef> Track::takeSelected() {
    std::vector<AbstractElementRef> taken;
    std::vector<AbstractElementRef> kept;
    for (AbstractElementRef& element : elements)
        (element->isSelected() ? taken : kept).push_back(std::move(element));
    elements = std::move(kept);
    elementsEdited();
    return taken;
}

void Track::moveSelected(int deltaMs) {
    const std::vector<AbstractElementRef> moving = takeSelected();
    // All are shifted before the first one is put back, so none is placed against a selected
    // element still at its old time.
    for (const AbstractElementRef& element : moving)
        element->moveTo(element->getStartTime() + deltaMs);
    for (const AbstractElementRef& element : moving)
        addElement(element, true);
}

void Track::setSelectedDuration(int durationMs) {
    const std::vector<AbstractElementRef> resized = takeSelected();
    int newEnd = 0; // new end of the previous element
    int oldEnd = 0; // its end before the change
    for (const AbstractElementRef& element : resized) {
        const int formerEnd = element->getEndTime();
        // An element moves if the one before now overlaps it or if the two touched before, so runs
        // stay joined and gaps stay where they can. Elements at 0-100, 100-200 and 500-600 set to
        // 50 become 0-50, 50-100 and 500-550; set to 150 they become 0-150, 150-300 and 500-650.
        if (element->getStartTime() < newEnd || element->getStartTime() == oldEnd) element->moveTo(newEnd);
        element->setEndTime(element->getStartTime() + durationMs, deviceSegment);
        newEnd = element->getEndTime();
        oldEnd = formerEnd;
    }
    for (const AbstractElementRef& element : resized)
        addElement(element, true);
}

void Track::deleteSelected() {
    changed = true;
    // Removing does not go through addElement, so the links to the removed elements have to be
    // renewed here.
    if (!takeSelected().empty()) checkNeighbors();
}

void Track::checkNeighbors() {
    // Called after every change of the list, including those made on getElements directly.
    elementsEdited();
    bool touchingOnly = false;
    for (const AbstractElementRef& element : elements) {
        // Done for the whole lane before any linking starts: clearing inside the linking loops
        // could drop a link an earlier element had just made.
        element->clearListeners();
        touchingOnly = touchingOnly || element->linksToTouchingOnly();
    }
    if (!touchingOnly) {
        for (const AbstractElementRef& element : elements)
            element->checkNeighbors(elements);
        return;
    }
    // Every crossfade walking the whole lane makes a lane of many crossfades quadratic: each is
    // handed the elements touching it, found by their start and end times.
    using Index = std::vector<std::pair<int, size_t>>; // (time, lane position), sorted
    Index byStart, byEnd;
    byStart.reserve(elements.size());
    byEnd.reserve(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
        byStart.emplace_back(elements[i]->getStartTime(), i);
        byEnd.emplace_back(elements[i]->getEndTime(), i);
    }
    // A lane in time order needs no sorting of its starts, and rarely of its ends.
    for (Index* index : {&byStart, &byEnd})
        if (!std::is_sorted(index->begin(), index->end())) std::sort(index->begin(), index->end());
    // The lane positions of the elements at time, in lane order.
    const auto at = [](const Index& index, int time, std::vector<size_t>& positions) {
        positions.clear();
        // Pairs sort by time and then by position, so position 0 finds the first entry of that
        // time and equal times come out in lane order, as the union below needs.
        for (auto it = std::lower_bound(index.begin(), index.end(), std::make_pair(time, size_t(0)));
             it != index.end() && it->first == time; ++it)
            positions.push_back(it->second);
    };
    std::vector<size_t> before, after, positions;
    std::vector<AbstractElementRef> touching;
    for (const AbstractElementRef& element : elements) {
        if (!element->linksToTouchingOnly()) {
            element->checkNeighbors(elements);
            continue;
        }
        // For an element at 1000-2000 these are the positions of those ending at 1000 and of those
        // starting at 2000.
        at(byEnd, element->getStartTime(), before);
        at(byStart, element->getEndTime(), after);
        positions.clear();
        // Merges both lists in lane order and keeps a position found in both only once, as happens
        // with an element of zero length, which touches itself.
        std::set_union(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(positions));
        touching.clear();
        for (size_t i : positions)
            touching.push_back(elements[i]);
        element->checkNeighbors(touching);
    }
}

void Track::selectAll() {
    for (const AbstractElementRef& element : elements) {
        element->setSelected(true);
        // Selecting everything leaves no main element.
        element->setMain(false);
    }
    changed = true;
}

void Track::clearMainElement() {
    for (const AbstractElementRef& element : elements)
        element->setMain(false);
    changed = true;
}

void Track::deselectAll() {
    for (const AbstractElementRef& element : elements) {
        element->setSelected(false);
        element->setMain(false);
    }
    changed = true;
}

void Track::deselect() {
    deselectAll();
    selected = false;
}

bool Track::consumeChanged() {
    bool lookOnly = false;
    return consumeChanged(lookOnly);
}

bool Track::consumeChanged(bool& lookOnly) {
    const bool r = changed || lookChanged;
    // A full change outranks a change of look: lookOnly is true only if nothing else is pending.
    // Both flags are cleared by the call, so one change is reported to one caller.
    lookOnly = !changed && lookChanged;
    changed = lookChanged = false;
    return r;
}

bool Track::commitChanges() {
    bool r = commitPending;
    commitPending = false;
    // The element's call stands before the "or", so every element commits; the other way round,
    // the first true would skip the rest.
    for (const AbstractElementRef& element : elements)
        r = element->commitChanges() || r;
    // Catches removals, which do not set commitPending.
    if (elements.size() != lastElementCount) {
        lastElementCount = elements.size();
        r = true;
    }
    if (r) elementsChanged = true;
    return r;
}

void Track::drawElements() {
    // Every frame, so the visible elements are not collected into a list first.
    const float left = getLeft();
    forEachVisible(elements, [&](AbstractElement& element) { element.draw(deviceSegment, rect, left, 1.0f); });
}

// Counts the visible elements and tells whether all of them draw uniform columns; with none
// visible that is true. The fingerprint mixes each element's address and times in lane order, so a
// caller can compare two results to notice a different or moved element.
size_t Track::countVisibleUniform(bool& allUniform, uint64_t& fingerprint) {
    const float left = getLeft();
    size_t n = 0;
    allUniform = true;
    uint64_t h = 0x9e3779b97f4a7c15ull;
    const auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001b3ull + (h >> 29); };
    forEachVisible(elements, [&](AbstractElement& element) {
        ++n;
        if (allUniform) allUniform = element.drawsUniformColumns(deviceSegment, rect, left);
        mix(uint64_t(reinterpret_cast<uintptr_t>(&element)));
        // Start in the upper 32 bits, end in the lower. The casts to unsigned keep a negative end
        // from spreading its sign over the start.
        mix(uint64_t(uint32_t(element.getStartTime())) << 32 | uint32_t(element.getEndTime()));
    });
    fingerprint = h ^ n;
    return n;
}

void Track::drawSelection() {
    const float left = getLeft();
    const AbstractElement* main = nullptr;
    forEachVisible(elements, [&](AbstractElement& element) {
        // Only remembered here and outlined after the loop, so that the fill and outline of its
        // neighbors cannot cover its thicker frame.
        if (element.isMain()) main = &element;
        if (!element.isSelected() || element.isMain()) return;
        const Rectf r = element.getRect(rect, left);
        // At 2 pixels or less there is no room between the outlines, so the element is filled
        // solid instead.
        if (r.getWidth() > 2.0f) {
            Draw::rect(r, ColorA(colWhiteText, 0.6f));
            Draw::strokedRectInner(r, ColorA(colWhiteText, 1.0f), 1.0f);
        } else {
            Draw::rect(r, ColorA(colWhiteText, 1.0f));
        }
    });
    if (main) Draw::strokedRectInner(main->getRect(rect, left), ColorA(colWhiteText, 1.0f), 2.0f);
}

} // namespace gm
