#pragma once
// The window that shows the show in time: the time ruler on top, the composition with the
// track groups in the middle, the music row at the bottom, a vertical scroll bar for the
// tracks and a horizontal one for time. The wheel scrolls time, Shift+wheel the tracks,
// Alt or Ctrl+wheel zooms around the pointer; the zoom codes zoom around the play cursor; the
// navigation codes page and jump; a drag that reaches the composition's edge scrolls by
// itself; after an undo or redo the view follows the selection.
//
// Set-up for the application's Gui: construct it with the rect it owns on screen, the shared
// track list, music player and history, then hand it events, update, draw and drawOverlay
// like any other window; setRect when the Gui lays its windows out again. Main thread only.
#include <memory>

#include <glm/vec2.hpp>

#include "model/History.h"
#include "model/TrackList.h"
#include "platform/GlFbo.h"
#include "preview/Waveform.h"
#include "timeline/Composition.h"
#include "timeline/Music.h"
#include "timeline/TimeRuler.h"
#include "ui/ScrollableWindow.h"

namespace gm {

class TimelineWindow : public ScrollableWindow {
public:
    static constexpr float barThickness = 16.0f;

    TimelineWindow(Rectf& parentRect, std::shared_ptr<TrackList> trackList, std::shared_ptr<Waveform> waveform,
                   std::shared_ptr<History> history);
    ~TimelineWindow() override;

    void update() override;
    void draw() override;
    bool pollRender() override;
    void resize() override;
    void mouseMove(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void mouseWheel(MouseEvent& e) override;
    void updateFbo() override;

    void setupScrollBars();
    void layoutParts();
    void updateScrollBars();
    void placeContent();
    // Zooms keeping the play cursor in view: an off-screen cursor is centred, a visible one
    // moves 40 % of the way to the centre.
    void zoomTo(float requested);
    void zoomIn();
    void zoomOut();
    void setZoomClamped(float requested);
    void centerOnTime(int timeMs);
    void scrollToMainElement();
    void scrollToSelectedTrack();
    void scrollToSelection();
    void updateAutoScroll(const glm::vec2& p);
    void stopAutoScroll();

    const Rectf& getAreaRect() const { return areaRect; }
    const Rectf& getRulerRect() const { return rulerRect; }
    const Rectf& getCompositionRect() const { return compositionRect; }
    const Rectf& getMusicRect() const { return musicRect; }
    const std::shared_ptr<Composition>& getComposition() const { return composition; }
    const std::shared_ptr<TimeRuler>& getTimeRuler() const { return timeRuler; }
    const std::shared_ptr<Music>& getMusic() const { return music; }
    bool isAutoScrolling() const { return autoScrollLeft || autoScrollRight || autoScrollUp || autoScrollDown; }
    bool isAutoScrollLeft() const { return autoScrollLeft; }
    bool isAutoScrollRight() const { return autoScrollRight; }
    bool isAutoScrollUp() const { return autoScrollUp; }
    bool isAutoScrollDown() const { return autoScrollDown; }
    const glm::vec2& getAutoScrollStep() const { return autoScrollStep; }

private:
    void takeEventCodes();
    void drawBackground();
    // The redraw a scroll asked for: a move of the kept pictures when the scroll was horizontal
    // by whole device pixels over an unchanged layout, a whole render otherwise.
    void takeScrollRender(const glm::vec2& before, bool sameLayout);
    // Eased steps of the time scroll land on whole device pixels (never past the target).
    void snapEasedScroll(float before, bool wasEasing);
    // One part of the window: moved by the pending shift with the strips that come into view
    // (and its fixed areas) rendered anew, or rendered as asked.
    void drawPart(bool needsRender, const Rectf& rect, int contentIndex, platform::FboRef& target,
                  platform::FboRef& spare, TextureRef& picture, const Rectf* part, bool movable, float margin,
                  const Rectf* fixedArea);
    // Moves the play cursor through the seek path, so that playing music and following
    // devices jump with it.
    static void seekTo(int timeMs);
    float areaWidth() const { return areaRect.getWidth(); }

    platform::FboRef rulerFbo;
    platform::FboRef musicFbo;
    // The buffers the pictures are moved into on a scroll; the two of each part swap roles.
    platform::FboRef compositionSpare;
    platform::FboRef rulerSpare;
    platform::FboRef musicSpare;
    // Device pixels the time scroll moved (positive: to later times) since the pictures were
    // last drawn, shown by moving them rather than rendering them anew.
    int pictureShift = 0;
    bool shiftPending = false;
    TextureRef rulerTexture;
    TextureRef musicTexture;
    bool rulerNeedsRender = true;
    bool compositionNeedsRender = true;
    // The composition's next render covers only these lanes (a look change, nothing moved).
    bool compositionLanesOnly = false;
    Rectf compositionLanes;
    bool musicNeedsRender = true;
    bool autoScrollLeft = false;
    bool autoScrollRight = false;
    bool autoScrollUp = false;
    bool autoScrollDown = false;
    glm::vec2 autoScrollStep{0.0f, 0.0f};
    glm::vec2 lastMousePos{0.0f, 0.0f};
    int lastMouseKind = 0;
    bool scrollToSelectionPending = false;
    platform::MouseEvent lastMouseEvent;
    Rectf areaRect;
    Rectf rulerRect;
    Rectf compositionRect;
    Rectf musicRect;
    // The window rect as of the last layout; the ruler draws its lines over all of it.
    Rectf windowRect;
    std::shared_ptr<Composition> composition;
    std::shared_ptr<TimeRuler> timeRuler;
    std::shared_ptr<Music> music;
    std::shared_ptr<Waveform> waveform;
    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<History> history;
    std::shared_ptr<int> aliveToken = std::make_shared<int>(0);
};

} // namespace gm
