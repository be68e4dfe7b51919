/*
 * Builds the controls for a custom device and carries values both ways between them and the active
 * track group. update copies the group's configuration into the members; an edit runs the other
 * way, through applyCustomDevice for the single values or applySegments for the subtracks, into
 * the custom entry and from there to the selected groups. The edit callbacks never rebuild the
 * controls themselves: update does so when it finds the segment resolutions changed. The members
 * therefore hold the edited values only until the next update reads the group again.
 */
#include "options/TrackCustomOptions.h"

#include <utility>

#include "core/Actions.h"
#include "model/TrackList.h"
#include "options/OptionsWindow.h"
#include "options/PanelStyle.h"
#include "options/TrackPanelParts.h"
#include "platform/Log.h"
#include "preview/Preview.h"
#include "widgets/Accordion.h"
#include "widgets/Button.h"
#include "widgets/Fader.h"
#include "widgets/SimpleText.h"
#include "widgets/TextArrayNumeric.h"

namespace gm {

namespace {

// The field is stacked into content and placed in the given rects (a section's components use
// the section's own).
template <typename T>
std::shared_ptr<TextArrayNumeric<T>> customField(Content& content, Rectf& parentRect, Rectf& clipRect, float x,
                                                 T& value, TextArray::Format format, T min, T max,
                                                 const FocusGroupRef& focusGroup,
                                                 const std::function<void()>& onEdited) {
    // format is a by-value copy, so the focus group and the caller's label do not leak into the
    // shared numeric format the other fields start from.
    format.setFocusGroup(focusGroup);
    auto field = std::make_shared<TextArrayNumeric<T>>(parentRect, clipRect, glm::vec2(x, 0.0f), value, format, min,
                                                       max);
    field->onEditEnd = onEdited;
    content.stackComponent(field, 5.0f);
    focusGroup->add(field);
    return field;
}

} // namespace

TrackCustomOptions::TrackCustomOptions(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
                                       std::shared_ptr<Preview> preview)
    : Content(parentRect, clipRect), trackList(std::move(trackList)), preview(std::move(preview)) {
    setBackgroundColor(panelStyle::background);
    loadCustomDeviceValues();
    setComponents();
}

TrackCustomOptions::~TrackCustomOptions() = default;

// Has to run before setComponents in the constructor, since the fields are built on these members.
// The frame rate switch and fader value are not loaded here; update fills them from the active
// group.
void TrackCustomOptions::loadCustomDeviceValues() {
    const DeviceConfig entry = DeviceConfig::getZo2CustomConfig();
    ledCount = entry.getResolution();
    previewKind = entry.getVisualization();
    ledDensity = entry.getLedDensity();
    pivotDistance = entry.getPivotDistance();
    scaleOne = entry.getScaleOne();
    maxColPerSec = entry.getMaxColPerSec();
}

// Starts over from an empty panel, so it can be called again whenever the number or size of the
// subtracks changes. It destroys the existing controls and must therefore not be called from one
// of their callbacks; those only apply a configuration and leave the rebuild to update.
void TrackCustomOptions::setComponents() {
    ++buildCount;
    setSize(250.0f, 19.0f);
    children.clear();
    stacked.clear();
    subtrackResolutions.clear();
    // The toggle callback below tests this pointer. It stays null until addFrameRateSection has
    // returned, so a call during the build does not touch the fader of the previous build.
    frameRateFader.reset();

    nameField = trackPanelParts::addNameField(*this);
    trackPanelParts::addDeviceSelector(*this, deviceConfig, trackList.get());
    FocusGroupRef focusGroup = FocusGroup::create();
    const TextArray::Format numeric = panelStyle::numericFieldFormat();
    // Takes no value: applyCustomDevice reads all the members the fields were given by reference,
    // so one callback serves every single-value field and the preview kinds.
    auto applyValues = [this] { applyCustomDevice(); };

    TextArray::Format leds = numeric;
    leds.setLabel("Number of LEDs:").setTooltip("Vertical resolution (LED strip length)");
    customField<int>(*this, getLayoutRect(), getParentRect(), 65.0f, ledCount, leds, 1, 600, focusGroup, applyValues);

    if (TrackGroupRef group = trackList->getActiveGroup()) {
        // One count per segment, in the group's order; subtrackEdited later writes them back by
        // the same index.
        for (const DeviceSegment& segment : group->getDeviceConfig().getSegments())
            subtrackResolutions.push_back(segment.resolution);
        // With a single segment the LED count field above already is its resolution, so separate
        // fields appear from two segments on.
        const bool several = subtrackResolutions.size() > 1;
        if (several)
            trackPanelParts::addSubtrackFields(*this, subtrackResolutions, focusGroup, [this] { subtrackEdited(); });
        trackPanelParts::addSubtrackButtons(*this, several, [this] { addSubtrack(); }, [this] { removeSubtrack(); });
    }

    TextArray::Format scale = numeric;
    scale.setLabel("Scale 1:")
        .setTooltip("Column width (pixel duration)\nin microseconds")
        .setUnitLabel("micros.")
        .setMaxLength(4)
        .setDefaultText("1840.000000");
    customField<double>(*this, getLayoutRect(), getParentRect(), 65.0f, scaleOne, scale, 420.0, 9999.0, focusGroup, applyValues);

    frameRateFader = trackPanelParts::addFrameRateSection(
        *this, fpsLimit, frameRate,
        [this](bool on) {
            // Switching on starts at 100, not at the value the fader had before; -1 stands for no
            // limit. The fader is only enabled or disabled when its state differs from the switch.
            maxColPerSec = on ? 100 : -1;
            if (frameRateFader && frameRateFader->isEnabled() != on) frameRateFader->setEnabled(on);
            applyCustomDevice();
        },
        [this] {
            maxColPerSec = frameRate;
            applyCustomDevice();
        });

    previewSection = appendAccordion("Preview setting");
    // The components of the section need the section's own rects; with the panel's they would be
    // placed and clipped against the wrong area.
    Content& section = *previewSection->getContent();
    Rectf& sectionRect = previewSection->getContentRect();
    Rectf& sectionClip = previewSection->getContentClipRect();
    TextArray::Format density = numeric;
    density.setLabel("LED density:").setTooltip("Number of LEDs per meter").setUnitLabel("LED/m");
    customField<float>(section, sectionRect, sectionClip, 45.0f, ledDensity, density, 30.0f, 500.0f, focusGroup,
                       applyValues);
    TextArray::Format distance = numeric;
    distance.setLabel("First LED distance:").setTooltip("Distance from the center\nof rotation").setUnitLabel("cm");
    customField<float>(section, sectionRect, sectionClip, 45.0f, pivotDistance, distance, 0.0f, 100.0f, focusGroup,
                       applyValues);
    // This label is added without stacking, so its place comes from the section's height after the
    // two fields above. It has to be added before the selector is stacked, which then goes to its
    // right at x 115.
    section.addChild(std::make_shared<SimpleText>(sectionRect, sectionClip,
                                                  glm::vec2(25.0f, section.getHeight() + 4.0f),
                                                  std::string("Preview type:"), panelStyle::textFormat()));
    previewKindSelector = std::make_shared<Combobox<VisualizationType>>(
        sectionRect, sectionClip, glm::vec2(115.0f, 0.0f), previewKind,
        panelStyle::dropdownFormat(0));
    const std::pair<const char*, VisualizationType> kinds[] = {{"Kpoi", VIS_POI},   {"Wand", VIS_WAND},
                                                               {"Staff", VIS_STAFF}, {"Hoop", VIS_HOOP},
                                                               {"Wheel", VIS_CYR_WHEEL}, {"Buugeng", VIS_BUUGENG},
                                                               {"Club", VIS_CLUB}};
    for (const auto& kind : kinds)
        previewKindSelector->addOption(kind.first, kind.second, true)->callbacks.push_back(applyValues);
    section.stackComponent(previewKindSelector, 10.0f);

    auto resetButton = std::make_shared<Button>(getLayoutRect(), getParentRect(), [this] { reset(); },
                                                glm::vec2(25.0f, 0.0f),
                                                panelStyle::buttonFormat("Reset", "Reset values to default",
                                                                         {100.0f, 20.0f}));
    stackComponent(resetButton, 5.0f);
    // previewSettingOpen outlives the accordion it was read from, so adding a subtrack, which
    // rebuilds the panel, does not fold the section the user had open.
    if (previewSettingOpen) previewSection->setOpen(true, true);
    resize();
}

std::shared_ptr<Accordion> TrackCustomOptions::appendAccordion(const std::string& title) {
    auto section = std::make_shared<Accordion>(getLayoutRect(), getParentRect(), glm::vec2(20.0f, 0.0f), title,
                                               Accordion::Format(0, 0, 210));
    stackComponent(section, 10.0f);
    // The callback is stored in the section itself. Capturing the shared pointer would make the
    // section own itself and never be freed, so a raw pointer is captured, valid as long as the
    // section that calls it.
    Accordion* raw = section.get();
    section->onToggle = [this, raw] {
        previewSettingOpen = raw->isOpen();
        restack();
    };
    return section;
}

void TrackCustomOptions::resize() {
    for (const auto& child : children) child->resize();
    redraw = true;
}

// Gathers the edited members into the custom entry and hands a copy to the selected groups. The
// subtracks come from the active group, or from the entry when there is no group, so editing the
// scale or density does not disturb how the LEDs are split.
void TrackCustomOptions::applyCustomDevice() {
    TrackGroupRef group = trackList->getActiveGroup();
    DeviceConfig& entry = DeviceConfig::getZo2CustomConfig();
    std::vector<DeviceSegment> segments =
        group ? group->getDeviceConfig().getSegments() : entry.getSegments();
    int total = 0;
    for (const DeviceSegment& segment : segments) total += segment.resolution;
    // Only a changed LED count rescales the subtracks. With 30 + 50 LEDs and ledCount 80 the split
    // stays as it is; with ledCount 100 the sum of 80 differs and resizeSegments fits the two
    // segments to 100.
    if (total != ledCount) segments = DeviceConfig::resizeSegments(std::move(segments), ledCount);
    entry.setSegments(std::move(segments));
    entry.setVisualization(previewKind);
    entry.setPivotDistance(pivotDistance);
    entry.setScaleOne(scaleOne);
    entry.setMaxColPerSec(maxColPerSec);
    entry.setLedDensity(ledDensity);
    trackList->setDeviceConfigOfSelected(DeviceConfig(entry));
}

// Replaces the segments alone; the remaining values are those the entry already holds. ledCount is
// not touched here but follows when update next reads the group's resolution.
void TrackCustomOptions::applySegments(std::vector<DeviceSegment> segments) {
    DeviceConfig& entry = DeviceConfig::getZo2CustomConfig();
    entry.setSegments(std::move(segments));
    trackList->setDeviceConfigOfSelected(DeviceConfig(entry));
}

void TrackCustomOptions::subtrackEdited() {
    TrackGroupRef group = trackList->getActiveGroup();
    // The group may have gained or lost a segment since the fields were built. The counts then no
    // longer match by index, and the edit is dropped.
    if (!group || subtrackResolutions.size() != size_t(group->getDeviceConfig().getSegmentCount())) return;
    std::vector<DeviceSegment> segments = group->getDeviceConfig().getSegments();
    // The total may change here: 40 + 40 edited to 50 + 40 makes a device of 90 LEDs.
    for (size_t i = 0; i < segments.size(); ++i) segments[i].resolution = subtrackResolutions[i];
    applySegments(std::move(segments));
}

void TrackCustomOptions::addSubtrack() {
    TrackGroupRef group = trackList->getActiveGroup();
    if (!group) return;
    std::vector<DeviceSegment> segments = group->getDeviceConfig().getSegments();
    // The new subtrack repeats the last one and the total grows with it, 40 + 40 becoming 40 + 40
    // + 40. back() requires at least one segment.
    segments.push_back(segments.back());
    applySegments(std::move(segments));
}

void TrackCustomOptions::removeSubtrack() {
    TrackGroupRef group = trackList->getActiveGroup();
    // The last remaining segment cannot be removed, which keeps the back() in addSubtrack valid.
    if (!group || group->getDeviceConfig().getSegmentCount() < 2) return;
    std::vector<DeviceSegment> segments = group->getDeviceConfig().getSegments();
    segments.pop_back();
    applySegments(std::move(segments));
}

// The order matters: the entry is restored first, then loaded into the members, then applied.
// Without the load, applyCustomDevice would write the old edited values straight back into the
// entry. With an active group its subtracks stay, rescaled only if their sum differs from the
// restored LED count.
void TrackCustomOptions::reset() {
    DeviceConfig::applyUserCustomDevice();
    loadCustomDeviceValues();
    applyCustomDevice();
}

void TrackCustomOptions::refreshNameField() {
    trackPanelParts::setNameFieldText(*nameField, trackList->getActiveGroup());
    redraw = true;
}

void TrackCustomOptions::update() {
    if (!visible) return;
    activeGroup = trackList->getActiveGroup();
    if (activeGroup) {
        deviceConfig = activeGroup->getDeviceConfig();
        if (deviceConfig.getType() != DeviceConfig::TYPE_ZO2_CUSTOM) {
            showOptionsAction.invoke(ElementType(OptionsWindow::trackKey));
        } else {
            // The rebuild clears children, so it has to come before the loop at the end of this
            // method, and before readFrameRate, which is given the newly made fader.
            if (!deviceConfig.hasSameResolutions(last.config)) {
                setComponents();
                LW_LOG_I("Segments changed");
            }
            trackName = activeGroup->getName();
            ledCount = deviceConfig.getResolution();
            previewKind = deviceConfig.getVisualization();
            ledDensity = deviceConfig.getLedDensity();
            pivotDistance = deviceConfig.getPivotDistance();
            scaleOne = deviceConfig.getScaleOne();
            trackPanelParts::readFrameRate(deviceConfig,
                                           DeviceConfig::getReferenceConfig(DeviceConfig::TYPE_ZO2_CUSTOM), fpsLimit,
                                           maxColPerSec, frameRateFader.get());
        }
    } else {
        showOptionsAction.invoke(ElementType(OptionsWindow::emptyKey));
    }
    if (trackPanelParts::followGroup(*nameField, *trackList, preview.get(), activeGroup, trackName, deviceConfig,
                                     last)) {
        refreshNameField();
        // Taken over only when followGroup reports a change. Doing it at each update would
        // overwrite the value being set on the fader.
        frameRate = maxColPerSec;
        LW_LOG_I("Track changed!");
    }
    for (const auto& child : children) child->update();
}

} // namespace gm
