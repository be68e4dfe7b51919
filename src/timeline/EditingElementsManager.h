#pragma once
// A manager that edits elements. It draws the elements of its gesture inside the track list's
// drawing (over the lanes' elements, under the headers) and, while active, puts them in place
// of the stored ones where the track list reports its main element, the main element's
// duration and the selection's start time, so that the option panels, the tool bar's time
// fields, the ruler and the snapping see the element being edited. The track list keeps the
// registrations for good; they do nothing once the manager is gone.
#include <memory>
#include <vector>

#include "timeline/TrackEventManager.h"

namespace gm {

class EditingElementsManager : public TrackEventManager {
public:
    explicit EditingElementsManager(std::shared_ptr<TrackList> trackList);

    // Draws the elements being edited; called from the track list's drawing.
    virtual void drawEdited();
    // The elements the running gesture edits.
    virtual std::vector<AbstractElementRef> editedElements();

protected:
    void addCallbacksEditedElements();
    void addFilterMainElement();
    void addFilterDuration();
    void addFilterStartTime();

private:
    std::shared_ptr<int> aliveToken = std::make_shared<int>(0);
};

} // namespace gm
