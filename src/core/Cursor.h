#pragma once
// The application-drawn mouse cursor and the tooltips. Components write a CursorKind into
// Cursor::currentKind while the mouse is over them and hand tooltip requests to setTooltip; the
// one Cursor hides the system arrow while a drawn kind is active, draws its image at the mouse,
// and shows a requested tooltip once the mouse has stayed 0.3 s, fading it in and out over a
// few frames. The application feeds it the window's mouse moves and drags, calls update once a
// frame before the panels' update and draw after everything else, inside the window-sized
// drawing frame. Main thread only.
#include <functional>
#include <map>
#include <string>

#include <glm/vec2.hpp>

#include "core/Rect.h"
#include "core/TextLine.h"
#include "core/TextureRef.h"
#include "platform/MouseEvent.h"

namespace gm {

// The cursor shapes; -1 is the system arrow.
enum CursorKind : int {
    cursorSystem = -1,
    cursorResizeHorizontal = 0,
    cursorResizeVertical = 1,
    cursorResizeDiagonal = 2,
    cursorText = 3,
    cursorDragTrack = 4,
    cursorDragTrackCopy = 5,
    cursorConvertSolid = 6,
    cursorConvertGradient = 7,
    cursorConvertFlash = 8,
    cursorConvertCrossfade = 9,
    cursorDragCrossfade = 10,
};

// One drawn cursor: its picture and where it lies relative to the mouse.
struct CursorImage {
    TextureRef texture;
    Rectf rect;
};

class Cursor {
public:
    enum TooltipState {
        tooltipIdle = 0,
        tooltipPending = 1,
        tooltipFadingIn = 2,
        tooltipShown = 3,
        tooltipFadingOut = 4,
    };

    static constexpr double tooltipDelay = 0.3;
    static constexpr float fadeStep = 0.2f;

    // Made on first use; a tooltip request from any part creates it, with or without a GL context.
    static Cursor& getInstance();

    static int currentKind;
    static std::map<int, CursorImage> images;
    static void setKind(int kind) { currentKind = kind; }
    static int getKind() { return currentKind; }

    // Repeating the request of the current text and area keeps its delay and a visible tooltip.
    static void setTooltip(const std::string& text, const Rectf& area);
    // A 10 x 10 area around the mouse.
    static void showTooltipAtMouse(const std::string& text);
    static const std::string& getTooltipText();
    static const Rectf& getTooltipArea();

    // Loads the eleven pictures into images; needs the GL context. An entry already there stays.
    void loadCursors();
    // Drops the pictures while the GL context still exists (shut-down, tests).
    static void releaseCursors();
    // Before the first update: logs, takes the current kind and the callbacks that bring the
    // system arrow back and hide it for a drawn cursor.
    void setup(std::function<void()> onSystemCursor, std::function<void()> onDrawnCursor);
    // The seams to the application: its clock in seconds and its window size in points.
    // By default the running application's.
    void setClock(std::function<double()> clock);
    void setWindowSizeSource(std::function<glm::ivec2()> windowSize);

    void onMouseMove(const platform::MouseEvent& e);
    void onMouseDrag(const platform::MouseEvent& e);
    void update();
    void draw();
    void layoutTooltip();

    void hideTooltip() { tooltipState = tooltipFadingOut; }
    // Pending again from the last request's time.
    void restartTooltip();
    void showTooltipNow();
    void holdTooltip() { tooltipState = tooltipShown; }
    void clearTooltip();

    int getTooltipState() const { return tooltipState; }
    float getTooltipAlpha() const { return tooltipAlpha; }
    const Rectf& getTooltipBox() const { return tooltipBox; }
    const glm::vec2& getMousePos() const { return mousePos; }
    bool isDrawnCursorActive() const { return drawnCursorActive; }

private:
    void updateState();
    Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    void request(const std::string& text, const Rectf& area);
    void showSystemCursor();
    glm::ivec2 windowSize() const;
    double now() const;

    std::function<double()> clock;
    std::function<glm::ivec2()> windowSizeSource;
    std::function<void()> onSystemCursor;
    std::function<void()> onDrawnCursor;
    int lastKind = -1;
    bool drawnCursorActive = false;
    int tooltipState = tooltipPending;
    Rectf tooltipArea{0.0f, 0.0f, 0.0f, 0.0f};
    TextLine tooltipText;
    double tooltipRequestTime = 0.0;
    glm::vec2 mousePos{0.0f, 0.0f};
    Rectf tooltipBox;
    float tooltipAlpha = 0.0f;
};

} // namespace gm
