#pragma once
// A Tab-order list of keyboard-focusable widgets. Tab in a member moves the focus to the next
// member and shift+Tab to the previous one, both wrapping; the widgets ask the group which.
#include <memory>
#include <vector>

namespace gm {

class Focusable;
class FocusGroup;
using FocusGroupRef = std::shared_ptr<FocusGroup>;

class FocusGroup {
public:
    static FocusGroupRef create();

    // Members are not owned; a widget stays in the group for its lifetime.
    void add(Focusable* member);
    const std::vector<Focusable*>& getMembers() const { return mMembers; }

    // nullptr when the member is not in the group.
    Focusable* next(const Focusable* member) const;
    Focusable* previous(const Focusable* member) const;

private:
    std::vector<Focusable*> mMembers;
};

} // namespace gm
