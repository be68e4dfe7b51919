#pragma once
// A Tab-order group of focusable widgets: Tab moves the focus from the focused member to the
// next one and shift+Tab to the previous one, both wrapping. Nothing happens while the focus
// is outside the group, so several groups can listen to the same key. Members are held weakly:
// each member holds its group, and a strong hold both ways would keep both alive for ever.
#include <memory>
#include <vector>

#include "core/Focusable.h"

namespace gm {

class FocusGroup;
using FocusGroupRef = std::shared_ptr<FocusGroup>;

class FocusGroup {
public:
    static FocusGroupRef create();

    // Tab order is the order of adding.
    void add(const std::shared_ptr<Focusable>& member);
    // Members that still exist, in Tab order.
    std::vector<std::shared_ptr<Focusable>> getMembers() const;

    void focusNext();
    void focusPrevious();

private:
    std::vector<std::weak_ptr<Focusable>> members;
};

} // namespace gm
