/*
 * Builds the widgets shared by the track option panels and carries state between them and the
 * active track group. The add functions put widgets into the panel they are given, and edits come
 * back through the caller's variables or callbacks. Nothing is kept here between calls:
 * readFrameRate and followGroup write into references, and followGroup compares against a record
 * the caller holds from frame to frame, so each panel needs a record of its own.
 */
#include "options/TrackPanelParts.h"

#include "model/TrackList.h"
#include "options/PanelStyle.h"
#include "preview/Preview.h"
#include "timeline/DeviceOptionsFactory.h"
#include "widgets/Button.h"
#include "widgets/CheckBox.h"
#include "widgets/Fader.h"
#include "widgets/TextArrayNumeric.h"

namespace gm {
namespace trackPanelParts {

// The field is not bound to a string: a typed name waits in it, marked by its changed flag, until
// followGroup collects it.
std::shared_ptr<TextArray> addNameField(Content& panel) {
    TextArray::Format format;
    format.setLabel("Track:")
        .setLabelSpacing(2.0f)
        .setTooltip("Set track name")
        .setSize({150.0f, 18.0f})
        .setMaxLength(25)
        .setColorBorder(ColorA(colGrey22, 1.0f))
        .setColorBackground(panelStyle::fieldBackground)
        .setColorText(ColorA(colWhite, 1.0f))
        .setColorFocusBorder(ColorA(colBlue, 1.0f))
        .setColorFocusBackground(panelStyle::fieldFocus);
    auto field = std::make_shared<TextArray>(panel.getLayoutRect(), panel.getParentRect(), glm::vec2(25.0f, 0.0f),
                                             format);
    panel.stackComponent(field, 13.0f);
    return field;
}

std::shared_ptr<Combobox<DeviceConfig>> addDeviceSelector(Content& panel, DeviceConfig& value, TrackList* trackList) {
    auto selector = std::make_shared<Combobox<DeviceConfig>>(panel.getLayoutRect(), panel.getParentRect(),
                                                             glm::vec2(25.0f, 0.0f), value,
                                                             panelStyle::dropdownFormat());
    selector->setMenu(DeviceOptionsFactory::createChangeTrackMenu(trackList));
    for (const DeviceConfig& config : DeviceConfig::getAllConfigs()) selector->setValueLabel(config.getName(), config);
    // A default-constructed configuration stands for no choice, so a value in that state reads as
    // a prompt and not as a device name.
    selector->setValueLabel("Select device", DeviceConfig());
    panel.stackComponent(selector, 20.0f);
    return selector;
}

void addSubtrackFields(Content& panel, std::vector<int>& counts, const FocusGroupRef& focusGroup,
                       const std::function<void()>& onEdited) {
    TextArray::Format format = panelStyle::numericFieldFormat();
    format.setFocusGroup(focusGroup).setTooltip("Vertical resolution of subtrack");
    for (size_t i = 0; i < counts.size(); ++i) {
        // The one format object serves all fields; just its label changes per pass, counting from
        // 1, so counts[0] reads "Subtrack 1:".
        format.setLabel("Subtrack " + std::to_string(i + 1) + ":");
        auto field = std::make_shared<TextArrayNumeric<int>>(panel.getLayoutRect(), panel.getParentRect(),
                                                             glm::vec2(65.0f, 0.0f), counts[i], format, 1, 600);
        // The edit end runs on Enter too, after the typed value is taken.
        field->onEditEnd = onEdited;
        panel.stackComponent(field, 5.0f);
        focusGroup->add(field);
    }
}

void addSubtrackButtons(Content& panel, bool withRemove, const std::function<void()>& onAdd,
                        const std::function<void()>& onRemove) {
    auto add = std::make_shared<Button>(panel.getLayoutRect(), panel.getParentRect(), onAdd, glm::vec2(25.0f, 0.0f),
                                        panelStyle::buttonFormat("Add subtrack", "Add new subtrack.", {100.0f, 20.0f}));
    if (withRemove) {
        // Remove sits 10 px right of Add, which spans x 25 to 125. It takes the panel's current
        // height as its y, so it is placed before add is stacked and the height moves past this
        // row.
        auto remove = std::make_shared<Button>(panel.getLayoutRect(), panel.getParentRect(), onRemove,
                                               glm::vec2(135.0f, panel.getHeight()),
                                               panelStyle::buttonFormat("Remove", "Remove subtrack.", {95.0f, 20.0f}));
        panel.addChild(remove);
    }
    panel.stackComponent(add, 12.0f);
}

std::shared_ptr<Fader<int>> addFrameRateSection(Content& panel, bool& fpsLimit, int& frameRate,
                                                const std::function<void(bool)>& onToggled,
                                                const std::function<void()>& onFrameRate) {
    CheckBox::Format boxFormat;
    boxFormat.setLabel("FPS limit:").setTooltip("Frame rate limit. Enable for static or\n"
                                                "slowly moving devices to dramatically\n"
                                                "reduce show size & improve upload\n"
                                                "speed, with minimum quality impact.");
    auto box = std::make_shared<CheckBox>(panel.getLayoutRect(), panel.getParentRect(), glm::vec2(72.0f, 0.0f),
                                          fpsLimit, boxFormat);
    // The callback holds its own copy of onToggled, because the reference parameter may no longer
    // be valid when the box is clicked later. Clicks of other buttons are not passed on.
    box->addCallback([onToggled](MouseEvent e, bool on) {
        if (e.isLeft()) onToggled(on);
    });
    panel.stackComponent(box, 5.0f);

    Fader<int>::Format format;
    // A rate of -1 means that no limit is set; the unique value makes the fader show a blank for
    // it.
    format.setLabel("Frame rate:")
        .setUnitLabel("FPS")
        .setTextMinMax(20.0f, 300.0f)
        .setScaleBreakpoints({20.0f, 100.0f, 300.0f})
        .setIncrementVals(10, 50)
        .setDefaultValue(100)
        .setTextHorizontalOffset(36.0f)
        .setSize({200.0f, 32.0f})
        .setAlign(0)
        .setVerticalAlign(0)
        .addUniqueValue("-1", " ");
    auto fader = std::make_shared<Fader<int>>(panel.getLayoutRect(), panel.getParentRect(), glm::vec2(25.0f, 0.0f),
                                              frameRate, format);
    fader->onValueChanged(onFrameRate);
    panel.stackComponent(fader, 5.0f);
    return fader;
}

// Just the first segments are compared, so both configurations need at least one. A limit of 400
// microseconds against a reference of 250 takes over the configuration's rate and switches the
// fader on; 250 against 250 gives -1 and switches it off. With a null fader the two values are
// still set.
void readFrameRate(const DeviceConfig& config, const DeviceConfig& reference, bool& fpsLimit, int& maxColPerSec,
                   Fader<int>* fader) {
    const bool own = config.getSegments().front().hardware.getLimitMicroS()
        != reference.getSegments().front().hardware.getLimitMicroS();
    fpsLimit = own;
    maxColPerSec = own ? config.getMaxColPerSec() : -1;
    if (fader && fader->isEnabled() != own) fader->setEnabled(own);
}

void setNameFieldText(TextArray& field, const TrackGroupRef& group) {
    // Without a group the field is emptied, so the previous group's name does not linger.
    field.setText(group ? group->getName() : std::string());
    field.updateLayout();
}

bool followGroup(TextArray& nameField, TrackList& trackList, Preview* preview, const TrackGroupRef& group,
                 const std::string& name, const DeviceConfig& config, SeenGroup& last) {
    // The flag is cleared even without an active group, so a name typed then is dropped and not
    // given to the next group that becomes active.
    if (nameField.changed) {
        nameField.changed = false;
        if (group) {
            group->setName(nameField.getText());
            trackList.setChanged();
            if (preview) preview->refresh();
        }
    }
    // A difference is reported once: when undo alters the configuration, this call stores it and
    // returns true, and the next call with equal arguments returns false. The caller has to act on
    // true at once.
    const bool same = group == last.group && name == last.name && config == last.config;
    last.group = group;
    if (same) return false;
    last.name = name;
    last.config = config;
    return true;
}

} // namespace trackPanelParts
} // namespace gm
