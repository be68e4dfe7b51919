#pragma once
// The preview panel's "Vertical" mode: one upright strip per track group of the active view,
// each showing what the group's LEDs display at the play cursor, with the group's name under
// it. Hovering a strip shows the name as a tooltip; a click selects the group and asks the
// timeline to scroll to it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/UiComponent.h"

namespace gm {

class PreviewSettings;
class TrackList;

class VerticalMonitor : public UiComponent {
public:
    VerticalMonitor(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, std::shared_ptr<TrackList> trackList,
                    std::shared_ptr<PreviewSettings> previewSettings);
    ~VerticalMonitor() override;

    void layout();

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(MouseEvent& event) override;
    void mouseDown(MouseEvent& event) override;
    bool newRender() override;

    const std::vector<Rectf>& getStrips() const { return strips; }
    float getSlotWidth() const { return slotWidth; }

private:
    // A strip grown by 16 points above and below: the area that reacts to the mouse.
    static Rectf hitArea(const Rectf& strip);
    bool inClip(const MouseEvent& event) const;

    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<PreviewSettings> previewSettings;
    std::vector<Rectf> strips;
    float slotWidth = 0.0f;
    int shownMode = -1;
    int shownCursor = 0;
    bool shownPlaying = false;
    // Marks of the changes of the elements under the cursor and of the main elements seen here.
    uint64_t seenCurrentElements = 0;
    uint64_t seenMainElements = 0;
    int shownSelection = -1;
    std::vector<std::string> shownNames;
};

} // namespace gm
