#pragma once
// Selects track groups by clicks on their headers: a plain click makes one group the only
// selected and active one, Cmd toggles a group, Shift selects the range from an anchor. A
// press on a header also shows the track options panel and arms the header dragging; a press
// on an already selected header decides the selection only at the release, so that a drag
// from it moves the whole selection. Main thread only.
#include <memory>

#include "core/OptionsKey.h"
#include "timeline/TrackEventManager.h"
#include "timeline/TrackHandleMoving.h"

namespace gm {

class TrackHandleSelection : public TrackEventManager {
public:
    // Mouse distances that start a drag from a press on a selected and an unselected header.
    static constexpr float selectedThreshold = 10.0f;
    static constexpr float unselectedThreshold = 20.0f;

    // Follows the track list's group changes for the rest of the run: the list must not
    // outlive this manager's use by it, as with every manager of the composition.
    TrackHandleSelection(std::shared_ptr<TrackList> trackList, TrackHandleMovingRef moving);

    // The anchor becomes the active group of the view (or none).
    void onGroupsChanged();
    void mouseDown(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void pressHandle(MouseEvent& e);
    void applyClick(MouseEvent& e);

    int getAnchorIndex() const { return anchorIndex; }

private:
    TrackHandleMovingRef moving;
    int anchorIndex = -1;
    // The track list keeps the listener for ever; it checks this token first.
    std::shared_ptr<int> aliveToken = std::make_shared<int>(0);
};

} // namespace gm
