#pragma once
// The option panel of a track group of the user's custom device type: the track panel's controls
// plus the custom device's LED count, column time at scale 1, LED density, first LED distance
// and preview kind. It edits the catalogue's single custom entry itself and applies a copy to
// the selected groups, so custom tracks made later start from the edited values. "Reset" takes
// the entry back from the settings' custom device.
#include <memory>
#include <string>
#include <vector>

#include "model/DeviceConfig.h"
#include "model/TrackGroup.h"
#include "options/TrackPanelParts.h"
#include "model/VisualizationType.h"
#include "ui/Content.h"
#include "widgets/Combobox.h"

namespace gm {

class Accordion;
class Preview;
class TextArray;
class TrackList;
template <typename T>
class Fader;

class TrackCustomOptions : public Content {
public:
    TrackCustomOptions(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
                       std::shared_ptr<Preview> preview);
    ~TrackCustomOptions() override;

    void update() override;
    void resize() override;
    void setComponents();
    std::shared_ptr<Accordion> appendAccordion(const std::string& title);
    void loadCustomDeviceValues();
    void applyCustomDevice();
    void refreshNameField();
    void reset();

    const std::shared_ptr<TextArray>& getNameField() const { return nameField; }
    const std::shared_ptr<Accordion>& getPreviewSection() const { return previewSection; }
    const std::shared_ptr<Combobox<VisualizationType>>& getPreviewKindSelector() const { return previewKindSelector; }
    const std::vector<int>& getSubtrackResolutions() const { return subtrackResolutions; }
    int getLedCount() const { return ledCount; }
    double getScaleOne() const { return scaleOne; }
    float getLedDensity() const { return ledDensity; }
    float getPivotDistance() const { return pivotDistance; }
    VisualizationType getPreviewKind() const { return previewKind; }
    bool isFpsLimit() const { return fpsLimit; }
    int getBuildCount() const { return buildCount; }

private:
    void subtrackEdited();
    void addSubtrack();
    void removeSubtrack();
    void applySegments(std::vector<DeviceSegment> segments);

    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<Preview> preview;
    TrackGroupRef activeGroup;
    std::string trackName;
    DeviceConfig deviceConfig;
    trackPanelParts::SeenGroup last;
    std::shared_ptr<TextArray> nameField;
    std::shared_ptr<Fader<int>> frameRateFader;
    int frameRate = 100;
    bool previewSettingOpen = false;
    std::vector<int> subtrackResolutions;
    int ledCount = 0;
    VisualizationType previewKind{};
    float ledDensity = 0.0f;
    float pivotDistance = 0.0f;
    double scaleOne = 0.0;
    bool fpsLimit = false;
    int maxColPerSec = -1;
    std::shared_ptr<Accordion> previewSection;
    std::shared_ptr<Combobox<VisualizationType>> previewKindSelector;
    int buildCount = 0;
};

} // namespace gm
