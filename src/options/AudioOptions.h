#pragma once
// The option panel of the music row: the music file's name, loading and unloading music (codes
// the music row carries out), the audio output, the volume and a mute switch. Everything goes
// through the one Waveform. It refreshes every frame whether shown or not, so a changed set of
// output devices rebuilds the selector even while another panel is shown.
#include <memory>
#include <string>

#include "preview/Waveform.h"
#include "ui/Content.h"
#include "widgets/Combobox.h"

namespace gm {

template <typename T>
class Fader;
class CheckBox;

class AudioOptions : public Content {
public:
    // The selector lists the outputs by name.
    struct OutputByName {
        bool operator()(const Waveform::OptionsOutput& a, const Waveform::OptionsOutput& b) const {
            return a.name < b.name;
        }
    };
    using OutputSelector = Combobox<Waveform::OptionsOutput, OutputByName>;

    AudioOptions(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<Waveform> waveform);
    ~AudioOptions() override;

    void update() override;
    void setComponents();

    const std::string& getFileName() const { return fileName; }
    float getVolume() const { return volume; }
    bool isMute() const { return mute; }
    const std::shared_ptr<OutputSelector>& getOutputSelector() const { return outputSelector; }
    const std::shared_ptr<Fader<float>>& getVolumeFader() const { return volumeFader; }
    const std::shared_ptr<CheckBox>& getMuteBox() const { return muteBox; }
    int getBuildCount() const { return buildCount; }

private:
    void outputChosen();

    std::string fileName;
    std::shared_ptr<Waveform> waveform;
    float volume = 100.0f;
    float appliedVolume = 100.0f;
    bool mute = false;
    bool appliedMute = false;
    std::shared_ptr<OutputSelector> outputSelector;
    std::shared_ptr<Fader<float>> volumeFader;
    std::shared_ptr<CheckBox> muteBox;
    int buildCount = 0;
};

} // namespace gm
