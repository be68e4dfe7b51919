/*
 * Shows the music row of the timeline and turns mouse input there into loading and seeking.
 * Loading, the music itself and its drawing are left to the waveform, while this class keeps the
 * seeking state. Queued events are taken in update, and changes in hover or visibility set redraw,
 * which newRender reports once and clears.
 */
#include "timeline/Music.h"

#include <utility>

#include "core/Actions.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "core/MediaExtensions.h"
#include "core/TextUtils.h"
#include "platform/Dialogs.h"
#include "platform/Log.h"
#include "timeline/TimelineState.h"

namespace gm {

// The rectangles are kept as pointers, so later layout changes are seen here and both must outlive
// this object.
Music::Music(Rectf& viewRect, Rectf& rowRect, std::shared_ptr<Waveform> waveform)
    : Content(viewRect, rowRect), viewRect(&viewRect), rowRect(&rowRect), waveform(std::move(waveform)) {}

Music::~Music() = default;

void Music::openMusicDialog() {
    const std::filesystem::path path =
        platform::Dialogs::getOpenFilePath(musicDir, getSupportedExtensions(), musicFilterName);
    waveform->loadMusic(path, true);
}

// The waveform keeps its button relative to the row: x = 10 in a row starting at 200 becomes 210.
Rectf Music::loadButtonArea() const {
    const Rectf& b = waveform->loadButtonRect;
    return Rectf(b.x1 + rowRect->x1, b.y1 + rowRect->y1, b.x2 + rowRect->x1, b.y2 + rowRect->y1);
}

void Music::update() {
    if (consumeEvent(EventCode::loadMusic)) openMusicDialog();
    if (consumeEvent(EventCode::removeMusic)) waveform->clearMusic();
    cancelLoadOnEscape();
    waveform->update();
}

bool Music::cancelLoadOnEscape() {
    // Escape is only taken while it has a load to cancel.
    if (!waveform->isLoadingMusic() || !consumeEvent(EventCode::escape)) return false;
    waveform->cancelLoad();
    return true;
}

void Music::resize() {}

void Music::mouseMove(MouseEvent& e) {
    if (e.isHandled() || !visible) return;
    const glm::vec2 p(e.getPos());
    // With music loaded the whole row shows its name, and the button is not tested.
    if (waveform->hasMusic()) {
        if (rowRect->contains(p)) Cursor::setTooltip(utils::replaceNonAscii(waveform->getMusicName(), '_'), *rowRect);
        return;
    }
    const Rectf button = loadButtonArea();
    if (button.contains(p)) {
        waveform->loadButtonHovered = true;
        Cursor::setTooltip("Load Music...", button);
        redraw = true;
    } else if (waveform->loadButtonHovered) {
        waveform->loadButtonHovered = false;
        redraw = true;
    }
}

void Music::mouseDown(MouseEvent& e) {
    if (e.isHandled()) return;
    const glm::vec2 p(e.getPos());
    const bool inRow = rowRect->contains(p);
    if (inRow) {
        LW_LOG_I("WAVEFORM");
        showOptionsAction.invoke(ElementType(audioOptionsKey));
    }
    if (!visible) return;
    // Returning here keeps a press on the button from also moving the time cursor.
    if (!waveform->hasWaveform() && loadButtonArea().contains(p)) {
        openMusicDialog();
        return;
    }
    if (inRow && !e.isAltDown()) {
        timeCursor = timeUnderMouse;
        seekAction(timeCursor);
        seeking = true;
        snapToCursor = false;
    }
}

void Music::mouseDrag(MouseEvent&) {
    // The row is not tested again, so a seek begun inside it goes on when the mouse leaves it.
    if (!seeking) return;
    timeCursor = timeUnderMouse;
    seekAction(timeCursor);
}

void Music::mouseUp(MouseEvent&) { seeking = false; }

void Music::show() {
    visible = true;
    for (const auto& child : children) child->resize();
    redraw = true;
}

void Music::draw() {
    if (!visible) return;
    Draw::rect(*rowRect, ColorA(0.066f, 0.152f, 0.136f, 1.0f));
    waveform->draw({viewRect->x1, rowRect->y1 + 1.0f});
    waveform->drawStatus(rowRect->getUpperLeft());
}

void Music::drawOverlay() {}

bool Music::newRender() {
    // Called on its own line, because after || it would be skipped whenever redraw is set.
    const bool waveformChanged = waveform->newRender();
    const bool result = waveformChanged || redraw;
    redraw = false;
    return result;
}

} // namespace gm
