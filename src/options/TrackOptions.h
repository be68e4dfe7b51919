#pragma once
// The option panel of a track group: its name, device type, the LED counts of its subtracks,
// adding and removing a subtrack, and the frame-rate limit. Every change but the name is a whole
// configuration applied to all selected groups; the panel never edits a group's configuration
// in place. It polls the active group each frame, so it follows undo, the timeline's menus and
// an opened project by itself; a group of the custom device type hands over to that panel.
#include <memory>
#include <string>
#include <vector>

#include "model/DeviceConfig.h"
#include "model/TrackGroup.h"
#include "options/TrackPanelParts.h"
#include "ui/Content.h"
#include "widgets/Combobox.h"

namespace gm {

class Preview;
class TextArray;
class TrackList;
template <typename T>
class Fader;

class TrackOptions : public Content {
public:
    TrackOptions(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
                 std::shared_ptr<Preview> preview);
    ~TrackOptions() override;

    void update() override;
    void setComponents();
    void applyFpsLimit();
    void refreshNameField();

    // The subtrack counts moved to keep the type's total: missing LEDs go to the last subtrack,
    // excess LEDs come off from the back while every subtrack keeps one. False when that cannot
    // be done (more subtracks than LEDs); the counts are then left as given.
    static bool keepTotal(std::vector<int>& counts, int total);

    const std::shared_ptr<TextArray>& getNameField() const { return nameField; }
    const std::shared_ptr<Combobox<DeviceConfig>>& getDeviceSelector() const { return deviceSelector; }
    const std::shared_ptr<Fader<int>>& getFrameRateFader() const { return frameRateFader; }
    const std::vector<int>& getSubtrackResolutions() const { return subtrackResolutions; }
    bool isFpsLimit() const { return fpsLimit; }
    int getFrameRate() const { return frameRate; }
    int getBuildCount() const { return buildCount; }

private:
    void subtrackEdited();
    void addSubtrack();
    void removeSubtrack();
    void fpsLimitToggled(bool on);
    void apply(const DeviceConfig& config);

    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<Preview> preview;
    TrackGroupRef activeGroup;
    std::string trackName;
    DeviceConfig deviceConfig;
    trackPanelParts::SeenGroup last;
    std::shared_ptr<TextArray> nameField;
    std::shared_ptr<Combobox<DeviceConfig>> deviceSelector;
    std::vector<int> subtrackResolutions;
    bool fpsLimit = false;
    int maxColPerSec = -1;
    std::shared_ptr<Fader<int>> frameRateFader;
    int frameRate = -1;
    int buildCount = 0;
};

} // namespace gm
