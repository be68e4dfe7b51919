#pragma once
// The keyboard-focus mix-in of widgets that take typed entry. One process-wide id names the
// widget that has the focus; keyboard commands on the timeline selection act only while it is
// -1. Never deleted through a Focusable pointer. Main thread only.
#include <memory>

namespace gm {

class FocusGroup;

class Focusable {
public:
    // Takes the focus: stores the own id in focusedId and starts editing.
    virtual void focus() = 0;
    // Gives the focus up and commits the edit.
    virtual void unfocus() = 0;

    int getFocusId() const { return focusId; }
    bool hasFocus() const { return focusId != -1 && focusedId == focusId; }
    const std::shared_ptr<FocusGroup>& getFocusGroup() const { return focusGroup; }
    void setFocusGroup(std::shared_ptr<FocusGroup> group) { focusGroup = std::move(group); }

    // -1 while nothing has the keyboard focus.
    static int focusedId;

protected:
    // Takes a fresh id from utils::nextId.
    Focusable();
    ~Focusable() = default;
    Focusable(const Focusable&) = delete;
    Focusable& operator=(const Focusable&) = delete;

    int focusId = -1;
    std::shared_ptr<FocusGroup> focusGroup;
};

} // namespace gm
