// TrackList: the named views and the frame that keeps them consistent with the group list.
#include <algorithm>
#include <stdexcept>

#include "core/Actions.h"
#include "model/LaneRevision.h"
#include "model/TrackList.h"

namespace gm {

// The new view is set before the loop, so the deselection goes through the groups shown from now
// on.
void TrackList::setFilter(TrackFilter* view) {
    LaneRevision::touch();
    activeView = view;
    for (const TrackGroupRef& group : shownGroups())
        group->deselectAll();
    updateHeight();
    layout();
}

void TrackList::clearFilters() {
    LaneRevision::touch();
    views.clear();
    // The active view pointed into the list just cleared, so it must not survive it.
    activeView = nullptr;
    for (const TrackGroupRef& group : groups)
        group->deselectAll();
    updateHeight();
    layout();
}

TrackFilter* TrackList::addFilter(const TrackFilter& view) {
    LaneRevision::touch();
    views.push_back(view);
    // The views are list nodes that do not move, so this pointer stays valid until its view is
    // removed. removeFilter() compares this address, not the content.
    return &views.back();
}

void TrackList::removeFilter(const TrackFilter* view) {
    LaneRevision::touch();
    views.remove_if([view](const TrackFilter& f) { return &f == view; });
}

void TrackList::removeEmptyFilters() {
    LaneRevision::touch();
    for (auto it = views.begin(); it != views.end();) {
        if (!it->groups.empty()) {
            ++it;
            continue;
        }
        // The active view is let go before its node is erased, otherwise activeView would dangle
        // during the layout.
        if (activeView == &*it) {
            activeView = nullptr;
            for (const TrackGroupRef& group : groups)
                group->deselectAll();
            updateHeight();
            layout();
        }
        it = views.erase(it);
    }
    trackListChangedAction.invoke();
}

void TrackList::cleanFilters() {
    LaneRevision::touch();
    for (TrackFilter& view : views)
        view.groups.erase(std::remove_if(view.groups.begin(), view.groups.end(),
                                         [this](const TrackGroupRef& group) { return !isInGroups(group); }),
                          view.groups.end());
    // Follows the removal, so that no position is recorded for a group that has just left a view.
    updateFilterIndices();
    updateHeight();
    layout();
    trackListChangedAction.invoke();
}

void TrackList::updateFilterIndices() {
    for (TrackFilter& view : views) {
        view.indices.clear();
        for (const TrackGroupRef& group : view.groups) {
            auto it = std::find(groups.begin(), groups.end(), group);
            // Positions refer to the full group list and follow the view's order: with groups A,
            // B, C, a view of C and A gets 2 and 0. Groups not found are skipped.
            if (it != groups.end()) view.indices.push_back(int(it - groups.begin()));
        }
    }
}

void TrackList::modifyGroups(const GroupsFunction& function) {
    if (!function) throw std::invalid_argument("modifyGroups needs a function");
    function(editShownGroups());
    // With a view active, the function may have added groups to that view alone; this brings them
    // into the full list.
    if (activeView) addGroups(activeView->groups);
    removeEmptyGroups();
    // Positions are taken after emptied groups left, so that they match the list as it is now.
    updateFilterIndices();
    runGroupsChangedListeners();
}

void TrackList::addGroups(const std::vector<TrackGroupRef>& newGroups) {
    LaneRevision::touch();
    // Null entries are skipped, and so are repeats within newGroups, as the check sees those
    // already appended.
    for (const TrackGroupRef& group : newGroups)
        if (group && !isInGroups(group)) groups.push_back(group);
}

void TrackList::removeEmptyGroups() {
    LaneRevision::touch();
    groups.erase(std::remove_if(groups.begin(), groups.end(),
                                [](const TrackGroupRef& group) { return group->getTrackCount() == 0; }),
                 groups.end());
}

} // namespace gm
