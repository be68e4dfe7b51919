/*
 * Turns left clicks on the timeline into an element selection. mouseDown opens a click by setting
 * active, and mouseUp does the selecting and closes it. When an unselected element or a block
 * needs selecting at the press, mouseDown calls mouseUp itself, and the real release then finds
 * active false and does nothing. A drag closes the click too, so the selection it started with
 * stays. Block selection reaches from origin, which a press moves unless it extends a block.
 */
#include "timeline/ElementMultiselect.h"

#include <utility>

#include "core/EventCodes.h"
#include "core/EventQueue.h"

namespace gm {

namespace {

glm::vec2 pointOf(const platform::MouseEvent& e) { return glm::vec2(float(e.getX()), float(e.getY())); }

} // namespace

ElementMultiselect::ElementMultiselect(std::shared_ptr<TrackList> list, SelectionOriginRef origin)
    : TrackEventManager(std::move(list)), origin(std::move(origin)) {}

void ElementMultiselect::mouseDown(MouseEvent& e) {
    const glm::vec2 point = pointOf(e);
    const bool extendsBlock = e.isShiftDown() && origin->isValid();
    // Runs before the checks below, so a press that is already handled, or one of another button,
    // moves the origin too.
    if (!extendsBlock) origin->setAt(point);

    if (e.isHandled() || !e.isLeft()) return;
    const Rectf* view = trackList->getTimelineView();
    if (!view || !view->contains(point)) return;
    active = true;
    const AbstractElementRef element = trackList->getElementAt(point);
    if (element) {
        if (!element->isSelected()) mouseUp(e);
        postEvent(EventCode::previewSelection);
    } else if (extendsBlock) {
        mouseUp(e);
    } else {
        trackList->deselectAllGroups();
        if (const TrackGroupRef group = trackList->getGroupAt(point)) group->activate();
        // Closes the click here, or the release would run the group updates of mouseUp over the
        // group that was just activated.
        active = false;
    }
}

void ElementMultiselect::mouseDrag(MouseEvent& e) {
    if (!active) return;
    const glm::vec2 point = pointOf(e);
    if (trackList->hasElementAt(point)) {
        const AbstractElementRef element = trackList->getElementAt(point);
        if (element && element->isSelected()) trackList->selectElement(element);
    }
    active = false;
}

void ElementMultiselect::mouseUp(MouseEvent& e) {
    if (!active) return;
    const glm::vec2 point = pointOf(e);
    const int row = trackList->getTrackIndexAtY(point);
    const int time = trackList->timeAt(point);
    const AbstractElementRef element = trackList->getElementAt(point);
    if (e.isShiftDown() && origin->isValid()) {
        // The block is rebuilt from nothing, so a second Shift+click nearer to the origin also
        // drops elements that the first one had taken.
        trackList->deselectAllElements();
        origin->selectTo(row, time);
        if (element)
            trackList->selectElement(element);
        else
            trackList->pickMainElement();
        trackList->setEdited(false);
    } else if (element) {
        trackList->clearActiveTracks();
        const TrackRef lane = trackList->getTrackAt(point);
        const int index = lane ? lane->getElementIndexAt(point) : -1;
        if (!e.isCmdDown()) {
            trackList->deselectAllElements();
            trackList->selectElement(element);
        } else if (!element->isSelected()) {
            element->setSelected(true);
            trackList->selectElement(element);
        } else {
            element->setSelected(false);
            // A deselected element is no longer the main one, also when no other selected
            // element can take its place.
            element->setMain(false);
            trackList->selectElementAt(row, index);
        }
        if (lane) lane->setChanged();
        trackList->setEdited(false);
    }
    trackList->updateGroupSelection();
    trackList->selectGroupsOfSelection();
    active = false;
}

} // namespace gm
