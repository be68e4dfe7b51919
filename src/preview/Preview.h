#pragma once
// The content of the preview window: the active group's prop in one of three modes
// ("Dynamic" animated, "Static" still, "Vertical" strips of all groups), with the mode
// buttons, the play/pause toggle, the rotation speed of the active prop kind and the "Flip:"
// boxes. Everything it edits lives in the shared PreviewSettings.
#include <functional>
#include <memory>
#include <vector>

#include "ui/Content.h"

namespace gm {

class AnimatedMonitor;
class CheckBox;
class PreviewSettings;
class SquareMonitor;
class StaticMonitor;
class TrackList;
class VerticalMonitor;
template <typename T>
class TextArrayNumeric;

class Preview : public Content {
public:
    Preview(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
            std::shared_ptr<PreviewSettings> previewSettings);
    ~Preview() override;

    // Drops the active group's preview data and asks for a redraw; the option panels call it
    // after each change they make.
    void refresh();
    void setMode(int mode);
    // Makes the club trail buffers rebuild: at the end of the show and before a project reset.
    void runRefreshCallback() const { cllbckSetRefreshFboVisualization(); }
    // Copies stay safe to run after the panel is gone: they then do nothing.
    const std::function<void()>& getRefreshCallback() const { return cllbckSetRefreshFboVisualization; }

    void update() override;
    void resize() override;
    void draw() override;
    // Also while the panel is hidden, as its window asks.
    bool newRender() override;

    const std::shared_ptr<AnimatedMonitor>& getAnimatedMonitor() const { return animatedMonitor; }
    const std::shared_ptr<StaticMonitor>& getStaticMonitor() const { return staticMonitor; }
    const std::shared_ptr<VerticalMonitor>& getVerticalMonitor() const { return verticalMonitor; }
    const std::shared_ptr<SquareMonitor>& getSquareMonitor() const { return squareMonitor; }
    // The speed field of a prop kind (1-7; any other kind is the poi's).
    const std::shared_ptr<TextArrayNumeric<float>>& getSpeedField(int visualization) const;
    const std::shared_ptr<CheckBox>& getFlipBuugengBox() const { return flipBuugengBox; }
    const std::shared_ptr<CheckBox>& getFlipClubBox() const { return flipClubBox; }
    const Rectf& getPanelRect() const { return panelRect; }
    const Rectf& getVerticalRect() const { return verticalRect; }
    const Rectf& getMonitorRect() const { return monitorRect; }
    const Rectf& getSquareRect() const { return squareRect; }

private:
    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<PreviewSettings> settings;
    std::shared_ptr<AnimatedMonitor> animatedMonitor;
    std::shared_ptr<StaticMonitor> staticMonitor;
    std::shared_ptr<VerticalMonitor> verticalMonitor;
    std::shared_ptr<SquareMonitor> squareMonitor;
    // Poi, hoop, buugeng, club, cyr wheel, wand, staff: indexed by prop kind - 1.
    std::vector<std::shared_ptr<TextArrayNumeric<float>>> speedFields;
    std::shared_ptr<CheckBox> flipBuugengBox;
    std::shared_ptr<CheckBox> flipClubBox;
    std::vector<std::shared_ptr<UiComponent>> typeControls;
    std::vector<std::shared_ptr<UiComponent>> dynamicControls;
    std::vector<std::shared_ptr<UiComponent>> staticControls;
    int cachedVisualization = 0;
    int currentMode = 0;
    Rectf panelRect{0, 0, 800, 600};
    Rectf verticalRect, monitorRect, squareRect;
    std::function<void()> cllbckSetRefreshFboVisualization;
    // Cleared when the panel goes, so that the hooks it left in the model do nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace gm
