#include "timeline/TrackRightClicking.h"

#include <utility>
#include <vector>

#include "core/Actions.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "timeline/DeviceOptionsFactory.h"
#include "timeline/ElementOptionsFactory.h"

namespace gm {

TrackRightClicking::TrackRightClicking(std::shared_ptr<TrackList> trackList)
    : TrackEventManager(std::move(trackList)) {}

void TrackRightClicking::mouseUp(MouseEvent& e) {
    if (e.isHandled() || !e.isRight()) return;
    checkTrackHandle(e);
    checkEmptyArea(e);
    checkElement(e);
}

void TrackRightClicking::checkTrackHandle(MouseEvent& e) {
    const glm::vec2 position(e.getPos());
    TrackList* list = trackList.get();
    // A copy: a header's commit may change the list while it is walked.
    const std::vector<TrackGroupRef> groups = trackList->getGroups(false);
    for (const TrackGroupRef& group : groups) {
        if (!e.isHandled() && group->getHandle()->getRect().contains(position)) {
            if (group->isSelected()) {
                // The other groups only lose their active lane: a multiple selection stays.
                trackList->activateGroup(group, false);
            } else {
                trackList->deselectAllGroups();
                trackList->activateGroup(group, true);
            }
            auto menu = Menu::create();
            menu->addSubmenuItem("Change device", DeviceOptionsFactory::createChangeTrackMenu(list));
            menu->addSeparator();
            // The click above may have moved the active group without an edit the history
            // notices; the state the command starts from is recorded first, so that its undo
            // brings back the group that was active.
            menu->addItem("Delete", [list] {
                historySnapshotAction.invoke();
                list->deleteSelectedGroups();
            });
            menu->addItem("Duplicate", [list] {
                historySnapshotAction.invoke();
                list->duplicateSelectedGroups(true);
            });
            menu->show(position);
            e.setHandled();
        }
        group->getHandle()->mouseDown(e);
    }
}

void TrackRightClicking::checkEmptyArea(MouseEvent& e) {
    if (e.isHandled()) return;
    const glm::vec2 position(e.getPos());
    const Rectf* view = trackList->getTimelineView();
    if (!view || !view->contains(position) || trackList->isInsideTracks(position)) return;
    if (trackList->isEmpty())
        postEvent(EventCode::openNewTrackMenu);
    else if (e.isRight())
        DeviceOptionsFactory::createNewTrackMenu(trackList.get())->show(position);
    e.setHandled();
}

void TrackRightClicking::checkElement(MouseEvent& e) {
    if (e.isHandled()) return;
    const AbstractElementRef element = trackList->getElementAt(glm::vec2(e.getPos()));
    if (!element) return;
    if (!element->isSelected()) trackList->deselectAllElements();
    trackList->selectElement(element);
    ElementOptionsFactory::createMenu(trackList.get())->show(glm::vec2(e.getPos()));
    e.setHandled();
}

} // namespace gm
