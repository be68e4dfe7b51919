/*
 * Connects an editing manager to its track list through one draw callback and three filters, all
 * registered by the constructor. The lambdas call the virtual drawEdited and editedElements when
 * they run, so a subclass's versions are reached although registration happens in the base class.
 */
#include "timeline/EditingElementsManager.h"

#include <cstdlib>

#include "timeline/ElementListUtils.h"

namespace gm {

EditingElementsManager::EditingElementsManager(std::shared_ptr<TrackList> trackList)
    : TrackEventManager(std::move(trackList)) {
    addCallbacksEditedElements();
    addFilterMainElement();
    addFilterDuration();
    addFilterStartTime();
}

void EditingElementsManager::drawEdited() {}

std::vector<AbstractElementRef> EditingElementsManager::editedElements() { return {}; }

void EditingElementsManager::addCallbacksEditedElements() {
    // The lambda holds a bare this, so it carries a weak reference to the token, which expires
    // with the manager.
    std::weak_ptr<int> alive = aliveToken;
    trackList->addDrawCallback([this, alive] {
        if (!alive.expired()) drawEdited();
    });
}

void EditingElementsManager::addFilterMainElement() {
    std::weak_ptr<int> alive = aliveToken;
    trackList->addMainElementFilter([this, alive](AbstractElementRef element) {
        // The token is tested first because isActive() already needs a living manager.
        if (alive.expired() || !isActive()) return element;
        AbstractElementRef edited = utils::getMainElement(editedElements());
        // With no main element among the edited ones, the stored one passes through unchanged.
        return edited ? edited : element;
    });
}

void EditingElementsManager::addFilterDuration() {
    std::weak_ptr<int> alive = aliveToken;
    trackList->addDurationFilter([this, alive](int duration) {
        if (alive.expired() || !isActive()) return duration;
        // An element held from 900 to 400 reports a duration of 500.
        const AbstractElementRef edited = utils::getMainElement(editedElements());
        // The gesture may hold the element with its end before its start.
        return edited ? std::abs(edited->getEndTime() - edited->getStartTime()) : duration;
    });
}

void EditingElementsManager::addFilterStartTime() {
    std::weak_ptr<int> alive = aliveToken;
    trackList->addStartTimeFilter([this, alive](int start) {
        if (alive.expired() || !isActive()) return start;
        const std::vector<AbstractElementRef> edited = editedElements();
        // An empty gesture has no time range, so the given start is kept.
        return edited.empty() ? start : utils::getElementsTimeRange(edited).first;
    });
}

} // namespace gm
