/*
 * Builds the music panel's widgets and carries their values to the shared Waveform. The volume and
 * mute widgets are bound to members, which update() compares with the values last applied, so the
 * Waveform hears only of changes. An output choice takes effect at once through a callback
 * instead. When the set of outputs changes, update() builds all the widgets again.
 */
#include "options/AudioOptions.h"

#include <utility>

#include "core/EventCodes.h"
#include "core/TextUtils.h"
#include "options/PanelStyle.h"
#include "platform/Log.h"
#include "widgets/Button.h"
#include "widgets/CheckBox.h"
#include "widgets/Fader.h"
#include "widgets/SimpleText.h"

namespace gm {

namespace {

constexpr size_t longestMenuLabel = 25;
// Three dots are added to the cut label: 26 characters become 22 plus 3, which is 25 and fits the
// limit again.
constexpr size_t shortenedLabel = 22;

} // namespace

AudioOptions::AudioOptions(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<Waveform> waveform)
    : Content(parentRect, clipRect), waveform(std::move(waveform)) {
    setBackgroundColor(panelStyle::background);
    setComponents();
}

AudioOptions::~AudioOptions() {
    waveform.reset();
    fileName.clear();
}

void AudioOptions::setComponents() {
    ++buildCount;
    // Old widgets go first, so that a rebuild replaces them instead of adding a second set. The
    // bound values are members of the panel and outlive this.
    children.clear();
    stacked.clear();
    Rectf& layout = getLayoutRect();
    Rectf& clip = getParentRect();
    addChild(std::make_shared<SimpleText>(layout, clip, glm::vec2(25.0f, 20.0f), std::string("Audio file:"),
                                          panelStyle::textFormat()));
    addChild(std::make_shared<SimpleText>(layout, clip, glm::vec2(25.0f, 40.0f), &fileName, panelStyle::textFormat()));
    addChild(std::make_shared<Button>(layout, clip, EventCode::loadMusic, glm::vec2(25.0f, 60.0f),
                                      panelStyle::buttonFormat("Load Audio", "", {95.0f, 20.0f})));
    addChild(std::make_shared<Button>(layout, clip, EventCode::removeMusic, glm::vec2(125.0f, 60.0f),
                                      panelStyle::buttonFormat("Unload Audio", "", {95.0f, 20.0f})));
    addChild(std::make_shared<SimpleText>(layout, clip, glm::vec2(25.0f, 105.0f), std::string("Audio output:"),
                                          panelStyle::textFormat()));

    outputSelector = std::make_shared<OutputSelector>(layout, clip, glm::vec2(25.0f, 125.0f), waveform->selectedOutput,
                                                      panelStyle::dropdownFormat());
    auto chosen = [this] { outputChosen(); };
    outputSelector->addOption("Use system setup", Waveform::OptionsOutput(), true)->callbacks.push_back(chosen);
    for (const Waveform::OptionsOutput& output : waveform->outputs) {
        const std::string label = utils::replaceNonAscii(output.name, '_');
        if (label.size() <= longestMenuLabel) {
            outputSelector->addOption(label, output, true)->callbacks.push_back(chosen);
        } else {
            outputSelector->addOption(label.substr(0, shortenedLabel) + "...", output, false)->callbacks.push_back(chosen);
            // The entry in the menu is cut, so the full name is registered separately as the label
            // for this value.
            outputSelector->setValueLabel(label, output);
        }
    }
    addChild(outputSelector);

    Fader<float>::Format volumeFormat;
    volumeFormat.setLabel("Volume:")
        .setUnitLabel("%")
        .setTextMinMax(0.0f, 100.0f)
        .setScaleBreakpoints({0.0f, 100.0f})
        .setIncrementVals(1.0f, 10.0f)
        .setRoundingPrecision(0)
        .setDefaultValue(0.0f)
        .setSize({200.0f, 32.0f});
    volumeFader = std::make_shared<Fader<float>>(layout, clip, glm::vec2(25.0f, 170.0f), volume, volumeFormat);
    addChild(volumeFader);
    CheckBox::Format muteFormat;
    muteFormat.setLabel("Mute Audio:");
    muteBox = std::make_shared<CheckBox>(layout, clip, glm::vec2(25.0f, 215.0f), mute, muteFormat);
    addChild(muteBox);
    setSize(250.0f, 240.0f);
    resize();
}

void AudioOptions::outputChosen() {
    LW_LOG_I("Selected: " << waveform->selectedOutput.name);
    waveform->changeOutput();
}

void AudioOptions::update() {
    fileName = waveform->getMusicName();
    if (fileName.empty()) fileName = "No audio file";
    // The rebuild must stay outside the loop over the children below, because it clears that
    // container.
    if (waveform->outputsChanged()) setComponents();
    // While muted, a new volume waits. If the fader goes from 100 to 40 during mute, nothing is
    // sent; after unmuting, this block applies 40 and the next one sends it again.
    if (volume != appliedVolume && !mute) {
        appliedVolume = volume;
        waveform->setVolume(volume);
    }
    if (mute != appliedMute) {
        appliedMute = mute;
        waveform->setVolume(mute ? 0.0f : volume);
    }
    // Children come last, so a volume or mute value changed during their update reaches the
    // Waveform on the next call.
    for (const auto& child : children) child->update();
}

} // namespace gm
