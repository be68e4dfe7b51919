#pragma once
// The overview of all track groups of the active view: a grid of squares, one per group,
// each showing what every lane of the group plays at the play cursor as a still picture cut
// from the current element's texture, the name under it, the active group outlined in white.
// A click selects the group and asks the timeline to scroll to it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/UiComponent.h"

namespace gm {

class PreviewSettings;
class TrackList;

class SquareMonitor : public UiComponent {
public:
    SquareMonitor(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, std::shared_ptr<TrackList> trackList,
                  std::shared_ptr<PreviewSettings> previewSettings);
    ~SquareMonitor() override;

    void layoutCells();

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(MouseEvent& event) override;
    void mouseDown(MouseEvent& event) override;
    bool newRender() override;

    const std::vector<Rectf>& getCells() const { return cells; }

private:
    bool accepts(const MouseEvent& event) const;

    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<PreviewSettings> previewSettings;
    std::vector<Rectf> cells;
    int lastPreviewMode = -1;
    bool lastPlaying = false;
    // Marks of the changes of the elements under the cursor and of the main elements seen here.
    uint64_t seenCurrentElements = 0;
    uint64_t seenMainElements = 0;
    int lastSelectedTrack = -1;
    std::vector<std::string> shownNames;
    size_t lastGroupCount = 0;
};

} // namespace gm
