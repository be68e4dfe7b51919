/*
 * Builds the controls for a track group of a device type with a fixed LED total and turns edits
 * into new configurations. The edit callbacks start from a built-in or reference configuration of
 * a type, put the wanted segments or frame rate into a copy and pass it to apply, which sets it on
 * the selected groups. update closes the circle: it reads the active group's configuration back,
 * rebuilds the controls if the resolutions differ from those last seen, and hands over to another
 * panel for a custom device or when no group is active.
 */
#include "options/TrackOptions.h"

#include <algorithm>
#include <numeric>

#include "core/Actions.h"
#include "effects/ImgElement.h"
#include "model/TrackList.h"
#include "options/OptionsWindow.h"
#include "options/PanelStyle.h"
#include "options/TrackPanelParts.h"
#include "platform/Log.h"
#include "preview/Preview.h"
#include "widgets/Fader.h"
#include "widgets/TextArray.h"

namespace gm {

namespace {

// The types that change when a subtrack is added or removed: adding turns 1 into 2, 10 into 11 and
// 32 into 20, and removing leads back.
constexpr DeviceTypeId zoStandard = 1, zoAb = 2, buugeng = 10, buugengTwo = 11, clubTwo = 20, club = 32;

std::vector<DeviceSegment> withCounts(std::vector<DeviceSegment> segments, const std::vector<int>& counts) {
    // Stops at the shorter of the two lists; segments without a count keep their resolution.
    for (size_t i = 0; i < segments.size() && i < counts.size(); ++i) segments[i].resolution = counts[i];
    return segments;
}

// The segments rescaled to the type's total, in a copy of the type's reference configuration.
DeviceConfig referenceWith(DeviceTypeId type, std::vector<DeviceSegment> segments, bool rescale) {
    DeviceConfig config(DeviceConfig::getReferenceConfig(type));
    // getResolution must be read before setSegments: here it still is the total of the reference
    // type, which the new segments have to add up to.
    if (rescale) segments = DeviceConfig::resizeSegments(std::move(segments), config.getResolution());
    config.setSegments(std::move(segments));
    return config;
}

} // namespace

TrackOptions::TrackOptions(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
                           std::shared_ptr<Preview> preview)
    : Content(parentRect, clipRect), trackList(std::move(trackList)), preview(std::move(preview)) {
    setBackgroundColor(panelStyle::background);
    setComponents();
}

TrackOptions::~TrackOptions() = default;

// Makes the counts add up to total and reports whether that was possible. Missing LEDs all go to
// the last subtrack: 60 + 30 for a total of 100 becomes 60 + 40. Surplus ones are taken from the
// back, leaving at least one each: 70 + 5 for a total of 60 has 15 too many, the last gives 4 and
// the first 11, which makes 59 + 1.
bool TrackOptions::keepTotal(std::vector<int>& counts, int total) {
    if (counts.empty()) return false;
    const int sum = std::accumulate(counts.begin(), counts.end(), 0);
    if (sum < total) {
        counts.back() += total - sum;
        return true;
    }
    int excess = sum - total;
    // Works on a copy, so that counts is unchanged on failure, as with 1 + 1 + 1 for a total of 2,
    // where no subtrack can give anything.
    std::vector<int> result = counts;
    for (auto it = result.rbegin(); it != result.rend() && excess > 0; ++it) {
        const int take = std::min(excess, *it - 1);
        *it -= take;
        excess -= take;
    }
    if (excess > 0) return false;
    counts = result;
    return true;
}

void TrackOptions::setComponents() {
    ++buildCount;
    setSize(250.0f, 19.0f);
    children.clear();
    stacked.clear();
    subtrackResolutions.clear();
    frameRateFader.reset();

    nameField = trackPanelParts::addNameField(*this);
    deviceSelector = trackPanelParts::addDeviceSelector(*this, deviceConfig, trackList.get());
    FocusGroupRef focusGroup = FocusGroup::create();
    TrackGroupRef group = trackList->getActiveGroup();
    if (group) {
        const DeviceConfig config = group->getDeviceConfig();
        for (const DeviceSegment& segment : config.getSegments()) subtrackResolutions.push_back(segment.resolution);
        const bool several = subtrackResolutions.size() > 1;
        if (several && !config.isZo1())
            trackPanelParts::addSubtrackFields(*this, subtrackResolutions, focusGroup, [this] { subtrackEdited(); });
        trackPanelParts::addSubtrackButtons(*this, several, [this] { addSubtrack(); }, [this] { removeSubtrack(); });
        // Without this section the fader stays null, which is why fpsLimitToggled tests it and
        // update passes on a plain pointer.
        if (!config.isZo1())
            frameRateFader = trackPanelParts::addFrameRateSection(
                *this, fpsLimit, frameRate, [this](bool on) { fpsLimitToggled(on); },
                [this] {
                    maxColPerSec = frameRate;
                    applyFpsLimit();
                });
    }
    resize();
}

void TrackOptions::apply(const DeviceConfig& config) { trackList->setDeviceConfigOfSelected(config); }

void TrackOptions::subtrackEdited() {
    if (subtrackResolutions.size() != size_t(deviceConfig.getSegmentCount())) return;
    const DeviceTypeId type = deviceConfig.getType();
    // A copy is balanced, not the fields' own values; the corrected counts come back through the
    // group's configuration. As they already have the right sum, referenceWith is told not to
    // rescale.
    std::vector<int> counts = subtrackResolutions;
    // More subtracks than the type has LEDs: no split keeps one LED each, so nothing changes.
    if (!keepTotal(counts, DeviceConfig::getReferenceConfig(type).getResolution())) {
        LW_LOG_W("Subtracks cannot keep the device's LED count; unchanged");
        return;
    }
    apply(referenceWith(type, withCounts(deviceConfig.getSegments(), counts), false));
}

void TrackOptions::addSubtrack() {
    const DeviceTypeId type = deviceConfig.getType();
    const int segments = deviceConfig.getSegmentCount();
    if (type == zoStandard) return apply(DeviceConfig::getBuiltInConfig(zoAb));
    if (type == club) return apply(DeviceConfig::getBuiltInConfig(clubTwo));
    if (type == buugeng) {
        // Has to come before the loop: until the two-lane configuration is applied, back() is
        // still the original lane, and its pictures would be flipped instead.
        apply(DeviceConfig::getBuiltInConfig(buugengTwo));
        // The added lane copies the last one, whose pictures then hang upside down.
        for (const TrackGroupRef& group : trackList->getSelectedGroups()) {
            if (group->getTracks().empty()) continue;
            for (const AbstractElementRef& element : group->getTracks().back()->getElements())
                if (auto* image = dynamic_cast<ImgElement*>(element.get())) image->setFlipY(!image->getFlipY());
        }
        return;
    }
    if (type == zoAb && segments == 2) return;
    // For the remaining types the LED total is fixed, so a further subtrack makes all of them
    // smaller: 50 + 50 becomes 50 + 50 + 50 and is then rescaled to 100.
    std::vector<DeviceSegment> list = deviceConfig.getSegments();
    list.push_back(list.back());
    apply(referenceWith(type, std::move(list), true));
}

void TrackOptions::removeSubtrack() {
    const DeviceTypeId type = deviceConfig.getType();
    const int segments = deviceConfig.getSegmentCount();
    if (type == zoAb) return apply(DeviceConfig::getBuiltInConfig(zoStandard));
    // Only the step from two subtracks to one changes the type. A clubTwo group with three loses
    // its last one below and stays clubTwo; the next removal turns it into club.
    if (type == clubTwo && segments == 2) return apply(DeviceConfig::getBuiltInConfig(club));
    if (type == buugengTwo && segments == 2) return apply(DeviceConfig::getBuiltInConfig(buugeng));
    if (segments < 2) return;
    std::vector<DeviceSegment> list = deviceConfig.getSegments();
    list.pop_back();
    apply(referenceWith(type, std::move(list), true));
}

void TrackOptions::fpsLimitToggled(bool on) {
    maxColPerSec = on ? 100 : -1;
    if (frameRateFader && frameRateFader->isEnabled() != on) frameRateFader->setEnabled(on);
    applyFpsLimit();
}

void TrackOptions::applyFpsLimit() {
    TrackGroupRef group = trackList->getActiveGroup();
    if (!group) return;
    // Begins with the type's reference values, so the group's segments have to be put in again or
    // its subtrack split would be lost along with the change of rate.
    DeviceConfig config(DeviceConfig::getReferenceConfig(deviceConfig.getType()));
    config.setSegments(group->getDeviceConfig().getSegments());
    config.setMaxColPerSec(maxColPerSec);
    apply(config);
}

void TrackOptions::refreshNameField() {
    trackPanelParts::setNameFieldText(*nameField, trackList->getActiveGroup());
    redraw = true;
}

void TrackOptions::update() {
    if (!visible) return;
    activeGroup = trackList->getActiveGroup();
    if (activeGroup) {
        deviceConfig = activeGroup->getDeviceConfig();
        // The custom panel sends all other types back by the opposite test, so for one and the
        // same group the two panels do not keep calling each other.
        if (deviceConfig.getType() == DeviceConfig::TYPE_ZO2_CUSTOM) {
            showOptionsAction.invoke(ElementType(OptionsWindow::customTrackKey));
        } else {
            // Comes before the values are read, because setComponents replaces the fader that
            // readFrameRate is given, and before the children are walked below, because it clears
            // that list.
            if (!deviceConfig.hasSameResolutions(last.config)) {
                setComponents();
                LW_LOG_I("Segments changed");
            }
            trackName = activeGroup->getName();
            trackPanelParts::readFrameRate(deviceConfig,
                                           DeviceConfig::getReferenceConfig(deviceConfig.getType()), fpsLimit,
                                           maxColPerSec, frameRateFader.get());
        }
    } else {
        showOptionsAction.invoke(ElementType(OptionsWindow::emptyKey));
    }
    if (trackPanelParts::followGroup(*nameField, *trackList, preview.get(), activeGroup, trackName, deviceConfig,
                                     last)) {
        refreshNameField();
        frameRate = maxColPerSec;
        LW_LOG_I("Track changed!");
    }
    for (const auto& child : children) child->update();
}

} // namespace gm
