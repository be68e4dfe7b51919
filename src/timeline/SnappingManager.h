#pragma once
// Makes the time another manager edits stick to nearby targets: the play cursor, the start
// and end marks, the show start, the markers and the edges of the visible elements. It edits
// no element itself; it rewrites timeUnderMouse before the element managers behind it in the
// dispatch order read it, announces the snapped times as guides to the time ruler and tells
// the ruler the colour of its mouse line.
//
// A target catches when it lies at most 6 px from the tested time at the current zoom, so the
// catch distance in milliseconds shrinks as the user zooms in. Categories are tried in a fixed
// order (cursor, marks, markers, element edges); within one the nearest target is taken, the
// earlier one on a tie. Candidates come from the visible elements only, so a move costs the
// same on a long show as on a short one.
//
// No state of its own between events. Main thread only.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/Color.h"
#include "timeline/TrackEventManager.h"

namespace gm {

class ElementMouseMoving;
class TimeRuler;

class SnappingManager : public TrackEventManager {
public:
    static constexpr float catchDistance = 6.0f;
    static inline const ColorA snappedColour{1.0f, 0.0f, 0.8f, 0.5f};
    static inline const ColorA normalColour{1.0f, 1.0f, 1.0f, 0.3f};

    // The managers whose gestures it snaps; any may be empty (that gesture never runs).
    SnappingManager(std::shared_ptr<TrackList> trackList, std::shared_ptr<ElementMouseMoving> mouseMoving,
                    TrackEventManagerRef verticalResizing, TrackEventManagerRef fromLib,
                    TrackEventManagerRef placement, TrackEventManagerRef resizing,
                    std::shared_ptr<TimeRuler> timeRuler);
    ~SnappingManager() override;

    // The moving time edge of the vertical resizing (it depends on timeUnderMouse) and the
    // report of whether it snapped.
    void setVerticalEdge(std::function<int()> edgeTime, std::function<void(bool)> setSnapped);

    // On every move, handled or not; never marks the event handled.
    void mouseMove(MouseEvent& e) override;
    // Only on an unhandled drag; never marks the event handled.
    void mouseDrag(MouseEvent& e) override;

    void snapMouseTime();

    // Each returns true when the time snapped; a snap moves timeUnderMouse so that
    // t + timeUnderMouse lands exactly on the target.
    bool snapToTime(int target, int t);
    bool snapToMarks(int t);
    bool snapToMarkers(int t);
    bool snapToElements(int t);
    bool snapTime(int t);
    // (start edge snapped, end edge snapped) of the span the element moving drags.
    std::pair<bool, bool> snapMovedGroup();
    bool isOnSnapTarget(int t);

    // The nearest candidate to t + timeUnderMouse in whole pixels, the earlier one on a tie;
    // false for an empty list.
    static bool nearest(const std::vector<int>& candidates, int time, int& found);

private:
    std::vector<int> elementEdgeCandidates() const;
    bool editsOwnTime() const;

    std::shared_ptr<ElementMouseMoving> mouseMoving;
    TrackEventManagerRef verticalResizing;
    TrackEventManagerRef fromLib;
    TrackEventManagerRef placement;
    TrackEventManagerRef resizing;
    std::shared_ptr<TimeRuler> timeRuler;
    std::function<int()> verticalEdgeTime;
    std::function<void(bool)> verticalEdgeSnapped;
};

} // namespace gm
