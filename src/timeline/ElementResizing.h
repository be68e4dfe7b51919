#pragma once
// Moves element edges with the mouse: the grabbed edge and the same kind of edge of every
// selected element, or the junction of two touching elements as one; with Alt the elements
// scale within their common time range; a double-click extends an edge to the lane's next
// boundary. The elements leave their lanes at the first drag and go back at the release, where
// they trim or remove what they now overlap. Main thread only.
#include <memory>
#include <set>
#include <vector>
#include "timeline/EditingElementsManager.h"
namespace gm {
class ElementResizing : public EditingElementsManager {
public:
    enum ResizeMode : int { modeNone = 0, modeEnds = 1, modeJunction = 2, modeStarts = 3 };
    struct ResizeItem {
        AbstractElementRef element;
        int startTime = 0;
        int endTime = 0;
        double relStart = -1.0;
        double relEnd = -1.0;
        double repeats = 0.0;
    };
    struct ResizeRun {
        int start = 0;
        int end = 0;
        std::vector<ResizeItem> items;
    };
    struct ResizeTrack {
        TrackRef lane;
        std::vector<ResizeRun> runs;
    };
    explicit ElementResizing(const std::shared_ptr<TrackList>& trackList);
    void mouseMove(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void mouseDoubleClick(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    void keyUp(KeyEvent& e) override;
    bool cancel() override;
    void drawEdited() override;
    std::vector<AbstractElementRef> editedElements() override;
    bool isOverEdge() const { return overEdge; }
    int getResizeMode() const { return resizeMode; }
private:
    bool findEdgeAt(const MouseEvent& e);
    bool findEdgeOnTrack(const TrackRef& lane, const glm::vec2& pos);
    void setOverEdge(bool value);
    int pickEdges();
    void setAltDown(bool down);
    void prepareResizing();
    void collectItems();
    bool isTaken(const AbstractElementRef& element, bool onHoverTrack) const;
    void computeRange();
    void applyResize();
    void scaleProportionally(ResizeTrack& track);
    void resizeEnds(ResizeRun& run, int delta);
    void resizeStarts(ResizeRun& run, int delta);
    void moveJunctions(ResizeRun& run, int delta, const DeviceSegment& segment);
    void separateRuns(ResizeTrack& track);
    void restoreRepeats(ResizeTrack& track);
    void finishResizing();
    void fitToBoundaries();
    std::vector<int> getFitBoundaries(const ResizeTrack& track, const std::set<int>& commonEdges) const;
    std::set<int> getCommonEdges() const;
    std::vector<AbstractElementRef> getInsertOrder(const ResizeTrack& track) const;
    int getDragDirection() const;
    void reset();
    void drawElements();
    void drawOutlines();
    bool altDown = false;
    bool overEdge = false;
    int resizeMode = modeNone;
    TrackRef hoverTrack;
    int pressTime = -1;
    int dragTime = -1;
    int rangeStart = 0;
    int rangeEnd = 0;
    std::vector<ResizeTrack> resizeTracks;
};
} // namespace gm
