/*
 * Keeps a drawn cursor and one tooltip in step with the mouse. Mouse events and tooltip requests
 * only record positions and states; update then compares the wanted kind with the last one
 * applied, calls the show or hide callback, and moves the tooltip from pending through fading in
 * and shown to fading out. Drawing reads the outcome. The kind and the pictures are static, so
 * components can set them without the instance, while the rest of the state belongs to the single
 * object.
 */
#include "core/Cursor.h"

#include <cmath>

#include "core/Draw.h"
#include "core/TextUtils.h"
#include "platform/App.h"
#include "platform/Files.h"
#include "platform/FrameRequest.h"
#include "platform/GlTexture.h"
#include "platform/ImageIo.h"
#include "platform/Log.h"

namespace gm {

int Cursor::currentKind = -1;
std::map<int, CursorImage> Cursor::images;

namespace {

struct CursorPicture {
    int kind;
    const char* file;
    Rectf rect; // relative to the mouse: where the picture's hot spot meets it
};

const CursorPicture pictures[] = {
    {cursorResizeHorizontal, "cHori.png", {-10.0f, -7.0f, 10.0f, 7.0f}},
    {cursorResizeVertical, "cVerti.png", {-6.5f, -9.5f, 6.5f, 9.5f}},
    {cursorResizeDiagonal, "cDiagonalA.png", {-10.0f, -10.0f, 10.0f, 10.0f}},
    {cursorText, "cText.png", {-4.5f, -9.0f, 4.5f, 9.0f}},
    {cursorDragTrack, "cDragTrack.png", {-10.0f, -10.0f, 22.0f, 10.0f}},
    {cursorDragTrackCopy, "cDragTrackDup.png", {-10.0f, -10.0f, 22.0f, 10.0f}},
    {cursorConvertSolid, "cConvSolid.png", {0.0f, 0.0f, 19.0f, 15.0f}},
    {cursorConvertGradient, "cConvGradient.png", {0.0f, 0.0f, 19.0f, 15.0f}},
    {cursorConvertFlash, "cConvFlash.png", {0.0f, 0.0f, 19.0f, 15.0f}},
    {cursorConvertCrossfade, "cConvCrossfade.png", {0.0f, 0.0f, 19.0f, 15.0f}},
    {cursorDragCrossfade, "cDragCrossfade.png", {-10.0f, -7.0f, 24.0f, 15.0f}},
};

Rectf moved(const Rectf& r, const glm::vec2& by) { return Rectf(r.x1 + by.x, r.y1 + by.y, r.x2 + by.x, r.y2 + by.y); }

} // namespace

Cursor& Cursor::getInstance() {
    static Cursor instance;
    return instance;
}

Cursor::Cursor() : tooltipText("", 13.0f) {
    tooltipText.setColor(ColorA(1.0f, 1.0f, 1.0f, 1.0f));
}

void Cursor::loadCursors() {
    for (const CursorPicture& p : pictures) {
        // A kind already in the map is left alone, so calling this again loads only what is
        // absent.
        if (images.count(p.kind)) continue;
        const TextureRef texture = platform::Texture2d::create(platform::loadImage(platform::assetDir() / p.file));
        images.emplace(p.kind, CursorImage{texture, p.rect});
    }
}

void Cursor::releaseCursors() {
    images.clear();
    // The glyphs share the font cache's textures, which go with the context too.
    getInstance().clearTooltip();
}

void Cursor::setup(std::function<void()> onSystem, std::function<void()> onDrawn) {
    LW_LOG_I("cursor setup ");
    lastKind = currentKind;
    onSystemCursor = std::move(onSystem);
    onDrawnCursor = std::move(onDrawn);
}

void Cursor::setClock(std::function<double()> c) { clock = std::move(c); }

void Cursor::setWindowSizeSource(std::function<glm::ivec2()> source) { windowSizeSource = std::move(source); }

double Cursor::now() const { return clock ? clock() : platform::App::getElapsedSeconds(); }

// With neither a source nor an application the size is 0 x 0, which puts every mouse position
// outside and keeps the system arrow.
glm::ivec2 Cursor::windowSize() const {
    if (windowSizeSource) return windowSizeSource();
    if (platform::App* app = platform::App::get()) return app->getWindow().getSize();
    return {0, 0};
}

void Cursor::setTooltip(const std::string& text, const Rectf& area) { getInstance().request(text, area); }

void Cursor::showTooltipAtMouse(const std::string& text) {
    Cursor& c = getInstance();
    // The area is built from the current mouse position, so the same text asked for after a move
    // counts as a new request and waits again.
    c.request(text, moved(Rectf(-5.0f, -5.0f, 5.0f, 5.0f), c.mousePos));
}

const std::string& Cursor::getTooltipText() { return getInstance().tooltipText.getText(); }

const Rectf& Cursor::getTooltipArea() { return getInstance().tooltipArea; }

void Cursor::request(const std::string& text, const Rectf& area) {
    // The replacement must come before the comparison, because the stored text is the replaced
    // one; comparing the raw text could restart the delay on each repeat.
    const std::string shown = utils::replaceNonAscii(text, '?');
    // Components repeat their request on every mouse move; only a new one restarts the delay.
    if (area == tooltipArea && shown == tooltipText.getText()) return;
    tooltipText.setText(shown);
    tooltipArea = area;
    tooltipRequestTime = now();
    // Starting at alpha 0 hides the previous tooltip at once instead of fading it. An empty text
    // runs through the same states, but draw shows nothing for it.
    tooltipState = tooltipPending;
    tooltipAlpha = 0.0f;
}

void Cursor::onMouseMove(const platform::MouseEvent& e) {
    mousePos = glm::vec2(e.getPos());
    // Leaving the area also cancels a tooltip that is still pending: its alpha is 0, so the next
    // update takes it to -0.2 and clears it before it was ever seen.
    if (!tooltipText.getText().empty() && !tooltipArea.contains(mousePos)) tooltipState = tooltipFadingOut;
}

void Cursor::onMouseDrag(const platform::MouseEvent& e) {
    // A drag dismisses the tooltip even while the mouse is still inside its area.
    if (!tooltipText.getText().empty()) tooltipState = tooltipFadingOut;
    mousePos = glm::vec2(e.getPos());
}

void Cursor::showSystemCursor() {
    // Before setup there is no application cursor to show or hide.
    if (onSystemCursor) onSystemCursor();
    drawnCursorActive = false;
    // Recorded even when the kind has no picture, otherwise the mismatch would call the callback
    // again on each update.
    lastKind = currentKind;
}

void Cursor::update() {
    // lastKind is compared, not currentKind, since components have already written the new kind by
    // the time update runs; lastKind moves only inside updateState.
    const int kindBefore = lastKind, stateBefore = tooltipState;
    updateState();
    // The drawn cursor changed picture, or a tooltip is appearing, fading or gone.
    if (lastKind != kindBefore || tooltipState != stateBefore || tooltipState == tooltipFadingIn ||
        tooltipState == tooltipFadingOut)
        platform::requestFrame();
}

void Cursor::updateState() {
    const glm::ivec2 size = windowSize();
    // Rounding up makes the far edge strict: in a window 800 wide, 799.0 is inside, while 799.5
    // becomes 800 and is outside.
    const glm::ivec2 m(int(std::ceil(mousePos.x)), int(std::ceil(mousePos.y)));
    const bool inside = m.x >= 0 && m.x < size.x && m.y >= 0 && m.y < size.y;
    if (!inside) {
        // The wanted kind is dropped as well, so a component has to set it again once the mouse is
        // back.
        currentKind = -1;
        if (lastKind != -1) showSystemCursor();
    } else if (currentKind != lastKind) {
        if (currentKind == -1 || !images.count(currentKind)) {
            showSystemCursor();
        } else {
            // Hide and show run only between the arrow and a drawn picture, not between pictures.
            if (!drawnCursorActive && onDrawnCursor) onDrawnCursor();
            drawnCursorActive = true;
            lastKind = currentKind;
        }
    }

    switch (tooltipState) {
    case tooltipPending:
        if (now() - tooltipRequestTime > tooltipDelay) {
            tooltipState = tooltipFadingIn;
            // The box is placed once, at the mouse position when the delay ends, and does not
            // follow later moves.
            layoutTooltip();
        } else {
            break;
        }
        // Falls through so that the first fade step happens in the same update as the layout.
        [[fallthrough]];
    case tooltipFadingIn:
        // Steps of 0.2 reach full opacity after about five updates, so the length of the fade
        // depends on the frame rate and not on the clock.
        tooltipAlpha = std::min(tooltipAlpha + fadeStep, 1.0f);
        if (tooltipAlpha >= 1.0f) tooltipState = tooltipShown;
        break;
    case tooltipFadingOut:
        tooltipAlpha -= fadeStep;
        if (tooltipAlpha < 0.0f) clearTooltip();
        break;
    default:
        break;
    }
}

void Cursor::layoutTooltip() {
    const glm::vec2 text = Draw::measureMultilineText(tooltipText.getText(), tooltipText.getFontSize());
    // The box is the text plus 10 across and 6 down, starting 20 below the mouse. When it is
    // flipped up, the shift by its height plus 30 puts its lower edge 10 above the mouse.
    tooltipBox = moved(Rectf(0.0f, 0.0f, text.x + 10.0f, text.y + 6.0f), mousePos + glm::vec2(0.0f, 20.0f));
    const glm::vec2 window(windowSize());
    // Above the mouse near the bottom edge, inside the window at the right edge.
    if (tooltipBox.y2 > window.y) tooltipBox = moved(tooltipBox, {0.0f, -(tooltipBox.getHeight() + 30.0f)});
    if (tooltipBox.x2 > window.x) tooltipBox = moved(tooltipBox, {-(tooltipBox.x2 - window.x), 0.0f});
}

// The cursor picture is drawn first, so the tooltip covers it where they overlap. A kind without a
// picture draws nothing here, as the system arrow stands in for it.
void Cursor::draw() {
    if (currentKind != -1) {
        auto it = images.find(currentKind);
        if (it != images.end()) Draw::texture(it->second.texture, moved(it->second.rect, mousePos));
    }
    if (tooltipText.getText().empty() || !(tooltipAlpha > 0.0f)) return;
    Draw::rect(moved(tooltipBox, {3.0f, 4.0f}), ColorA(0.0f, 0.0f, 0.0f, 0.33f));
    Draw::rect(tooltipBox, ColorA(0.08f, 0.08f, 0.08f, tooltipAlpha));
    Draw::strokedRect(tooltipBox, ColorA(0.442f, 0.442f, 0.458f, tooltipAlpha), 1.0f);
    tooltipText.setColor(ColorA(1.0f, 1.0f, 1.0f, tooltipAlpha));
    Draw::textLine(tooltipText, tooltipBox.getUpperLeft() + glm::vec2(5.0f, 13.0f));
}

// The request time stays as it was, so if the delay has already passed, the next update starts the
// fade at once.
void Cursor::restartTooltip() {
    tooltipState = tooltipPending;
    tooltipAlpha = 0.0f;
}

// The alpha is kept, so a tooltip caught while fading out brightens again from where it was.
void Cursor::showTooltipNow() {
    tooltipState = tooltipFadingIn;
    layoutTooltip();
}

// The area stays, but the emptied text makes a repeat of the old request count as new, so the
// tooltip can come back.
void Cursor::clearTooltip() {
    tooltipText.setText("");
    tooltipText.glyphs.clear();
    tooltipState = tooltipIdle;
    tooltipAlpha = 0.0f;
}

} // namespace gm
