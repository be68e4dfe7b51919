#pragma once
// The editing area of the timeline window, between the time ruler and the music row: draws the
// show through the track list, sizes the scrollable area from the show's length, computes the
// time under the mouse for everybody, and hands every event, the frame update and the overlay
// drawing to its fifteen interaction managers in one fixed order. It holds no editing logic.
//
// The managers sit in fixed slots (ManagerSlot, the dispatch order); an empty slot is skipped.
// Main thread only.
#include <array>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "model/TrackList.h"
#include "timeline/SelectionOrigin.h"
#include "timeline/TrackEventManager.h"
#include "ui/Content.h"

namespace gm {

class SimpleText;
class TimeRuler;

// Dispatch order of the composition's managers.
enum class ManagerSlot : int {
    trackRightClicking,
    trackHandleEditing,
    trackHandleMoving,
    trackHandleSelection,
    snapping,
    elementPlacement,
    elementModifCorners,
    elementDragCrossfade,
    elementFromLib,
    elementResizing,
    elementVerticalResizing,
    elementAreaSelection,
    elementMouseMoving,
    elementMultiselect,
    elementKeyMoving,
    count
};

class Composition : public Content {
public:
    // rect: the timeline window's content rect, which the composition sizes; viewRect: the
    // visible composition viewport. Both belong to the window and outlive the composition.
    Composition(Rectf& rect, Rectf& viewRect, std::shared_ptr<TrackList> trackList,
                std::shared_ptr<TimeRuler> timeRuler);
    ~Composition() override;

    void update() override;
    void resize() override;
    void mouseMove(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void mouseWheel(MouseEvent& e) override;
    void mouseDoubleClick(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    void keyUp(KeyEvent& e) override;
    void show() override;
    void draw() override;
    void drawOverlay() override;
    bool newRender() override;
    // After a newRender that said yes: whether only lanes whose look changed need drawing, and
    // their bounds.
    bool isLanesRender(Rectf& lanes) const {
        lanes = renderLanes;
        return lanesRender;
    }

    // Both directions of the size rule, then the track list's layout.
    void updateSize();
    void updateHeight();
    void updateWidth();
    // The time under a pointer that did not move, after a scroll or zoom.
    void updateMouseTime();
    void updateSizeAndMouseTime();
    bool isEditingInTime() const;
    bool isEditingAcrossTracks() const;
    bool isEditing() const;
    // The zoom at which the whole show fits the view.
    float getMinZoom() const;

    // Puts a manager into its slot of the dispatch order (an empty pointer clears it).
    void setManager(ManagerSlot slot, TrackEventManagerRef manager);
    const TrackEventManagerRef& getManager(ManagerSlot slot) const;
    const std::vector<TrackEventManagerRef>& getManagers() const { return managers; }
    const SelectionOriginRef& getSelectionOrigin() const { return selectionOrigin; }
    const std::shared_ptr<TrackList>& getTrackList() const { return trackList; }
    const std::shared_ptr<SimpleText>& getEmptyText() const { return emptyText; }
    const glm::vec2& getLastDragPos() const { return lastDragPos; }

private:
    void setup();
    bool slotActive(ManagerSlot slot) const;
    void setMouseTime(const MouseEvent& e);

    Rectf lastRect;
    Rectf renderLanes;
    bool lanesRender = false;
    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<TimeRuler> timeRuler;
    std::shared_ptr<SimpleText> emptyText;
    glm::vec2 lastDragPos{0.0f, 0.0f};
    glm::vec2 lastPointerPos{0.0f, 0.0f};
    int lastStartMark = 0;
    int lastEndMark = 0;
    SelectionOriginRef selectionOrigin;
    std::array<TrackEventManagerRef, size_t(ManagerSlot::count)> slots;
    std::vector<TrackEventManagerRef> managers;
};

} // namespace gm
