/*
 * Moves the keyboard focus around a ring of widgets. Both directions take a snapshot of the living
 * members and look in it for the one whose id is Focusable::focusedId. That member is unfocused
 * before its neighbour is focused, so one edit ends before the next begins.
 */
#include "core/FocusGroup.h"

namespace gm {

FocusGroupRef FocusGroup::create() {
    return std::make_shared<FocusGroup>();
}

void FocusGroup::add(const std::shared_ptr<Focusable>& member) {
    members.push_back(member);
}

std::vector<std::shared_ptr<Focusable>> FocusGroup::getMembers() const {
    std::vector<std::shared_ptr<Focusable>> alive;
    for (const auto& weak : members)
        if (auto member = weak.lock()) alive.push_back(std::move(member));
    return alive;
}

void FocusGroup::focusNext() {
    const std::vector<std::shared_ptr<Focusable>> alive = getMembers();
    for (size_t i = 0; i < alive.size(); ++i) {
        if (alive[i]->getFocusId() != Focusable::focusedId) continue;
        alive[i]->unfocus();
        // Unfocusing commits an edit, which may change the group: take its members again.
        const std::vector<std::shared_ptr<Focusable>> now = getMembers();
        // The old position is applied to the fresh list and the remainder wraps it: from index 2
        // of three members, 3 % 3 leads to the first.
        if (!now.empty()) now[(i + 1) % now.size()]->focus();
        return;
    }
}

void FocusGroup::focusPrevious() {
    const std::vector<std::shared_ptr<Focusable>> alive = getMembers();
    if (alive.empty()) return;
    // Starting with the last member makes the first one wrap back to it.
    std::shared_ptr<Focusable> previous = alive.back();
    for (const std::shared_ptr<Focusable>& member : alive) {
        if (member->getFocusId() == Focusable::focusedId) {
            member->unfocus();
            previous->focus();
            return;
        }
        previous = member;
    }
}

} // namespace gm
