#pragma once
// Connects the track headers to the composition's events: presses, moves, drags, double clicks
// and key presses go to the header of every group of the view, which is how a header shows its
// hover state, starts renaming on a double click, takes typed text and commits. Escape drops a
// running rename. Stateless, never active. Main thread only.
#include <memory>

#include "timeline/TrackEventManager.h"

namespace gm {

class TrackHandleEditing : public TrackEventManager {
public:
    explicit TrackHandleEditing(std::shared_ptr<TrackList> trackList);

    // The handled flag is tested once, before the headers: every header sees the event, so a
    // press reaches both the header being edited, which commits, and the one under the mouse.
    void mouseDown(MouseEvent& e) override;
    void mouseMove(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void mouseDoubleClick(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    // Cancels the rename of every header of the view; true when one was being edited.
    bool cancel() override;

private:
    template <typename Event>
    void forward(Event& e, void (TrackHandle::*handler)(Event&));
};

} // namespace gm
