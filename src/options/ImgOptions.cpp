/*
 * Edits image elements through four collapsible sections whose controls write into plain panel
 * values. Once per frame update finds the shown element, refreshes the header and the device
 * segment, runs waiting resets and has updateValues compare the panel values with those last
 * applied. A difference goes to the default element or to the selected images, and values that
 * follow from it are refreshed together with their last copies, so that they do not count as
 * further edits. Without an image as main element the panel edits the shared default, which
 * applyPlacementDefaults hands to newly placed images.
 */
#include "options/ImgOptions.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core/Actions.h"
#include "core/EventCodes.h"
#include "core/Draw.h"
#include "core/EventQueue.h"
#include "core/Palette.h"
#include "core/TextUtils.h"
#include "model/ImageBuffer.h"
#include "model/TrackList.h"
#include "options/PanelStyle.h"
#include "preview/Preview.h"
#include "widgets/Accordion.h"
#include "widgets/CheckBox.h"
#include "widgets/Fader.h"
#include "widgets/ImgButton.h"
#include "widgets/ImgToggle.h"
#include "widgets/SimpleText.h"
#include "widgets/TextArrayNumeric.h"
#include "widgets/TextureIcon.h"
#include "widgets/ToggleSwitch.h"

namespace gm {

namespace {

constexpr float panelWidth = 250.0f;
constexpr float stackTop = 20.0f;
constexpr float gap = 20.0f;
constexpr float tightGap = 15.0f;
// One divided by 360: the faders show hues in degrees while the element stores them in turns, so
// 90 degrees become 0.25.
constexpr float degreesToTurns = 0.0027777778f;
// The top position of the frame rate fader, one above the highest real rate of 300, stands for no
// limit. addControlsFps repeats the number in its range, its breakpoints and its unique value, so
// they have to change together.
constexpr int noFrameLimit = 301;

const Color sliderHandle(0.742f, 0.742f, 0.75f);
// The last color repeats the first because hue is a circle: 0 and 360 degrees are the same red.
const std::vector<Color> hueStrip = {Color(1, 0, 0), Color(1, 1, 0), Color(0, 1, 0), Color(0, 1, 1),
                                     Color(0, 0, 1), Color(1, 0, 1), Color(1, 0, 0)};
const std::vector<Color> disabledHueStrip = {Color(0.3f, 0, 0),    Color(0.3f, 0.3f, 0), Color(0, 0.3f, 0),
                                             Color(0, 0.3f, 0.3f), Color(0, 0, 0.3f),    Color(0.5f, 0, 0.3f),
                                             Color(0.3f, 0, 0)};

CheckBox::Format checkFormat(const std::string& label, const std::string& tooltip) {
    CheckBox::Format format;
    format.setLabel(label)
        .setTooltip(tooltip)
        .setBoxBackground(panelStyle::buttonBackground)
        .setBoxPressedBackground(ColorA(colBlue, 1.0f))
        .setBoxHoverBackground(panelStyle::buttonHover)
        .setLabelColor(panelStyle::text);
    return format;
}

Button::Format switchFormat(const std::string& tooltip) {
    Button::Format format;
    format.setTooltip(tooltip)
        .setSize({40.0f, 18.0f})
        .setAlign(UiComponent::alignRight)
        .setColorBackground(ColorA(colGrey44, 1.0f))
        .setColorPressedBackground(ColorA(colBlue, 1.0f))
        .setColorHoverBackground(panelStyle::buttonHover);
    return format;
}

// The vertical repeat faders share one format.
Fader<double>::Format repeatVFormat(const std::string& label) {
    Fader<double>::Format format;
    format.setLabel(label)
        .setSize({200.0f, 32.0f})
        .setColorHandle(sliderHandle)
        .setTextMinMax(0.1f, 10.0f)
        .setScaleBreakpoints({1.0f, 2.0f, 3.0f, 5.0f, 8.0f})
        .setDefaultValue(1.0)
        .setQuasiRoundingPrecision(2)
        .setRoundingPrecision(1);
    return format;
}

} // namespace

ImgOptions::ImgOptions(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
                       std::shared_ptr<Preview> preview)
    : ElementOptions(parentRect, clipRect, std::move(trackList), std::move(preview)),
      self(std::make_shared<ImgOptions*>(this)) {
    // The panel starts as an empty strip 20 px high; the header texts and the sections are stacked
    // from there and make it grow.
    setSize(panelWidth, stackTop);
    setStackStart(int(stackTop));
    // The size queries made on the default element need some timing to calculate with before a
    // lane has supplied its own. updateHeader replaces this segment once an image on a lane is the
    // main element.
    segment.hardware.scaleOne = 1000.0;
    segment.hardware.defaultLimitMicroS = 1000.0;
    segment.hardware.limitMicroS = -1.0;
    segment.hardware.ledDensity = 1.0f;
    addHeaderTexts();
    addControlsSizing();
    addControlsTransformations();
    addControlsAdjustments();
    addControlsFps();
    resize();
    // The callback holds only a weak pointer to the cell that stores this. The destructor drops
    // the cell, so a placement announced afterwards finds nothing to lock and does nothing,
    // instead of reaching a destroyed panel.
    std::weak_ptr<ImgOptions*> target = self;
    elementsPlacedAction.registerCallback([target](std::vector<utils::ElementDevicePair> placed) {
        if (auto panel = target.lock()) (*panel)->applyPlacementDefaults(placed);
    });
}

ImgOptions::~ImgOptions() { self.reset(); }

// ---- building ----

void ImgOptions::addHeaderTexts() {
    // The text gets the address of label, so update changes what is shown by assigning the string.
    // imageSizeText works the same way.
    headerText = std::make_shared<SimpleText>(getLayoutRect(), getParentRect(), glm::vec2(25.0f, 0.0f), &label,
                                              panelStyle::textFormat());
    stackComponent(headerText, 5.0f);
    imageSizeLabel = std::make_shared<SimpleText>(getLayoutRect(), getParentRect(), glm::vec2(25.0f, 0.0f),
                                                  &imageSizeText, panelStyle::textFormat());
    stackComponent(imageSizeLabel, 10.0f);
    // These components stay in use while the defaults are edited; addControlsSizing adds its
    // section to them.
    headerComponents = {headerText, imageSizeLabel};
}

std::shared_ptr<Accordion> ImgOptions::appendAccordion(const std::string& title) {
    auto section = std::make_shared<Accordion>(getLayoutRect(), getParentRect(), glm::vec2(20.0f, 0.0f), title,
                                               Accordion::Format(0, 0, 210));
    sections.push_back(section);
    stackComponent(section, 0.0f);
    // Opening or closing a section changes its height, so the sections below it have to be stacked
    // again.
    section->onToggle = [this] { restack(); };
    return section;
}

// The button carries an event code instead of a callback. handleResetEvents consumes the code
// during update, so a reset runs at a fixed point of the frame, just before the values are
// reloaded and polled.
std::shared_ptr<ImgButton> ImgOptions::addResetButton(Accordion& section, int eventCode) {
    Button::Format format;
    format.setTooltip("Reset defaults")
        .setSize({20.0f, 20.0f})
        .setAlign(UiComponent::alignRight)
        .setVerticalAlign(UiComponent::alignCentre)
        .setImagePadding({3.0f, 3.0f})
        .setColorBackground(ColorA(colGrey16, 1.0f))
        .setColorHoverBackground(panelStyle::buttonHover);
    auto face = std::make_shared<TextureIcon>("bReset.png", Color(colGreyLight));
    // The header is the section's own rect: the button sits at its right end.
    auto button = std::make_shared<ImgButton>(section.getHeaderRect(), getParentRect(), eventCode,
                                              glm::vec2(5.0f, 0.0f), face, format);
    button->setComponentName("reset_btn_edit_pane");
    section.headerComponents.push_back(button);
    return button;
}

void ImgOptions::addControlsSizing() {
    std::shared_ptr<Accordion> section = appendAccordion("Sizing");
    // Slot 0 is sizing, 1 colors, 2 transformations and 3 the frame rate. handleResetEvents lists
    // its conditions in this order, which differs from the order of the sections on screen.
    resetButtons[0] = addResetButton(*section, EventCode::resetImageSizing);
    Content& content = *section->getContent();
    Rectf& rect = section->getContentRect();
    Rectf& clip = section->getContentClipRect();

    Button::Format lockFormat;
    lockFormat.setTooltip("Lock number of repeats")
        .setSize({22.0f, 20.0f})
        .setImagePadding({4.0f, 3.0f})
        .setColorBackground(panelStyle::background)
        .setColorHoverBackground(panelStyle::buttonHover);
    // addChild leaves the stacking position alone, while stackComponent moves it on. The toggle is
    // placed at the current height before the repeats field is stacked, which puts both on one
    // row.
    lockToggle = std::make_shared<ImgToggle>(
        rect, clip, lockSizing, glm::vec2(115.0f, content.getHeight()),
        std::make_shared<TextureIcon>("iconLockLocked.png", Color(colBlue)),
        std::make_shared<TextureIcon>("iconLockUnlocked.png", Color(colGreyLight)), lockFormat);
    content.addChild(lockToggle);

    TextArray::Format repeatsFormat;
    repeatsFormat.setLabel("Repeats:")
        .setTooltip("Number of repeats")
        .setSize({50.0f, 20.0f})
        .setAlign(0)
        .setVerticalAlign(0)
        .setTextAlign(2)
        .setMaxLength(8)
        .setQuasiRoundingPrecision(2)
        .setDisabledText("")
        .setColorBackground(panelStyle::fieldBackground)
        .setColorFocusBackground(panelStyle::fieldFocus)
        .setColorDisabledBackground(panelStyle::fieldDisabledBackground)
        .setColorDisabledBorder(panelStyle::fieldDisabledBorder);
    repeatsField = std::make_shared<TextArrayNumeric<double>>(rect, clip, glm::vec2(5.0f, 0.0f), repeats,
                                                              repeatsFormat, 0.0,
                                                              std::numeric_limits<double>::max());
    repeatsField->onEnter = [this] { onRepeatsEntered(); };
    // Read before the field is stacked, because afterwards the height belongs to the next row; the
    // px/s label still needs this one.
    const float repeatsRow = content.getHeight();
    content.stackComponent(repeatsField, gap);

    // On the repeats row, right of the repeats box and the lock toggle beside it (115 + 24):
    // lower down it ran into the box and the scale slider.
    columnsPerSecondLabel = std::make_shared<SimpleText>(
        rect, clip, glm::vec2(147.0f, repeatsRow + 3.0f), &columnsPerSecondText,
        SimpleText::Format(panelStyle::text, 0, 0, 0, -1, false, false, 13.0f));
    content.addChild(columnsPerSecondLabel);

    Fader<double>::Format scaleFormat;
    scaleFormat.setLabel("Scale:")
        .setSize({200.0f, 32.0f})
        .setTextMinMax(0.001f, 10000.0f)
        .setScaleBreakpoints({0.25f, 1.0f, 3.0f})
        .setIncrementVals(0.01, 0.1)
        .setDefaultValue(1.0)
        .setQuasiRoundingPrecision(2)
        .setColorHandle(panelStyle::faderHandle)
        .setColorDisabledHandle(panelStyle::faderDisabledHandle);
    scaleFader = std::make_shared<Fader<double>>(rect, clip, glm::vec2(5.0f, 0.0f), scale, scaleFormat);
    scaleFader->getTextField().onEnter = [this] { onScaleEntered(); };
    content.stackComponent(scaleFader, gap);

    Fader<float>::Format spacingFormat;
    spacingFormat.setLabel("Spacing:")
        .setSize({200.0f, 32.0f})
        .setTextMinMax(0.0f, 1000.0f)
        .setScaleBreakpoints({0.0f, 300.0f})
        .setIncrementVals(1.0f, 10.0f)
        .setRoundingPrecision(0)
        .setColorHandle(panelStyle::faderHandle);
    spacingFader = std::make_shared<Fader<float>>(rect, clip, glm::vec2(5.0f, 0.0f), spacing, spacingFormat);
    spacingFader->getTextField().onEnter = [this] { onSpacingEntered(); };
    // Kept from before stacking for the same reason: the toggle for the original resolution sits
    // beside the spacing fader, 12 px below the top of its row.
    const float spacingRow = content.getHeight();
    content.stackComponent(spacingFader, gap);

    Button::Format keepFormat;
    keepFormat.setTooltip("Keep original resolution")
        .setSize({24.0f, 20.0f})
        .setImagePadding({5.0f, 3.0f})
        .setColorBackground(panelStyle::background)
        .setColorHoverBackground(panelStyle::buttonHover);
    keepOrigSizeToggle = std::make_shared<ImgToggle>(
        rect, clip, keepOrigSize, glm::vec2(115.0f, spacingRow + 12.0f),
        std::make_shared<TextureIcon>("iconKeepOriginalSize.png", Color(colBlue)),
        std::make_shared<TextureIcon>("iconKeepOriginalSize.png", Color(colGreyLight)), keepFormat);
    content.addChild(keepOrigSizeToggle);

    repeatVFader = std::make_shared<Fader<double>>(rect, clip, glm::vec2(5.0f, 0.0f), repeatV,
                                                   repeatVFormat("Repeat V:"));
    content.stackComponent(repeatVFader, gap);
    // This fader and the two controls after it write straight into defaults for single device
    // kinds. updateValues does not poll them. applyPlacementDefaults reads them when images are
    // placed, and update shows them only while the defaults are edited.
    hoopFader = std::make_shared<Fader<double>>(rect, clip, glm::vec2(5.0f, 0.0f), hoopRepeatsDefault,
                                                repeatVFormat("Hoop Repeat V:"));
    content.stackComponent(hoopFader, gap);
    cyrWheelFader = std::make_shared<Fader<double>>(rect, clip, glm::vec2(5.0f, 0.0f), cyrWheelRepeatsDefault,
                                                    repeatVFormat("Cyr Wheel Repeat V:"));
    content.stackComponent(cyrWheelFader, gap);
    staffMirrorBox = std::make_shared<CheckBox>(rect, clip, glm::vec2(5.0f, 0.0f), staffMirrorDefault,
                                                checkFormat("Tesk Staff Mirror V:", ""));
    content.stackComponent(staffMirrorBox, gap);

    // Sizing starts open. It is also the one section offered while the defaults are edited, hence
    // its entry in headerComponents.
    section->setOpen(true, true);
    headerComponents.push_back(section);
}

void ImgOptions::addControlsTransformations() {
    std::shared_ptr<Accordion> section = appendAccordion("Transformations");
    resetButtons[2] = addResetButton(*section, EventCode::resetImageTransformations);
    Content& content = *section->getContent();
    Rectf& rect = section->getContentRect();
    Rectf& clip = section->getContentClipRect();

    // In both rows of boxes the right one is added first, at the current height and without
    // stacking. Stacking the left one then moves on to the next row.
    flipVBox = std::make_shared<CheckBox>(rect, clip, glm::vec2(80.0f, content.getHeight()), flipV,
                                          checkFormat("Flip V:", "Flip Vertically"));
    content.addChild(flipVBox);
    flipHBox = std::make_shared<CheckBox>(rect, clip, glm::vec2(5.0f, 0.0f), flipH,
                                          checkFormat("Flip H:", "Flip Horizontally"));
    content.stackComponent(flipHBox, tightGap);
    mirrorVBox = std::make_shared<CheckBox>(rect, clip, glm::vec2(96.0f, content.getHeight()), mirrorV,
                                            checkFormat("Mirror V:", "Mirror Vertically"));
    content.addChild(mirrorVBox);
    mirrorHBox = std::make_shared<CheckBox>(rect, clip, glm::vec2(5.0f, 0.0f), mirrorH,
                                            checkFormat("Mirror H:", "Mirror Horizontally"));
    content.stackComponent(mirrorHBox, gap);

    Fader<float>::Format offsetFormat;
    // The panel works in percent and the element in fractions, so the scale from -100 to 50 stands
    // for -1.0 to 0.5 of the element's value.
    offsetFormat.setLabel("Spacing Top:")
        .setUnitLabel("%")
        .setSize({200.0f, 32.0f})
        .setTextMinMax(-1000.0f, 100.0f)
        .setScaleBreakpoints({-100.0f, 0.0f, 50.0f})
        .setDefaultValue(0.0f)
        .setQuasiRoundingPrecision(0)
        .setColorHandle(panelStyle::faderHandle);
    spacingTopFader = std::make_shared<Fader<float>>(rect, clip, glm::vec2(5.0f, 0.0f), spacingTop, offsetFormat);
    content.stackComponent(spacingTopFader, gap);
    // Only the label changes; range, unit and default carry over from the top spacing.
    offsetFormat.setLabel("Spacing Bottom:");
    spacingBottomFader =
        std::make_shared<Fader<float>>(rect, clip, glm::vec2(5.0f, 0.0f), spacingBottom, offsetFormat);
    content.stackComponent(spacingBottomFader, gap);
}

void ImgOptions::addControlsAdjustments() {
    std::shared_ptr<Accordion> section = appendAccordion("Adjustments");
    resetButtons[1] = addResetButton(*section, EventCode::resetImageColorAdjustments);
    Content& content = *section->getContent();
    Rectf& rect = section->getContentRect();
    Rectf& clip = section->getContentClipRect();

    const std::vector<Color> greyStrip = {Color(colGrey22), Color(colGreyLight)};
    const std::vector<Color> saturationStrip = {Color(colGrey44), Color(colHueRed)};
    // One format object is altered from fader to fader, so whatever a block does not set comes
    // from the block before it. Contrast keeps the grey strip of brightness, saturation keeps the
    // empty unit of contrast, and recolor takes unit, range and default from hue shift. Moving or
    // inserting a block changes what the following ones inherit.
    Fader<float>::Format format;
    format.setSize({200.0f, 32.0f}).setColorHandle(sliderHandle);

    format.setLabel("Brightness:")
        .setUnitLabel("%")
        .setDefaultValue(100.0f)
        .setTextMinMax(5.0f, 1000.0f)
        .setScaleBreakpoints({10.0f, 200.0f})
        .setQuasiRoundingPrecision(0)
        .setColorStrip(greyStrip);
    brightnessFader = std::make_shared<Fader<float>>(rect, clip, glm::vec2(5.0f, 0.0f), brightness, format);
    content.stackComponent(brightnessFader, gap);

    format.setLabel("Contrast:")
        .setUnitLabel("")
        .setDefaultValue(1.0f)
        .setTextMinMax(1.0f, 10.0f)
        .setScaleBreakpoints({1.0f, 1.5f, 2.0f, 3.0f})
        .setQuasiRoundingPrecision(1);
    contrastFader = std::make_shared<Fader<float>>(rect, clip, glm::vec2(5.0f, 0.0f), contrast, format);
    content.stackComponent(contrastFader, gap);

    format.setLabel("Saturation:")
        .setDefaultValue(1.0f)
        .setTextMinMax(0.0f, 10.0f)
        .setScaleBreakpoints({0.0f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 3.0f})
        .setQuasiRoundingPrecision(1)
        .setColorStrip(saturationStrip);
    saturationFader = std::make_shared<Fader<float>>(rect, clip, glm::vec2(5.0f, 0.0f), saturation, format);
    content.stackComponent(saturationFader, gap);

    format.setLabel("Hue shift:")
        .setUnitLabel("deg")
        .setDefaultValue(0.0f)
        .setTextMinMax(0.0f, 360.0f)
        .setScaleBreakpoints({0.0f, 360.0f})
        .setQuasiRoundingPrecision(0)
        .setColorStrip(hueStrip);
    hueShiftFader = std::make_shared<Fader<float>>(rect, clip, glm::vec2(5.0f, 0.0f), hueShift, format);
    content.stackComponent(hueShiftFader, gap);

    format.setLabel("Recolor:").setColorDisabledHandle(Color(0.22f, 0.22f, 0.22f)).setColorStripDisabled(
        disabledHueStrip);
    recolorHueFader = std::make_shared<Fader<float>>(rect, clip, glm::vec2(5.0f, 0.0f), recolorHue, format);
    content.stackComponent(recolorHueFader, gap);

    // The content height already includes the gap below the recolor fader. Taking off that gap and
    // the switch's own 18 px lines up the lower edges of both: at a height of 300 the switch spans
    // 262 to 280.
    recolorSwitch = std::make_shared<ToggleSwitch>(rect, clip, recolor,
                                                   glm::vec2(5.0f, content.getHeight() - gap - 18.0f),
                                                   switchFormat("Recolors image to a single hue"));
    content.addChild(recolorSwitch);
}

void ImgOptions::addControlsFps() {
    std::shared_ptr<Accordion> section = appendAccordion("FPS Settings");
    resetButtons[3] = addResetButton(*section, EventCode::resetImageFps);
    Content& content = *section->getContent();
    Rectf& rect = section->getContentRect();
    Rectf& clip = section->getContentClipRect();

    Fader<int>::Format format;
    // The four breakpoints leave three spans that share the track 1 : 1 : 0.1. The single step
    // from 300 to 301 would otherwise take as much room as the whole range from 100 to 300.
    format.setLabel("Frame rate:")
        .setUnitLabel("FPS")
        .setSize({200.0f, 32.0f})
        .setColorHandle(sliderHandle)
        .setDefaultValue(100)
        .setTextMinMax(20.0f, 301.0f)
        .setScaleBreakpoints({20.0f, 100.0f, 300.0f, 301.0f})
        .setBreakpointSpaceRatio({1.0f, 1.0f, 0.1f})
        .setIncrementVals(10, 50)
        .addUniqueValue("301", "nolimit");
    frameRateFader = std::make_shared<Fader<int>>(rect, clip, glm::vec2(5.0f, 0.0f), frameRate, format);
    content.stackComponent(frameRateFader, gap);
    fpsOverrideSwitch = std::make_shared<ToggleSwitch>(rect, clip, fpsOverride,
                                                       glm::vec2(5.0f, content.getHeight() - gap - 18.0f),
                                                       switchFormat("Use to override the Track FPS setting"));
    content.addChild(fpsOverrideSwitch);
}

// ---- per frame ----

void ImgOptions::relayout() {
    for (const auto& child : children) child->resize();
    // A section measures its content before restacking it: the second pass sees the new heights.
    restack();
    restack();
}

void ImgOptions::update() {
    if (!visible) return;
    // The sizing codes are taken here because this override does not run the base update. Taking
    // them before the polling lets a flipped flag reach updateValues in the same frame.
    takeSizingCodes();
    // Besides finding the element, this sets editingDefault, on which the visibility, the header
    // and the target of edits below depend.
    std::shared_ptr<ImgElement> shown = getElement();

    // These three controls are visible only while the defaults are edited. The comparison is true
    // just when the present state does not fit the mode, so setHidden is called on a change and
    // not in each frame.
    for (const std::shared_ptr<UiComponent>& c : std::vector<std::shared_ptr<UiComponent>>{
             hoopFader, cyrWheelFader, staffMirrorBox})
        if (c->isHidden() == editingDefault) c->setHidden(!editingDefault);

    // Showing or hiding those controls alters the height of the section, so a change of mode needs
    // a full layout.
    if (editingDefault != lastEditingDefault) {
        lastEditingDefault = editingDefault;
        relayout();
    }

    // Has to run ahead of updateValues, because it refreshes segment, from which the shown repeat
    // count is calculated.
    updateHeader(*shown);

    bool reload = reloadTest(shown);
    duration = float(shown->getDuration());
    // A new element loads its enabled states here; later edits adjust them in the apply functions
    // of updateValues. Taking over the duration keeps the length of the new element from counting
    // as a change of length.
    if (reload) {
        lastDuration = duration;
        const bool canStack = !shown->getKeepOriginalSize();
        repeatVFader->setEnabled(canStack);
        hoopFader->setEnabled(canStack);
        cyrWheelFader->setEnabled(canStack);
        scaleFader->setEnabled(!shown->getLockSizing());
        recolorHueFader->setEnabled(shown->getRecolor());
        frameRateFader->setEnabled(shown->isFpsLimitEnabled());
        if (editingDefault) {
            label = "Image: Set default values";
            headerText->setTooltip("");
            repeatsField->setEnabled(false);
        } else {
            std::string name;
            try {
                name = utils::replaceNonAscii(trackList->getImages().getName(shown->getImageId()), '?');
            } catch (const std::out_of_range&) {
                // An element without a picture in the store shows no name.
            }
            label = "Image: " + name;
            headerText->setTooltip(name);
            repeatsField->setEnabled(true);
        }
    }
    // The earlier duration is set aside for the comparison passed to updateValues, since
    // lastDuration is brought up to date before that call.
    const float previousDuration = lastDuration;
    lastDuration = duration;
    const bool rebuilt = shown->consumeRebuildFlag();
    // A reset changes the element behind the panel's back. Without the forced reload panel value
    // and last value would still agree, nothing would be loaded, and the controls would go on
    // showing the values from before the reset.
    if (handleResetEvents(*shown)) reload = true;
    updateValues(shown, reload, rebuilt, duration != previousDuration);
    // The controls update last, so a value that one of them changes while updating is applied by
    // updateValues in the next frame.
    for (const auto& child : children) child->update();
}

void ImgOptions::updateHeader(ImgElement& shown) {
    // In default mode segment is left untouched, so size queries go on using the lane segment seen
    // last, or the constructor's values if there was none.
    if (editingDefault) {
        columnsPerSecondText.clear();
        columnsPerSecondLabel->setTooltip("");
        return;
    }
    TrackRef lane = trackList->getMainElementTrack();
    if (!lane) return;
    if (lane->getDeviceSegment() != segment) segment = lane->getDeviceSegment();
    const double us = shown.getScaleMicroS(segment);
    // A lane without timing has no column time to show.
    if (us > 0.0 && std::isfinite(us)) {
        // Microseconds per column become columns per second, rounded to the nearest whole number:
        // 1500 uS gives 666.67 and shows 667 px/s. The condition above keeps zero, negative,
        // infinite and NaN times away from the division and the integer conversion.
        columnsPerSecondText = std::to_string((long long)std::floor(1e6 / us + 0.5)) + " px/s";
        columnsPerSecondLabel->setTooltip(std::to_string((long long)std::floor(us + 0.5)) + " uS");
    } else {
        columnsPerSecondText.clear();
        columnsPerSecondLabel->setTooltip("");
    }
    try {
        std::shared_ptr<platform::Surface8u> picture = trackList->getImages().getSurface(shown.getImageId());
        if (picture)
            imageSizeText = std::to_string(picture->getHeight()) + " x " + std::to_string(picture->getWidth()) + " px";
    } catch (const std::out_of_range&) {
        imageSizeText.clear();
    }
    // Rows come before columns here, in line with the picture size above, which puts the height
    // before the width.
    imageSizeLabel->setTooltip(std::to_string(shown.getDeviceRows(segment)) + " x " +
                               std::to_string(shown.getColumnCount(segment)) + " px on device");
}

void ImgOptions::forEachSelectedImage(const std::function<void(ImgElement&)>& run) {
    // Selected elements of other kinds are passed over, because the cast yields null for them.
    for (const AbstractElementRef& element : trackList->getSelectedElements())
        if (auto* image = dynamic_cast<ImgElement*>(element.get())) run(*image);
    // One report after the loop covers the whole selection; while the defaults are edited
    // markChanged returns without effect.
    markChanged();
    redraw = true;
}

bool ImgOptions::handleResetEvents(ImgElement& shown) {
    // The codes are tested one after another and not in an else chain, so several waiting resets
    // run in the same frame. The result tells update to reload the panel values.
    bool ran = false;
    if (consumeEvent(EventCode::resetImageSizing)) {
        resetSizing();
        ran = true;
    }
    if (consumeEvent(EventCode::resetImageColorAdjustments)) {
        resetImageColorAdjustments();
        ran = true;
    }
    if (consumeEvent(EventCode::resetImageTransformations)) {
        resetImageTransformations();
        ran = true;
    }
    if (consumeEvent(EventCode::resetImageFps)) {
        resetFpsSettings();
        ran = true;
    }
    // A button is offered only while its section has something to reset. The entries follow the
    // slots of resetButtons, and swapping two of them would tie a button to another section's
    // state.
    const bool showButtons[4] = {shown.hasSizingChanges() || (editingDefault && repeats != 0.0),
                                 shown.hasColorAdjustments(), shown.hasTransformations(), shown.hasFpsOverride()};
    for (int i = 0; i < 4; ++i)
        if (resetButtons[i]->isHidden() == showButtons[i]) resetButtons[i]->setHidden(!showButtons[i]);
    return ran;
}

void ImgOptions::resetSizing() {
    // The walk over the selection does not cover the shared default, which getElement returns when
    // the main element is no image, so it is reset here.
    getElement()->resetSizing();
    forEachSelectedImage([](ImgElement& e) { e.resetSizing(); });
}

void ImgOptions::resetImageColorAdjustments() {
    // Like the two resets below, this works on selected images alone and leaves the default
    // element as it is; in default mode these sections are not shown.
    forEachSelectedImage([](ImgElement& e) { e.resetImageColorAdjustments(); });
    markChanged();
}

void ImgOptions::resetImageTransformations() {
    forEachSelectedImage([](ImgElement& e) { e.resetImageTransformations(); });
    markChanged();
}

void ImgOptions::resetFpsSettings() {
    forEachSelectedImage([](ImgElement& e) { e.resetFpsSettings(); });
    markChanged();
}

void ImgOptions::updateValues(const std::shared_ptr<ImgElement>& shown, bool reload, bool rebuilt,
                              bool durationChanged) {
    using Element = std::shared_ptr<ImgElement>;
    // Scale and repeats depend on the element's length and on rebuilds as well, so they are loaded
    // more often than the other values. Where a reload and a changed panel value meet in one
    // frame, the reload wins, because updateValue loads and returns before it compares.
    const bool reloadSize = reload || rebuilt || durationChanged;
    // Setting the value and its last copy together keeps a derived change from looking like an
    // edit. With repeats set alone, the repeats poll further down would find a difference and
    // apply this one element's count to the whole selection.
    auto refreshRepeats = [this](const Element& e, const DeviceSegment& s) { repeats = lastRepeats = e->getRepeats(s); };

    updateValue<double>(shown->getScale(), scale, lastScale, reloadSize,
                        [this, refreshRepeats](const Element& e, const TrackRef& lane, double v) {
                            e->setScale(v);
                            e->markDirty();
                            // The panel shows one element while the apply function runs for each
                            // selected image. The isCurrent test, here and below, keeps the others
                            // from overwriting the controls with their own results.
                            if (isCurrent(e)) refreshRepeats(e, lane->getDeviceSegment());
                        });
    updateValue<float>(float(shown->getSpacing()), spacing, lastSpacing, reload,
                       [this, refreshRepeats](const Element& e, const TrackRef& lane, float v) {
                           const DeviceSegment& s = lane->getDeviceSegment();
                           // Read before the spacing changes, because a locked element has to keep
                           // exactly this count. setRepeats then restores it under the new
                           // spacing, which can move the scale; that is why the scale is loaded
                           // again at the end.
                           const double r = e->getRepeats(s);
                           e->setSpacing(double(v));
                           if (e->getLockSizing()) e->setRepeats(s, r);
                           e->markDirty();
                           if (!isCurrent(e)) return;
                           refreshRepeats(e, s);
                           scale = lastScale = e->getScale();
                       });
    updateValue<bool>(shown->getLockSizing(), lockSizing, lastLockSizing, reload,
                      [this](const Element& e, const TrackRef& lane, bool v) {
                          e->setLockSizing(v, lane->getDeviceSegment());
                          e->markDirty();
                          if (!isCurrent(e)) return;
                          // Under a lock the repeat count is the fixed quantity and the scale
                          // follows from it, so the fader shows the resulting column scale and is
                          // disabled until the lock is released.
                          scale = lastScale = e->columnScale(lane->getDeviceSegment());
                          scaleFader->setEnabled(!v);
                      });
    // The counterpart of the scale block: here the count is given and the scale follows, so the
    // scale is what gets refreshed together with its last copy.
    updateValue<double>(shown->getRepeats(segment), repeats, lastRepeats, reloadSize,
                        [this](const Element& e, const TrackRef& lane, double v) {
                            e->setRepeats(lane->getDeviceSegment(), v);
                            e->markDirty();
                            if (isCurrent(e)) scale = lastScale = e->columnScale(lane->getDeviceSegment());
                        });
    updateValue<bool>(shown->getFlipX(), flipH, lastFlipH, reload,
                      [](const Element& e, const TrackRef&, bool v) { e->setFlipX(v); });
    updateValue<bool>(shown->getFlipY(), flipV, lastFlipV, reload,
                      [](const Element& e, const TrackRef&, bool v) { e->setFlipY(v); });
    updateValue<bool>(shown->getMirrorX(), mirrorH, lastMirrorH, reload,
                      [](const Element& e, const TrackRef&, bool v) { e->setMirrorX(v); });
    updateValue<bool>(shown->getMirrorY(), mirrorV, lastMirrorV, reload,
                      [this](const Element& e, const TrackRef& lane, bool v) {
                          e->setMirrorY(v);
                          // At original size the vertical repeat is derived from the height ratio
                          // on the lane's device, so it is worked out again after mirroring.
                          // Otherwise the repeat the user chose stays.
                          if (!e->getKeepOriginalSize()) return;
                          e->setRepeatV(e->getHeightRatio(lane->getDeviceSegment()));
                          if (isCurrent(e)) repeatV = lastRepeatV = e->getRepeatV();
                      });
    // Shared by both offsets. Changing one can alter repeats and scale, so both are read back from
    // the element.
    auto offsetApplied = [this, refreshRepeats](const Element& e, const DeviceSegment& s) {
        if (!isCurrent(e)) return;
        refreshRepeats(e, s);
        scale = lastScale = e->getScale();
    };
    // The panel holds percent and the element a fraction: 25 is applied as 0.25 and loaded back as
    // 25.
    updateValue<float>(shown->getOffsetTop() * 100.0f, spacingTop, lastSpacingTop, reload,
                       [offsetApplied](const Element& e, const TrackRef& lane, float v) {
                           e->setOffsetTop(lane->getDeviceSegment(), v * 0.01f);
                           offsetApplied(e, lane->getDeviceSegment());
                       });
    updateValue<float>(shown->getOffsetBottom() * 100.0f, spacingBottom, lastSpacingBottom, reload,
                       [offsetApplied](const Element& e, const TrackRef& lane, float v) {
                           e->setOffsetBottom(lane->getDeviceSegment(), v * 0.01f);
                           offsetApplied(e, lane->getDeviceSegment());
                       });
    updateValue<double>(shown->getRepeatV(), repeatV, lastRepeatV, reload || rebuilt,
                        [this, refreshRepeats](const Element& e, const TrackRef& lane, double v) {
                            e->setRepeatV(v);
                            e->setKeepOrigSize(false, lane->getDeviceSegment());
                            if (!isCurrent(e)) return;
                            // A vertical repeat set by hand ends the original-size mode. Both
                            // copies of the flag are cleared because the keepOrigSize poll comes
                            // next: if lastKeepOrigSize were still true, that poll would apply
                            // false and set the repeat just chosen back to 1.0.
                            keepOrigSize = lastKeepOrigSize = false;
                            if (!e->getLockSizing()) refreshRepeats(e, lane->getDeviceSegment());
                        });
    updateValue<bool>(shown->getKeepOriginalSize(), keepOrigSize, lastKeepOrigSize, reload,
                      [this, refreshRepeats](const Element& e, const TrackRef& lane, bool v) {
                          const DeviceSegment& s = lane->getDeviceSegment();
                          // Changes from the toggle button and from the event code both arrive
                          // here, since toggleKeepOrigSize leaves lastKeepOrigSize alone. This
                          // call also has the lane's segment, which the base's toggle does not
                          // pass.
                          e->setKeepOrigSize(v, s);
                          // Leaving the mode goes back to a single vertical repeat. The value is
                          // read back from the element below, whichever way the flag went.
                          if (!v) e->setRepeatV(1.0);
                          if (!isCurrent(e)) return;
                          repeatV = lastRepeatV = e->getRepeatV();
                          // The vertical repeat is not free to choose at original size, so its
                          // faders are disabled for as long as the mode is on.
                          repeatVFader->setEnabled(!v);
                          hoopFader->setEnabled(!v);
                          cyrWheelFader->setEnabled(!v);
                          if (!e->getLockSizing()) refreshRepeats(e, s);
                      });
    // Percent again: 150 in the panel is 1.5 on the element.
    updateValue<float>(shown->getBrightness() * 100.0f, brightness, lastBrightness, reload,
                       [](const Element& e, const TrackRef&, float v) { e->setBrightness(v * 0.01f); });
    updateValue<float>(shown->getContrast(), contrast, lastContrast, reload,
                       [](const Element& e, const TrackRef&, float v) { e->setContrast(v); });
    updateValue<float>(shown->getSaturation(), saturation, lastSaturation, reload,
                       [](const Element& e, const TrackRef&, float v) { e->setSaturation(v); });
    updateValue<float>(shown->getHueShift() * 360.0f, hueShift, lastHueShift, reload,
                       [](const Element& e, const TrackRef&, float v) { e->setHueShift(v * degreesToTurns); });
    updateValue<bool>(shown->getRecolor(), recolor, lastRecolor, reload,
                      [this](const Element& e, const TrackRef&, bool v) {
                          e->setRecolor(v);
                          if (isCurrent(e)) recolorHueFader->setEnabled(v);
                      });
    updateValue<float>(shown->getRecolorHue() * 360.0f, recolorHue, lastRecolorHue, reload,
                       [this](const Element& e, const TrackRef&, float v) {
                           e->setRecolorHue(v * degreesToTurns);
                           // Choosing a hue implies recoloring. The switch is polled above and
                           // keeps its own two copies; without the refresh below it would still
                           // show off while the element is already recolored.
                           e->setRecolor(true);
                           if (isCurrent(e)) recolor = lastRecolor = true;
                       });
    updateValue<bool>(shown->isFpsLimitEnabled(), fpsOverride, lastFpsOverride, reload,
                      [this](const Element& e, const TrackRef&, bool v) {
                          e->setFpsEnabled(v);
                          if (isCurrent(e)) frameRateFader->setEnabled(v);
                      });
    // The element stores the time per frame in microseconds and the panel a rate: 100 FPS is
    // applied as 10000, and 10000 loads as 100. A negative limit means no limit and maps to
    // position 301, which is turned back into -1 when applied.
    const double limit = shown->getFpsLimitMicros();
    updateValue<int>(limit < 0.0 ? noFrameLimit : int(1e6 / limit), frameRate, lastFrameRate, reload,
                     [](const Element& e, const TrackRef&, int v) {
                         e->setFpsLimitMicros(v == noFrameLimit ? -1.0 : 1e6 / double(v));
                     });
}

void ImgOptions::applyPlacementDefaults(const std::vector<utils::ElementDevicePair>& placed) {
    // Reads defaultElement directly. getElement could return a selected image instead, and it
    // would change editingDefault outside of update. This method is run by the placement action,
    // so it works while the panel is hidden too.
    const ImgElement& defaults = *defaultElement;
    for (const utils::ElementDevicePair& record : placed) {
        auto* image = dynamic_cast<ImgElement*>(record.element.get());
        if (!image) continue;
        const DeviceSegment& s = record.segment;
        const int kind = s.hardware.getHwType();
        image->setScale(defaults.getScale());
        image->setSpacing(defaults.getSpacing());
        // Two device kinds have a vertical repeat default of their own, taken from the controls
        // shown only in default mode; other devices use the one of the default element.
        if (kind == DeviceHardware::HW_ZO2_HOOP)
            image->setRepeatV(hoopRepeatsDefault);
        else if (kind == DeviceHardware::HW_ZO2_CYR_WHEEL)
            image->setRepeatV(cyrWheelRepeatsDefault);
        else
            image->setRepeatV(defaults.getRepeatV());
        image->setKeepOrigSize(defaults.getKeepOriginalSize());
        image->setLockSizing(defaults.getLockSizing());
        // The committed copies follow, so that the placement itself is the one undo step.
        image->commitChanges();
        // At original size the repeat chosen above gives way to the height ratio of the device on
        // which this image was placed.
        if (image->getKeepOriginalSize()) {
            image->setRepeatV(image->getHeightRatio(s));
            image->markDirty();
        }
        // Both offsets start at zero whatever the default element holds, as they belong to a
        // section that default mode does not offer.
        image->setOffsetTop(s, 0.0f);
        image->setOffsetBottom(s, 0.0f);
        if (kind == DeviceHardware::HW_ZO2_STAFF) image->setMirrorY(staffMirrorDefault);
        // Comes last, so that the preview is refreshed with the final values.
        image->refreshPreview();
    }
}

// ---- drawing and input ----

void ImgOptions::draw() {
    if (!visible) return;
    Draw::rect(getParentRect(), panelStyle::background);
    // In default mode only the header texts and the Sizing section are drawn. inputTargets makes
    // the same choice, so that the parts left out do not react to the events forwarded below.
    for (const auto& child : editingDefault ? headerComponents : children) child->draw();
}

std::vector<std::shared_ptr<UiComponent>> ImgOptions::inputTargets() const {
    // The list is returned by value. The forwarding loop runs over a copy that keeps its
    // components alive, so a handler may change the child list without disturbing the iteration.
    return editingDefault ? headerComponents : children;
}

// Defines a handler that only passes its event on; name serves both as the method defined and as
// the one called on the children.
#define LW_IMG_FORWARD(name, Event)                                                                                  \
    void ImgOptions::name(Event& e) {                                                                                \
        if (!visible) return;                                                                                        \
        for (const auto& child : inputTargets()) child->name(e);                                                     \
    }
// The two release events are not in this list, because ending an edit takes more than forwarding:
// the base's mouseUp and keyUp also invoke elementEditedAction with false.
LW_IMG_FORWARD(mouseMove, MouseEvent)
LW_IMG_FORWARD(mouseDown, MouseEvent)
LW_IMG_FORWARD(mouseDrag, MouseEvent)
LW_IMG_FORWARD(mouseDoubleClick, MouseEvent)
LW_IMG_FORWARD(keyDown, KeyEvent)
#undef LW_IMG_FORWARD

} // namespace gm
