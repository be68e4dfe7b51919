#pragma once
// A library panel: lays its tiles out in a grid of 100 px columns and 130 px rows inside the
// library window, draws them, hands them the mouse, and tells the timeline which tile a press
// picked up (libraryTileGrabbedAction), so that the tile can be carried onto the lanes. The
// carried tile draws itself in the overlay pass, over the timeline. Main thread only.
#include <atomic>
#include <memory>
#include <vector>

#include "core/TextLine.h"
#include "effects/Thumbnail.h"
#include "model/TrackList.h"
#include "ui/Content.h"

namespace gm {

class Library : public Content {
public:
    static constexpr float columnWidth = 100.0f;
    static constexpr float rowHeight = 130.0f;
    static constexpr float tileTop = 15.0f;

    // contentRect: the panel's rect in the scrolled area (the window places its top-left
    // corner, the panel sets its right and bottom edges); windowRect: the visible area, which
    // the tiles use for their hit tests. Both belong to the window.
    Library(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList);
    ~Library() override;

    void update() override;
    void resize() override;
    void mouseMove(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void show() override;
    void draw() override;
    void drawOverlay() override;
    bool newRender() override;
    bool changedPart(Rectf& part) const override;

    // Places the tiles in the grid and sizes the panel to its rows.
    void arrangeTiles();

    const std::vector<ThumbnailRef>& getTiles() const { return tiles; }
    // True while a picture folder is loaded into the panel; the empty-panel hint waits for it.
    void setLoading(bool value) { loading.store(value); }
    bool isLoading() const { return loading.load(); }

protected:
    std::vector<ThumbnailRef> tiles;
    std::shared_ptr<TrackList> trackList;
    std::atomic<bool> loading{false};
    // Tiles that arrived in view where the panel showed nothing yet: only their rows need
    // drawing over the kept picture; a redraw asked for beside them draws it all.
    bool newTilesShown = false;
    Rectf newTilesPart;

private:
    bool lastNewTilesOnly = false;
    Rectf lastNewTilesPart;
    TextLine hint;
};

} // namespace gm
