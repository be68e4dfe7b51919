#include "core/FocusGroup.h"

#include <algorithm>

namespace gm {

FocusGroupRef FocusGroup::create() {
    return std::make_shared<FocusGroup>();
}

void FocusGroup::add(Focusable* member) {
    mMembers.push_back(member);
}

Focusable* FocusGroup::next(const Focusable* member) const {
    auto it = std::find(mMembers.begin(), mMembers.end(), member);
    if (it == mMembers.end())
        return nullptr;
    ++it;
    return it == mMembers.end() ? mMembers.front() : *it;
}

Focusable* FocusGroup::previous(const Focusable* member) const {
    auto it = std::find(mMembers.begin(), mMembers.end(), member);
    if (it == mMembers.end())
        return nullptr;
    return it == mMembers.begin() ? mMembers.back() : *(it - 1);
}

} // namespace gm
