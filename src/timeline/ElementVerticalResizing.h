#pragma once
// Drags the top or bottom edge of the selection across lanes: the selection is copied into the
// lanes it is dragged over; moving sideways as well staggers the copies in time (a cascade);
// Shift spreads a picture over the lanes it covers; a double-click fills every free lane in
// that direction. The selection leaves its lanes for the gesture; only the copies are shown.
// Main thread only.
#include <memory>
#include <vector>
#include <glm/vec2.hpp>
#include "core/Color.h"
#include "timeline/EasedColor.h"
#include "timeline/TrackElements.h"
#include "timeline/TrackEventManager.h"
namespace gm {
class ElementVerticalResizing : public TrackEventManager {
public:
    explicit ElementVerticalResizing(const std::shared_ptr<TrackList>& trackList);
    void setActive(bool value) override;
    void mouseMove(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void mouseDoubleClick(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    void keyUp(KeyEvent& e) override;
    void draw() override;
    void update() override;
    bool cancel() override;
    // The moving time edge, for the snapping.
    int getEdgeTime() const;
    void setSnapped(bool snapped);
    int getZone() const { return zone; }
    int getTargetLane() const { return targetLane; }
    bool isCascade() const { return cascade; }
    const ColorA& getStartLineColor() const { return startLine.get(); }
    const ColorA& getEndLineColor() const { return endLine.get(); }
private:
    void addFilterMainElement();
    void addFilterStartTime();
    void addFilterDuration();
    void hoverTest(const glm::vec2& pos);
    void begin();
    void findOppositeLane();
    void takeShift(unsigned modifiers);
    void rebuild(float y);
    void copyWithOffset(int k);
    void spreadImage(class ImgElement& image, int sourceLane, int targetIndex);
    void fillFreeLanes();
    void updateLineTargets(bool snapped);
    void drawEditedElements();
    void commit();
    void reset();
    std::pair<int, int> rangeNow() const;
    bool shiftDown = false;
    bool hovering = false;
    bool cascade = false;
    int zone = 0;
    AbstractElementRef hovered;
    int grabLane = -1;
    int oppositeLane = -1;
    int targetLane = -1;
    int downTime = -1;
    glm::vec2 downPos{0.0f, 0.0f};
    glm::vec2 lastPos{0.0f, 0.0f};
    float extension = 0.0f;
    std::vector<TrackElements> sources;
    std::vector<TrackElements> working;
    EasedColor startLine;
    EasedColor endLine;
    int originStart = -1;
    int mainDuration = -1;
    int endMarkAtBegin = 0; // for the cancel
    std::shared_ptr<int> aliveToken = std::make_shared<int>(0);
};
} // namespace gm
