/*
 * Lays out, draws and feeds input to the tiles that a derived panel puts into the shared list.
 * While the panel is hidden, updates, mouse events and resizes are dropped, and show() catches up
 * with a fresh layout. Drawing is on demand: changes raise flags, newRender() gathers and clears
 * them, and changedPart() then tells whether the answer concerned only newly arrived tiles. It
 * therefore has to be asked after newRender().
 */
#include "library/Library.h"

#include <algorithm>
#include <cmath>

#include "core/Actions.h"
#include "core/Draw.h"
#include "core/Palette.h"

namespace gm {

namespace {
const glm::vec2 hintOffset(25.0f, 28.0f);
constexpr float hintFontSize = 13.0f;
} // namespace

Library::Library(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList)
    : Content(contentRect, windowRect), trackList(std::move(trackList)) {
    background = ColorA(colGrey12, 1.0f);
    hint.setSize(hintFontSize);
    hint.setText("Drop images here to import.");
    hint.setColor(ColorA(colGreyLight, 1.0f));
}

Library::~Library() {
    trackList.reset();
    tiles.clear();
}

void Library::arrangeTiles() {
    Rectf& content = *layoutRect;
    const Rectf& window = *parentRect;
    const float w = window.getWidth();
    // A window narrower than one column still shows one column rather than dividing by zero.
    const int columns = std::max(1, int(std::floor(w / columnWidth)));
    const int count = int(tiles.size());
    // Rounds up to whole rows: a window 450 wide has 4 columns, so 9 tiles make (9 + 3) / 4 = 3
    // rows and a height of 390. No tiles give 0 rows and a height of 0.
    const int rows = (count + columns - 1) / columns;
    content.x2 = window.x2;
    content.y2 = content.y1 + float(rows) * rowHeight;
    // The width left over is shared among the columns, so at 450 each is 112.5 wide, with its tile
    // centred by half a gap on either side.
    const float gap = w / float(columns) - Thumbnail::tileSize;
    for (int i = 0; i < count; ++i) {
        const int row = i / columns, column = i % columns;
        tiles[size_t(i)]->setPosition({content.x1 + float(column) * (Thumbnail::tileSize + gap) + gap / 2.0f,
                                       content.y1 + float(row) * rowHeight + tileTop});
    }
    setSize(content.getWidth(), content.getHeight());
    redraw = true;
}

void Library::update() {
    if (!visible) return;
    for (const ThumbnailRef& tile : tiles) tile->update();
}

void Library::resize() {
    if (visible) arrangeTiles();
}

void Library::mouseMove(MouseEvent& e) {
    if (!visible) return;
    for (const ThumbnailRef& tile : tiles) tile->mouseMove(e);
}

void Library::mouseDrag(MouseEvent& e) {
    if (!visible) return;
    for (const ThumbnailRef& tile : tiles) tile->mouseDrag(e);
}

void Library::mouseDown(MouseEvent& e) {
    if (!visible || tiles.empty()) return;
    for (const ThumbnailRef& tile : tiles) tile->mouseDown(e);
    // Runs after all tiles have seen the press, so their pressed state is settled. The first
    // pressed tile is reported and the search ends, which limits a press to one grabbed tile.
    for (const ThumbnailRef& tile : tiles) {
        if (tile->isPressed()) {
            libraryTileGrabbedAction.invoke(tile);
            return;
        }
    }
}

void Library::mouseUp(MouseEvent& e) {
    if (!visible) return;
    for (const ThumbnailRef& tile : tiles) tile->mouseUp(e);
}

void Library::show() {
    visible = true;
    redraw = true;
    // Needed because resize() does nothing while the panel is hidden, so the old positions may not
    // fit the window.
    arrangeTiles();
}

void Library::draw() {
    if (!visible) return;
    const Rectf& window = *parentRect;
    Draw::rect(window, background);
    if (!loading.load() && tiles.empty()) Draw::textLine(hint, window.getUpperLeft() + hintOffset);
    for (const ThumbnailRef& tile : tiles) tile->draw();
}

void Library::drawOverlay() {
    if (!visible) return;
    for (const ThumbnailRef& tile : tiles) tile->drawDragged();
}

bool Library::newRender() {
    bool changed = false;
    // consumeChanged() must stand on the left of the ||: the other way round, the first changed
    // tile would keep the later ones from being asked, and their flags would stay set.
    for (const ThumbnailRef& tile : tiles) changed = tile->consumeChanged() || changed;
    if (changed) redraw = true;
    const bool result = redraw || newTilesShown;
    // Kept for changedPart() before the flags are cleared. A full redraw wins: with both flags set
    // this is false and the whole panel is drawn.
    lastNewTilesOnly = !redraw && newTilesShown;
    lastNewTilesPart = newTilesPart;
    redraw = newTilesShown = false;
    return result;
}

bool Library::changedPart(Rectf& part) const {
    if (!lastNewTilesOnly) return false;
    part = lastNewTilesPart;
    return true;
}

} // namespace gm
