#pragma once
// Makes crossfades with the mouse: with Shift held over an element edge the crossfade cursor
// shows; a press there hands a new crossfade anchored at the edge to the element placement,
// which sizes it with the drag and places it on the release. Main thread only.
#include <memory>
#include "timeline/TrackEventManager.h"
namespace gm {
class ElementPlacement;
class ElementDragCrossfade : public TrackEventManager {
public:
    ElementDragCrossfade(const std::shared_ptr<TrackList>& trackList, std::shared_ptr<ElementPlacement> placement);
    void setActive(bool on) override;
    void mouseMove(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    void keyUp(KeyEvent& e) override;
    bool cancel() override;
    bool isOverEdge() const { return edgeTime >= 0; }
    int getEdgeTime() const { return edgeTime; }
    const TrackRef& getEdgeTrack() const { return edgeTrack; }
private:
    bool findCrossfadeEdge(const MouseEvent& e);
    int edgeTimeAt(const AbstractElement& element, const TrackRef& lane, const glm::vec2& pos) const;
    TrackRef edgeTrack;
    int edgeTime = -1;
    bool placing = false;
    int savedCursor = -1;
    std::shared_ptr<ElementPlacement> placement;
};
} // namespace gm
