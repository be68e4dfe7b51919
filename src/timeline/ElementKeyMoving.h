#pragma once
// The arrow keys on the timeline. Without Ctrl they walk the play cursor and the selection:
// Left and Right move the cursor to the previous or next snap time and select the element
// found there on the selected lane, Up and Down select the lane above or below and the element
// at the cursor on it, Shift extends a block selection from the selection origin, Alt+Left/Right
// nudge the cursor by one pixel. With Ctrl the arrows edit the main element: Ctrl+Left/Right
// swap it with a touching neighbour or move it to the next snap time, Ctrl+Shift+Left/Right
// move one of its edges there, Ctrl+Up/Down carry it to another lane and Ctrl+Shift+Up/Down
// spread copies of it over several lanes. For these edits the element is lifted out of its
// lane and put back when Ctrl is released or the mouse is pressed.
//
// Alt+Up/Down is left alone: it is the zoom shortcut. Snap times are looked up by binary
// search on the lanes instead of being collected from the whole show on every key.
// Main thread only.
#include <memory>
#include <optional>

#include "timeline/EditingElementsManager.h"
#include "timeline/SelectionOrigin.h"

namespace gm {

class ElementKeyMoving : public EditingElementsManager {
public:
    static constexpr int playingMargin = 500;

    ElementKeyMoving(std::shared_ptr<TrackList> trackList, SelectionOriginRef origin);

    void keyDown(KeyEvent& e) override;
    void keyUp(KeyEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void draw() override;
    std::vector<AbstractElementRef> editedElements() override;

    const AbstractElementRef& getLifted() const { return lifted; }
    int getSourceRow() const { return sourceRow; }
    int getTargetRow() const { return targetRow; }

    // The largest snap time in [lo, before) and the smallest in (after, hi]: the marks, every
    // element edge of the shown lanes and, while shown, the markers.
    std::optional<int> lastSnapTimeBefore(int before, int lo) const;
    std::optional<int> firstSnapTimeAfter(int after, int hi) const;

private:
    AbstractElementRef cursorToPreviousTime();
    AbstractElementRef cursorToNextTime();
    AbstractElementRef selectElementAtCursor(const TrackRef& lane);
    void stepInTime(bool forward, bool shift);
    void selectAbove(bool shift);
    void selectBelow(bool shift);
    void selectTrackAt(int row, bool shift);
    void updateOrigin(const AbstractElementRef& found, bool shift);
    void liftMainElement();
    void moveLeft();
    void moveRight();
    void resizeEdge(bool forward);
    void moveUp();
    void moveDown();
    void spreadUp();
    void spreadDown();
    void moveRows(int delta);
    void setTargetRow(int row);
    void updateRowSelection();
    void placeLifted();
    // Exchanges the time slots of the main element and its neighbour when the two touch.
    bool swapWithNeighbour(bool forward);
    void nudgeCursor(int direction);

    AbstractElementRef lifted;
    int sourceRow = 0;
    int targetRow = 0;
    SelectionOriginRef origin;
};

} // namespace gm
