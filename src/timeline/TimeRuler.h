#pragma once
// The 35 px strip on top of the timeline window: the time axis at the current zoom and scroll,
// the loop range between the start and end mark with a handle at each, the play cursor, the
// show's markers and a line following the mouse across the whole timeline, whose colour tells
// whether the edited time snapped. Clicks and drags on it seek, move the marks and select and
// move markers; M, O and I add a marker and set the marks at the cursor. It also publishes,
// every frame, which time range is visible (visibleStartTime, visibleEndTime).
//
// Mouse events are never marked handled, so the composition and the music row still see them.
// The background, loop range, handles and ticks are drawn into the window's cached frame
// buffer only after a change; the mouse line, markers and cursor every frame in the overlay.
// Main thread only.
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "core/TextLine.h"
#include "core/TextureRef.h"
#include "model/TrackList.h"
#include "ui/Content.h"

namespace gm {

class TimeRuler : public Content {
public:
    static constexpr float height = 35.0f;

    // viewRect: the timeline window's content rect (its left edge is the x of time 0);
    // windowRect: the window's visible rect. Both belong to the window and outlive the ruler.
    TimeRuler(Rectf& viewRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList);
    ~TimeRuler() override;

    void update() override;
    void resize() override;
    void mouseMove(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    void keyUp(KeyEvent& e) override;
    void show() override;
    void draw() override;
    void drawOverlay() override;
    // The part of the window the play cursor's line and head cover at that time (empty out of
    // view), with a margin for the rasteriser's rounding.
    Rectf cursorBox(int timeMs) const;
    bool newRender() override;

    // A mark, marker or cursor drag is running (an armed marker drag that has not moved is not).
    bool isDragging() const;

    // Markers: the global list, sorted by time, at most one per time.
    void addMarker(int time);
    void deleteSelectedMarkers();
    void moveSelectedMarkers(int deltaMs);
    // The time of the marker whose point lies within 6 px of the mouse, or -1.
    int markerAt(const MouseEvent& e) const;
    void toggleMarkerSelection(int time);
    void selectMarkerRange(int time);
    void selectMarkersAt(int time);
    bool isMarkerSelected(int time) const;
    void deselectAllMarkers();
    // Selected markers stop being snap targets while they move.
    void freezeSelectedMarkers();
    void makeMarkersSnappable();
    void removeNegativeMarkers();
    void sortMarkers();
    int markerIndex(int time) const;
    bool hasSelectedMarker() const;
    bool isSnapGuide(int time) const;
    // Play cursor := max(mouse time, 0) through the seek path; previews the cursor.
    void seekToMouse();

    // Major tick interval (ms) at a zoom: the first of the table at least 120 px wide.
    static int majorTickInterval(float zoom);
    static int minorTickStep(int interval);

    const Rectf& getRulerRect() const { return rulerRect; }
    const Rectf& getMarkBand() const { return markBand; }
    const Rectf& getMarkerBand() const { return markerBand; }
    int getAnchorMarker() const { return anchorMarker; }
    const ColorA& getMouseLineColor() const { return mouseLineColor; }
    const Color& getCursorHeadColor() const { return cursorHeadColor; }

    // Tick times and labels of the last drawTicks, for tests and tools.
    struct Tick {
        int time;
        float x;
        std::string label;
    };
    const std::vector<Tick>& getLastTicks() const { return lastTicks; }
    const std::vector<float>& getLastMinorTicks() const { return lastMinorTicks; }

private:
    void drawTicks();
    void drawMarkers();
    bool inside(const Rectf& r) const;
    glm::vec2 markerPoint(int time) const;

    Rectf* viewRect;
    Rectf* windowRect;
    int anchorMarker = -1;
    bool markersMoved = false;
    bool markerDragArmed = false;
    bool markerClickPending = false;
    int lastDragTime = 0;
    Rectf rulerRect;
    Rectf markBand;
    Rectf markerBand;
    Rectf handleRect{0.0f, 0.0f, 10.0f, 10.0f};
    std::vector<int> tickIntervals;
    std::vector<int> tickSteps;
    TextureRef startHandleTexture;
    TextureRef endHandleTexture;
    glm::vec2 lastMousePos{-1.0e9f, -1.0e9f};
    bool cursorDragging = false;
    bool startMarkDragging = false;
    bool endMarkDraggingLocal = false;
    bool resizeCursorShown = false;
    int lastStartMark = 0;
    int lastEndMark = 0;
    float lastZoom = 0.0f;
    Color cursorHeadColor;
    ColorA mouseLineColor{1.0f, 1.0f, 1.0f, 0.3f};
    ColorA mouseLineTarget{1.0f, 1.0f, 1.0f, 0.3f};
    std::vector<int> snapGuides;
    Rectf lastViewRect;
    std::shared_ptr<TrackList> trackList;
    bool markerKeyArmed = true;
    std::vector<TextLine> labelCache;
    std::vector<Tick> lastTicks;
    std::vector<float> lastMinorTicks;
    std::shared_ptr<int> aliveToken = std::make_shared<int>(0);
};

} // namespace gm
