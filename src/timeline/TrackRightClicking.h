#pragma once
// Opens the composition's context menus on the release of the right button: on a track header
// the track menu (change device, delete, duplicate), on an empty spot the new-track menu, on an
// element the element menu. The press is left to the other managers. First in the dispatch
// order, so the menu wins over every other manager's use of the release. Main thread only.
#include <memory>

#include "timeline/TrackEventManager.h"

namespace gm {

class TrackRightClicking : public TrackEventManager {
public:
    explicit TrackRightClicking(std::shared_ptr<TrackList> trackList);

    void mouseUp(MouseEvent& e) override;

    // The track menu; every header sees the event, hit or not (a header being renamed commits).
    void checkTrackHandle(MouseEvent& e);
    // The new-track menu; in a view without groups the tool bar opens its own instead.
    void checkEmptyArea(MouseEvent& e);
    void checkElement(MouseEvent& e);
};

} // namespace gm
