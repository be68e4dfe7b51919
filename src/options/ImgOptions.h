#pragma once
// The option panel of image elements: the picture's name and size, then four collapsible
// sections: "Sizing", "Transformations", "Adjustments" and "FPS Settings". A change goes at once
// to every selected image element of the shown lanes. Without an image element as the main
// element the panel edits the shared default image element and shows only its header and the
// sizing section, with three per-prop defaults that elements placed later on lanes receive
// (applyPlacementDefaults, an observer of elementsPlacedAction). Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/ImgElement.h"
#include "model/DeviceSegment.h"
#include "model/ElementDevicePair.h"
#include "options/ElementOptions.h"

namespace gm {

class Accordion;
class CheckBox;
class ImgButton;
class ImgToggle;
class SimpleText;
class ToggleSwitch;
template <typename T>
class Fader;
template <typename T>
class TextArrayNumeric;

class ImgOptions : public ElementOptions<ImgElement> {
public:
    ImgOptions(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
               std::shared_ptr<Preview> preview);
    ~ImgOptions() override;

    void update() override;
    void draw() override;
    // In defaults mode only the header and the sizing section take input; the other sections
    // keep their place but are not drawn.
    void mouseMove(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void mouseDoubleClick(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;

    std::shared_ptr<Accordion> appendAccordion(const std::string& title);
    std::shared_ptr<ImgButton> addResetButton(Accordion& section, int eventCode);

    void resetSizing();
    void resetImageColorAdjustments();
    void resetImageTransformations();
    void resetFpsSettings();
    // The observer of elementsPlacedAction.
    void applyPlacementDefaults(const std::vector<utils::ElementDevicePair>& placed);

    // The three Enter callbacks of the sizing section: the typed value is applied even when it
    // equals the value shown.
    void onRepeatsEntered() { lastRepeats = -1.0; }
    void onScaleEntered() { lastScale = -1.0; }
    void onSpacingEntered() { lastSpacing = -1.0f; }

    const std::string& getLabel() const { return label; }
    const std::string& getImageSizeText() const { return imageSizeText; }
    const std::string& getColumnsPerSecondText() const { return columnsPerSecondText; }
    const std::vector<std::shared_ptr<Accordion>>& getSections() const { return sections; }
    const std::shared_ptr<SimpleText>& getHeaderText() const { return headerText; }
    const std::shared_ptr<SimpleText>& getImageSizeLabel() const { return imageSizeLabel; }
    const std::shared_ptr<SimpleText>& getColumnsPerSecondLabel() const { return columnsPerSecondLabel; }
    const std::shared_ptr<TextArrayNumeric<double>>& getRepeatsField() const { return repeatsField; }
    const std::shared_ptr<ImgToggle>& getLockToggle() const { return lockToggle; }
    const std::shared_ptr<ImgToggle>& getKeepOrigSizeToggle() const { return keepOrigSizeToggle; }
    const std::shared_ptr<Fader<double>>& getScaleFader() const { return scaleFader; }
    const std::shared_ptr<Fader<float>>& getSpacingFader() const { return spacingFader; }
    const std::shared_ptr<Fader<double>>& getRepeatVFader() const { return repeatVFader; }
    const std::shared_ptr<Fader<double>>& getHoopFader() const { return hoopFader; }
    const std::shared_ptr<Fader<double>>& getCyrWheelFader() const { return cyrWheelFader; }
    const std::shared_ptr<CheckBox>& getStaffMirrorBox() const { return staffMirrorBox; }
    const std::shared_ptr<CheckBox>& getFlipHBox() const { return flipHBox; }
    const std::shared_ptr<CheckBox>& getFlipVBox() const { return flipVBox; }
    const std::shared_ptr<CheckBox>& getMirrorHBox() const { return mirrorHBox; }
    const std::shared_ptr<CheckBox>& getMirrorVBox() const { return mirrorVBox; }
    const std::shared_ptr<Fader<float>>& getSpacingTopFader() const { return spacingTopFader; }
    const std::shared_ptr<Fader<float>>& getSpacingBottomFader() const { return spacingBottomFader; }
    const std::shared_ptr<Fader<float>>& getBrightnessFader() const { return brightnessFader; }
    const std::shared_ptr<Fader<float>>& getContrastFader() const { return contrastFader; }
    const std::shared_ptr<Fader<float>>& getSaturationFader() const { return saturationFader; }
    const std::shared_ptr<Fader<float>>& getHueShiftFader() const { return hueShiftFader; }
    const std::shared_ptr<Fader<float>>& getRecolorHueFader() const { return recolorHueFader; }
    const std::shared_ptr<ToggleSwitch>& getRecolorSwitch() const { return recolorSwitch; }
    const std::shared_ptr<Fader<int>>& getFrameRateFader() const { return frameRateFader; }
    const std::shared_ptr<ToggleSwitch>& getFpsOverrideSwitch() const { return fpsOverrideSwitch; }
    // Sizing, adjustments, transformations, frame rate.
    const std::shared_ptr<ImgButton>& getResetButton(int index) const { return resetButtons[index]; }

    double hoopRepeatsDefault = 3.0;
    double cyrWheelRepeatsDefault = 5.0;
    bool staffMirrorDefault = true;

private:
    void addHeaderTexts();
    void addControlsSizing();
    void addControlsTransformations();
    void addControlsAdjustments();
    void addControlsFps();
    // Every image element among the selected elements; marks the show changed outside defaults mode.
    void forEachSelectedImage(const std::function<void(ImgElement&)>& run);
    // True when a reset ran.
    bool handleResetEvents(ImgElement& shown);
    void updateHeader(ImgElement& shown);
    void updateValues(const std::shared_ptr<ImgElement>& shown, bool reload, bool rebuilt, bool durationChanged);
    bool isCurrent(const std::shared_ptr<ImgElement>& element) const { return element.get() == shownElement.get(); }
    void relayout();
    std::vector<std::shared_ptr<UiComponent>> inputTargets() const;

    std::string label;
    std::string imageSizeText;
    float duration = 0.0f, lastDuration = 0.0f;
    double scale = 1.0, lastScale = 1.0;
    float spacing = 0.0f, lastSpacing = 0.0f;
    double repeats = 0.0, lastRepeats = 0.0;
    double repeatV = 0.0, lastRepeatV = 0.0;
    bool flipH = false, lastFlipH = false;
    bool flipV = false, lastFlipV = false;
    bool mirrorH = false, lastMirrorH = false;
    bool mirrorV = false, lastMirrorV = false;
    float spacingTop = 0.0f, lastSpacingTop = 0.0f;
    float spacingBottom = 0.0f, lastSpacingBottom = 0.0f;
    float contrast = 0.0f, lastContrast = 0.0f;
    float brightness = 0.0f, lastBrightness = 0.0f;
    float saturation = 0.0f, lastSaturation = 0.0f;
    float hueShift = 0.0f, lastHueShift = 0.0f;
    bool recolor = false, lastRecolor = false;
    float recolorHue = 0.0f, lastRecolorHue = 0.0f;
    int frameRate = 0, lastFrameRate = 0;
    bool fpsOverride = false, lastFpsOverride = false;
    DeviceSegment segment;
    std::string columnsPerSecondText;
    std::vector<std::shared_ptr<UiComponent>> headerComponents;

    std::shared_ptr<SimpleText> headerText;
    std::shared_ptr<SimpleText> imageSizeLabel;
    std::shared_ptr<SimpleText> columnsPerSecondLabel;
    std::shared_ptr<ImgButton> resetButtons[4];
    std::shared_ptr<TextArrayNumeric<double>> repeatsField;
    std::shared_ptr<ImgToggle> lockToggle;
    std::shared_ptr<ImgToggle> keepOrigSizeToggle;
    std::shared_ptr<Fader<double>> scaleFader;
    std::shared_ptr<Fader<float>> spacingFader;
    std::shared_ptr<Fader<double>> repeatVFader;
    std::shared_ptr<Fader<double>> hoopFader;
    std::shared_ptr<Fader<double>> cyrWheelFader;
    std::shared_ptr<CheckBox> staffMirrorBox;
    std::shared_ptr<CheckBox> flipHBox, flipVBox, mirrorHBox, mirrorVBox;
    std::shared_ptr<Fader<float>> spacingTopFader, spacingBottomFader;
    std::shared_ptr<Fader<float>> brightnessFader, contrastFader, saturationFader, hueShiftFader;
    std::shared_ptr<Fader<float>> recolorHueFader;
    std::shared_ptr<ToggleSwitch> recolorSwitch;
    std::shared_ptr<Fader<int>> frameRateFader;
    std::shared_ptr<ToggleSwitch> fpsOverrideSwitch;
    std::vector<std::shared_ptr<Accordion>> sections;
    // elementsPlacedAction keeps its observers for the whole run; this dies with the panel.
    std::shared_ptr<ImgOptions*> self;
};

} // namespace gm
