#pragma once
// Drags the selected track groups by their headers to reorder the view, or with Cmd held to
// duplicate them at the drop position. The header-selection manager arms it on every press on
// a header; the drag starts once the mouse moved past the threshold or was held for more than
// half a second. A white line marks the drop position between groups; the release moves (or
// copies) every selected group there as one undo step. Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "timeline/TrackEventManager.h"

namespace gm {

class TrackHandleMoving;
using TrackHandleMovingRef = std::shared_ptr<TrackHandleMoving>;

class TrackHandleMoving : public TrackEventManager {
public:
    static constexpr double holdSeconds = 0.5;
    // Distance from a group's top edge (or the last group's bottom edge) that marks a drop.
    static constexpr float dropDistance = 15.0f;

    explicit TrackHandleMoving(std::shared_ptr<TrackList> trackList);

    // The application clock in seconds; the running application's unless replaced.
    void setClock(std::function<double()> clock);

    // Active from now on, not yet dragging; copy mode and drop position stay as they are.
    void arm(const glm::vec2& pressPos, float threshold);
    void mouseUp(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    void keyUp(KeyEvent& e) override;
    void draw() override;
    // Ends a drag without dropping; true when armed or dragging.
    bool cancel() override;

    void dropTracks(MouseEvent& e);
    // Only while the mouse is inside the timeline view; outside the drop position stays.
    void updateDropIndex(MouseEvent& e);
    void drawDropLine();
    // Removes the selected groups from the vector in order; dropIndex keeps pointing between
    // the same unselected neighbours.
    static std::vector<TrackGroupRef> takeSelectedGroups(std::vector<TrackGroupRef>& groups, int& dropIndex);
    // Clones of the selected groups in order, which keep the selection; the sources lose it.
    std::vector<TrackGroupRef> cloneSelectedGroups(const std::vector<TrackGroupRef>& groups);

    bool isDragging() const { return dragging; }
    bool isCopyMode() const { return copyMode; }
    int getDropIndex() const { return dropIndex; }
    float getThreshold() const { return threshold; }

private:
    void followCmd(bool cmd);

    bool copyMode = false;
    int dropIndex = -1;
    float threshold = 10.0f;
    glm::vec2 pressPos{0.0f, 0.0f};
    double pressTime = 0.0;
    bool dragging = false;
    std::function<double()> clock;
};

} // namespace gm
