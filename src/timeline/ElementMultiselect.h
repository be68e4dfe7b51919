#pragma once
// Selects elements by clicking: a plain click selects one element and makes it the main one,
// Ctrl+click adds or removes one, Shift+click selects every element of the block of lanes and
// times between the selection origin and the click. A click on empty lane space makes the
// track group under it the active group and leaves the element selection alone.
//
// An unselected element is selected on the press, so that a drag right after moves it; an
// element that was already selected is selected alone only on the release, so that a drag
// moves the whole selection. Main thread only.
#include <memory>

#include "timeline/SelectionOrigin.h"
#include "timeline/TrackEventManager.h"

namespace gm {

class ElementMultiselect : public TrackEventManager {
public:
    ElementMultiselect(std::shared_ptr<TrackList> trackList, SelectionOriginRef origin);

    void mouseDown(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;

private:
    SelectionOriginRef origin;
};

} // namespace gm
