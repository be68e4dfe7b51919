#pragma once
// Selects elements with a rubber-band rectangle: a press on empty lane space (or anywhere with
// Alt) starts it, the drag stretches it, and every element whose rectangle meets it becomes
// selected. Shift adds the rectangle to the selection of the press, Ctrl toggles it against
// that selection. While it runs it takes the drag, the release and the keys.
//
// The selection is rebuilt on every pointer move as if from scratch, but only the elements
// that can change are touched: those of the selection at the press and those the rectangle
// met last time or meets now, found by binary search on the lanes the rectangle crosses. A
// drag over a long show costs what the rectangle covers. Main thread only.
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "model/Track.h"
#include "timeline/TrackEventManager.h"

namespace gm {

class ElementAreaSelection : public TrackEventManager {
public:
    explicit ElementAreaSelection(std::shared_ptr<TrackList> trackList);

    void mouseDown(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    void keyUp(KeyEvent& e) override;
    void draw() override;

    // The rectangle's corners in window coordinates.
    glm::vec2 getStartPoint() const;
    const glm::vec2& getCurrentPoint() const { return currentPoint; }

private:
    void start(const MouseEvent& e, const glm::vec2& point);
    void rebuildSelection();
    void applyModifiers(unsigned modifiers);
    void finish();

    glm::vec2 startOffset{0.0f, 0.0f};
    glm::vec2 currentPoint{0.0f, 0.0f};
    std::vector<AbstractElementRef> initialSelection;
    bool addFlag = false;
    bool toggleFlag = false;
    bool rebuiltOnce = false;

    // Elements whose flags the gesture may have changed, with their lanes (to redraw them).
    struct Touched {
        AbstractElementRef element;
        Track* lane;
    };
    std::vector<Touched> inRect;
    std::vector<Touched> initial;
    std::vector<AbstractElementRef> formerMains;
};

} // namespace gm
