#pragma once
// Carries a library tile onto the lanes: a press on a tile arms it, the drag picks the lanes
// under the pointer and outlines them, and the release makes a new element of the tile's kind
// at the time under the pointer and hands it to the element placement, which lets the user
// stretch it to its length. Main thread only.
#include <memory>
#include <vector>

#include "timeline/TrackEventManager.h"

namespace gm {

class ElementPlacement;
class Thumbnail;

class ElementFromLib : public TrackEventManager {
public:
    ElementFromLib(const std::shared_ptr<TrackList>& trackList, const std::shared_ptr<ElementPlacement>& placement);
    ~ElementFromLib() override;

    void mouseDrag(MouseEvent& e) override;
    // Ends the carry even when an earlier manager took the release.
    void mouseUp(MouseEvent& e) override;
    void draw() override;

    const std::shared_ptr<Thumbnail>& getTile() const { return tile; }
    const std::vector<TrackRef>& getTargetTracks() const { return targetTracks; }
    const AbstractElementRef& getElement() const { return element; }
    int getDropTime() const { return dropTime; }

private:
    void findTargetTracks(const glm::vec2& pos);
    void drop();

    std::shared_ptr<Thumbnail> tile;
    AbstractElementRef element;
    std::vector<TrackRef> targetTracks;
    int dropTime = -1;
    std::shared_ptr<ElementPlacement> placement;
    // The global tile action and the track list's filters outlive a manager made in a test.
    std::shared_ptr<int> aliveToken = std::make_shared<int>(0);
};

} // namespace gm
