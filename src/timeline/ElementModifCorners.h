#pragma once
// The two small handles in the top corners of an element: pointing at one announces the
// transition element a click makes there (gradient, flash, solid colour or crossfade, with the
// colours of the element and of its neighbour on that side); the click hands it to the element
// placement, anchored at the corner's time. Main thread only.
#include <memory>
#include "core/Color.h"
#include "timeline/TrackEventManager.h"
namespace gm {
class ElementPlacement;
class ElementModifCorners : public TrackEventManager {
public:
    ElementModifCorners(const std::shared_ptr<TrackList>& trackList, std::shared_ptr<ElementPlacement> placement);
    void setActive(bool value) override;
    void mouseMove(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    void keyUp(KeyEvent& e) override;
    bool cancel() override;
    int getCorner() const { return corner; }
    int getCornerTime() const { return cornerTime; }
    // Whether the kind shows handles, with Shift held or not.
    static bool hasHandles(ElementType type, bool shift);
    // The cursor a click on a handle announces; -1 when it makes nothing.
    static int cursorFor(ElementType type, bool shift);
private:
    bool hoverTest(const MouseEvent& e);
    AbstractElementRef createElement(bool shift) const;
    Color rightColor;
    Color leftColor;
    int corner = 0;
    AbstractElementRef hovered;
    TrackRef lane;
    int cornerTime = -1;
    std::shared_ptr<ElementPlacement> placement;
};
} // namespace gm
