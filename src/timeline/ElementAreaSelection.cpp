#include "timeline/ElementAreaSelection.h"

#include <algorithm>
#include <climits>
#include <unordered_set>
#include <cmath>
#include <utility>

#include "core/Actions.h"
#include "core/Draw.h"
#include "core/ExtendedMouseEvent.h"
#include "core/Globals.h"
#include "model/PlaceElement.h"

namespace gm {

namespace {

const ColorA bandColour(0.0f, 0.4765f, 0.7968f, 1.0f);

Rectf spanned(const glm::vec2& a, const glm::vec2& b) {
    return Rectf(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

int clampToInt(double v) { return int(std::clamp(v, double(INT_MIN), double(INT_MAX))); }

} // namespace

ElementAreaSelection::ElementAreaSelection(std::shared_ptr<TrackList> list) : TrackEventManager(std::move(list)) {}

glm::vec2 ElementAreaSelection::getStartPoint() const {
    const Rectf* area = trackList->getTracksArea();
    return (area ? area->getUpperLeft() : glm::vec2(0.0f, 0.0f)) + startOffset;
}

void ElementAreaSelection::mouseDown(MouseEvent& e) {
    if (e.isHandled() || !e.isLeft()) return;
    const glm::vec2 point = utils::getEventPos(e);
    const Rectf* view = trackList->getTimelineView();
    const bool onEmptyLaneSpace = view && view->contains(point) && !trackList->hasElementAt(point);
    if (!e.isAltDown() && !onEmptyLaneSpace) return;
    start(e, point);
    active = true;
}

void ElementAreaSelection::start(const MouseEvent& e, const glm::vec2& point) {
    initial.clear();
    inRect.clear();
    formerMains.clear();
    initialSelection.clear();
    for (const TrackRef& lane : trackList->getTracks(false))
        for (const AbstractElementRef& element : lane->getElements()) {
            if (element->isSelected()) {
                initial.push_back({element, lane.get()});
                initialSelection.push_back(element);
            }
            if (element->isMain()) formerMains.push_back(element);
        }
    // The flags take effect with the first stretch of the rectangle; a rectangle that never
    // grows leaves the selection of the press (or none, without Shift and Ctrl).
    addFlag = e.isShiftDown();
    toggleFlag = e.isCmdDown();
    if (!addFlag && !toggleFlag) trackList->deselectAllElements();
    const Rectf* area = trackList->getTracksArea();
    startOffset = point - (area ? area->getUpperLeft() : glm::vec2(0.0f, 0.0f));
    currentPoint = point;
    rebuiltOnce = false;
    showOptionsAction.invoke(ElementType(0));
}

void ElementAreaSelection::rebuildSelection() {
    // The managers after this one may still have selected on the press (a Shift block):
    // the first rebuild clears everything once, the later ones only what they can have set.
    if (!rebuiltOnce) {
        trackList->deselectAllElements();
        rebuiltOnce = true;
    }
    // The look before, of every element this rebuild can change: only the lanes where one
    // of them ends up different are drawn again.
    std::vector<std::pair<Touched, bool>> before;
    before.reserve(inRect.size() + initial.size());
    for (const Touched& t : inRect) before.push_back({t, t.element->isSelected()});
    for (const Touched& t : initial) before.push_back({t, t.element->isSelected()});
    // As if every element were deselected: only these can be selected or main now.
    for (const Touched& t : inRect) t.element->setSelected(false);
    for (const Touched& t : initial) t.element->setSelected(false);
    for (const AbstractElementRef& element : formerMains) {
        if (element->isMain()) trackList->setChanged();
        element->setMain(false);
    }

    inRect.clear();
    const Rectf band = spanned(getStartPoint(), currentPoint);
    const double zoom = double(timelineZoom);
    for (const TrackRef& lane : trackList->getTracks(false)) {
        const Rectf& laneRect = lane->getRect();
        if (laneRect.y1 > band.y2 || band.y1 > laneRect.y2) continue;
        const float left = lane->getLeft();
        // A millisecond of slack each way; the rectangles decide exactly below.
        const int from = clampToInt(std::floor((double(band.x1) - left) / zoom) - 1.0);
        const int to = clampToInt(std::ceil((double(band.x2) - left) / zoom) + 1.0);
        const std::vector<AbstractElementRef>& elements = lane->getElements();
        const auto [first, last] = utils::elementsInSpan(elements, from, to);
        for (size_t i = first; i < last; ++i) {
            const Rectf r = elements[i]->getRect(laneRect, left);
            if (r.x1 <= band.x2 && band.x1 <= r.x2) inRect.push_back({elements[i], lane.get()});
        }
    }
    for (const Touched& t : inRect) t.element->setSelected(true);
    if (addFlag) {
        for (const Touched& t : initial) t.element->setSelected(true);
    } else if (toggleFlag) {
        for (const Touched& t : initial) t.element->setSelected(!t.element->isSelected());
    }
    std::unordered_set<const AbstractElement*> known;
    known.reserve(before.size());
    for (const auto& [t, selected] : before) {
        known.insert(t.element.get());
        if (t.element->isSelected() != selected) t.lane->setLookChanged();
    }
    // The rest of the rectangle was unselected before (the first rebuild cleared all) and is
    // selected now.
    for (const Touched& t : inRect)
        if (!known.count(t.element.get())) t.lane->setLookChanged();
}

void ElementAreaSelection::mouseDrag(MouseEvent& e) {
    if (e.isHandled() || !active) return;
    currentPoint = utils::getEventPos(e);
    rebuildSelection();
    e.setHandled();
}

void ElementAreaSelection::mouseUp(MouseEvent& e) {
    if (!active) return;
    finish();
    e.setHandled();
}

void ElementAreaSelection::finish() {
    if (trackList->hasSelectedElements()) {
        trackList->pickMainElement();
        trackList->selectGroupsOfSelection();
        trackList->setEdited(false);
    }
    active = false;
}

void ElementAreaSelection::applyModifiers(unsigned modifiers) {
    const bool cmd = (modifiers & platform::Mod::Cmd) != 0;
    if (cmd != toggleFlag) {
        toggleFlag = cmd;
        rebuildSelection();
    }
    const bool shift = (modifiers & platform::Mod::Shift) != 0;
    if (shift != addFlag) {
        addFlag = shift;
        rebuildSelection();
    }
}

void ElementAreaSelection::keyDown(KeyEvent& e) {
    if (!active) return;
    applyModifiers(e.getModifiers());
    e.setHandled();
}

void ElementAreaSelection::keyUp(KeyEvent& e) {
    if (!active) return;
    applyModifiers(e.getModifiers());
    e.setHandled();
}

void ElementAreaSelection::draw() {
    if (!active) return;
    const Rectf band = spanned(getStartPoint(), currentPoint);
    Draw::rect(band, ColorA(bandColour.r, bandColour.g, bandColour.b, 0.3f));
    Draw::strokedRect(band, bandColour, 1.0f);
}

} // namespace gm
