#pragma once
// Puts a new element onto the timeline. Another manager (crossfade grab, library drop, colour
// corner) hands over an element and its target lanes; from the next mouse move on, a copy on
// every lane of a lane range follows the pointer, from the element's anchor time to the time
// under the pointer, and the next button press or release inserts the copies. Main thread only.
#include <memory>
#include <vector>
#include "model/ElementDevicePair.h"
#include "timeline/EditingElementsManager.h"
namespace gm {
class ImgElement;
class ElementPlacement : public EditingElementsManager {
public:
    explicit ElementPlacement(const std::shared_ptr<TrackList>& trackList);
    // element lies on no lane, its start time is the anchor; spreadImages: a library drop.
    void addElement(AbstractElementRef element, std::vector<TrackRef> tracks, bool spreadImages);
    void mouseDown(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void mouseMove(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    void keyUp(KeyEvent& e) override;
    bool cancel() override;
    void drawEdited() override;
    std::vector<AbstractElementRef> editedElements() override;
    bool isPending() const { return pending; }
    int getFirstTrack() const { return firstTrack; }
    int getLastTrack() const { return lastTrack; }
    // How many lane filters of this manager the track list holds.
    long getLaneFilterCount() const { return laneFilterHeld.use_count() - 1; }
    // Spreads one picture over the lanes, each lane showing its share by physical length.
    static void spreadImageOverTracks(ImgElement& image, const TrackRef& lane, const std::vector<TrackRef>& lanes,
                                      bool lockSize);
private:
    void follow(MouseEvent& e);
    void activate(unsigned modifiers);
    void createCopies(const AbstractElementRef& element);
    void placeCopies();
    void reset();
    void setShiftDown(bool down);
    void updateTrackRange(const glm::vec2& pos);
    void updateCopyTimes();
    void applyImageLayout();
    void spreadImagesOverRange();
    void announceCopies();
    void spreadImagesInGroups();
    void finish(MouseEvent& e);
    bool shiftDown = false;
    bool spreadImages = false;
    std::vector<TrackRef> targetTracks;
    std::vector<AbstractElementRef> copies;
    int anchorTime = -1;
    bool pending = false;
    int firstTrack = -1;
    int lastTrack = -1;
    std::shared_ptr<int> filterToken = std::make_shared<int>(0);
    // Each registered lane filter holds a copy.
    std::shared_ptr<int> laneFilterHeld = std::make_shared<int>(0);
};
} // namespace gm
